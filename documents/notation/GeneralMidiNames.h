// The instrument names of the General MIDI programs, as scores name their parts' instruments.
#pragma once

#include <string>

namespace notation {

// The name of program 0..127 ("Acoustic Grand Piano" for 0); a program outside that range is named as 0.
std::string GeneralMidiName(int program);

}  // namespace notation

namespace notation {

// The name of a percussion key of MIDI channel 10 ("Acoustic Snare" for 38); "Percussion N" outside 35..81.
std::string GeneralMidiDrumName(int key);

}  // namespace notation
