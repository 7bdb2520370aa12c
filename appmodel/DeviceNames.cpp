/*
 * Turns each device table into a list of names by reading the count once and then each name by
 * index; the name lookups pass straight to the device modules.
 */
#include "appmodel/DeviceNames.h"

#include "audio/MidiOutTable.h"
#include "audio/WavePlayer.h"
#include "audio/WaveRecorder.h"

std::vector<std::string> WaveOutDeviceNames() {
  std::vector<std::string> names;
  for (unsigned i = 0, n = GetWaveOutDeviceCount(); i < n; ++i) names.push_back(GetWaveOutDeviceName(i));
  return names;
}

std::vector<std::string> WaveInDeviceNames() {
  std::vector<std::string> names;
  for (unsigned i = 0, n = GetWaveInDeviceCount(); i < n; ++i) names.push_back(GetWaveInDeviceName(i));
  return names;
}

std::vector<std::string> MidiOutDeviceNames() {
  std::vector<std::string> names;
  for (uint32_t i = 0, n = GetMidiOutDeviceCount(); i < n; ++i) names.push_back(GetMidiOutDeviceName(i));
  return names;
}

unsigned FindWaveOutDeviceByName(const std::string& name) { return FindWaveOutDevice(name); }
unsigned FindWaveInDeviceByName(const std::string& name) { return FindWaveInDevice(name); }
// The three lookups only forward to the device modules' own searches.
unsigned FindMidiOutDeviceByName(const std::string& name) { return FindMidiOutDevice(name); }
