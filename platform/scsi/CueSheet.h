// Disc images described by CUE sheets, the common text form: FILE "name" BINARY (raw 2352-byte sectors,
// audio as 16-bit little-endian stereo), TRACK nn AUDIO | MODE1/2352 | MODE2/2352, and INDEX 01 mm:ss:ff
// as each track's start within its file. Other commands (REM, TITLE, PERFORMER, FLAGS, PREGAP, ...) are
// ignored. Fake CD drives serve such images.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/scsi/FakeCdDrive.h"

namespace platform::scsi {

struct CueTrack {
  int number = 0;
  bool data = false;
  uint32_t start = 0;  // sectors from the start of its file
};

struct CueFile {
  std::string name;
  std::vector<CueTrack> tracks;
};

// Reads the sheet's text. False, with a reason, for anything it cannot take: a command out of place, a
// file type other than BINARY, a track type other than the three above, track numbers that do not rise
// within 1..99, a track without INDEX 01, starts that do not rise within a file.
bool ParseCueSheet(const std::string& text, std::vector<CueFile>& files, std::string& error);

// The disc of a sheet: its files (named relative to the sheet's folder) laid end to end. Nothing when the
// sheet or a file cannot be read, or a track starts past the end of its file.
std::optional<FakeDisc> LoadCueSheet(const std::string& path, std::string& error);

}  // namespace platform::scsi
