// Text that other programs wrote into files in whatever code page their users had (MIDI track names and
// copyright lines most of all), made UTF-8 for showing and for UTF-8 formats: each valid UTF-8 sequence is
// kept as it is, and each other byte is read in the 8-bit code page of the user's language (Windows-1251
// for Russian, Windows-1252 for English), or as Latin-1 where that page has no character for it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class TLegacyCodePage { kWindows1251, kWindows1252 };

// The code page of the user's language; Windows-1251 until the language is chosen (the program's own
// language is Russian). Set at start, with the language.
void SetLegacyCodePage(TLegacyCodePage page);
TLegacyCodePage LegacyCodePage();

std::string LegacyTextAsUtf8(std::string_view bytes);
std::string LegacyTextAsUtf8(std::string_view bytes, TLegacyCodePage page);

}  // namespace platform
