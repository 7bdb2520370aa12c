// The instrument names of the General MIDI programs, as scores name their parts' instruments.
#pragma once

#include <string>

namespace notation {

// The name of program 0..127 ("Acoustic Grand Piano" for 0); a program outside that range is named as 0.
std::string GeneralMidiName(int program);

}  // namespace notation
