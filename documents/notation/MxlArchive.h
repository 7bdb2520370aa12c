// The compressed MusicXML file (.mxl): a zip archive whose first entry, stored, names its kind
// ("mimetype"), whose META-INF/container.xml names the score, and whose score is deflated. Made by libzip.
#pragma once

#include <string>

namespace notation {

// The archive's bytes holding the score text as score.musicxml. Throws std::runtime_error with libzip's
// message when the archive cannot be made (out of memory).
std::string MxlArchive(const std::string& scoreText);

}  // namespace notation
