// The names of the three device lists the options offer, index 0 the mapper, and the exact-name lookups
// (no match answers 0, the mapper). Kept apart from Qt: the MIDI-out table's header uses a name that Qt
// defines as a macro.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> WaveOutDeviceNames();
std::vector<std::string> WaveInDeviceNames();
std::vector<std::string> MidiOutDeviceNames();
unsigned FindWaveOutDeviceByName(const std::string& name);
unsigned FindWaveInDeviceByName(const std::string& name);
unsigned FindMidiOutDeviceByName(const std::string& name);
