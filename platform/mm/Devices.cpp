#include "platform/mm/Devices.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/mm/DeviceBackends.h"

namespace platform {

namespace {

std::mutex g_settingsMutex;
bool g_settingsLoaded = false;
DeviceSettings g_settings;

// The settings in force, read from the environment the first time; under g_settingsMutex.
const DeviceSettings& LoadedSettings() {
  if (!g_settingsLoaded) {
    g_settings = DeviceSettingsFromEnvironment();
    g_settingsLoaded = true;
  }
  return g_settings;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

DeviceSettings DeviceSettingsFromEnvironment() {
  DeviceSettings s;
  std::string families = Env("RZ_DEVICES");
  if (!families.empty()) {
    s.alsa = s.virtualDevices = false;
    std::stringstream words(families);
    std::string word;
    while (std::getline(words, word, ',')) {
      if (word == "alsa") s.alsa = true;
      if (word == "virtual") s.virtualDevices = true;
    }
  }
  s.sinkFile = Env("RZ_SINK_FILE");
  s.sourceFile = Env("RZ_SOURCE_FILE");
  s.sourceLoops = Env("RZ_SOURCE_LOOP") == "1";
  std::string hz = Env("RZ_SINE_HZ");
  if (!hz.empty()) {
    char* end = nullptr;
    double value = std::strtod(hz.c_str(), &end);
    if (end != hz.c_str() && value > 0 && value < 1e6) s.sineHz = value;
  }
  s.midiLogFile = Env("RZ_MIDI_LOG");
  s.pcSpeakerFile = Env("RZ_PC_SPEAKER");
  s.soundFont = Env("RZ_SOUNDFONT");
  if (!Env("RZ_SYNTH_PCM").empty()) s.synthPcm = Env("RZ_SYNTH_PCM");
  return s;
}

DeviceSettings GetDeviceSettings() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return LoadedSettings();
}

void SetDeviceSettings(const DeviceSettings& settings) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_settings = settings;
  g_settingsLoaded = true;
}

namespace mmdetail {

std::string MidiLogFile() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return LoadedSettings().midiLogFile;
}

namespace {

std::vector<DeviceEntry> Join(std::vector<DeviceEntry> alsa, std::vector<DeviceEntry> virt) {
  alsa.insert(alsa.end(), virt.begin(), virt.end());
  return alsa;
}

// ALSA's device hints parse its whole configuration and load every plug-in it names, and where no
// sequencer opens, each list of MIDI ports tries to open one again: tens of milliseconds a list (seconds
// under ThreadSanitizer, which looks at every loaded library again at each of ALSA's dlopen calls), while
// a caller that walks the devices (their count, then each one's name) asks for the list once per device.
// An ALSA list read within the last second is used again; the virtual devices are listed afresh each time.
constexpr std::chrono::milliseconds kAlsaListLife{1000};

struct RecentAlsaList {
  bool read = false;
  std::chrono::steady_clock::time_point at;
  std::vector<DeviceEntry> entries;
};

std::mutex g_recentMutex;
RecentAlsaList g_recentWaveOut, g_recentWaveIn, g_recentMidiOut;  // under g_recentMutex

template <class Read>
std::vector<DeviceEntry> Recent(RecentAlsaList& list, Read read) {
  std::lock_guard<std::mutex> lock(g_recentMutex);
  const auto now = std::chrono::steady_clock::now();
  if (!list.read || now - list.at >= kAlsaListLife) {
    list.entries = read();
    list.at = now;
    list.read = true;
  }
  return list.entries;
}

}  // namespace

std::vector<DeviceEntry> ListWaveOut() {
  DeviceSettings s = GetDeviceSettings();
  return Join(s.alsa ? Recent(g_recentWaveOut, [] { return AlsaPcmDevices(false); }) : std::vector<DeviceEntry>{},
              s.virtualDevices ? VirtualWaveOutDevices() : std::vector<DeviceEntry>{});
}

std::vector<DeviceEntry> ListWaveIn() {
  DeviceSettings s = GetDeviceSettings();
  return Join(s.alsa ? Recent(g_recentWaveIn, [] { return AlsaPcmDevices(true); }) : std::vector<DeviceEntry>{},
              s.virtualDevices ? VirtualWaveInDevices() : std::vector<DeviceEntry>{});
}

// The embedded synthesizer comes last, so that the numbers of the other devices stay as they were.
std::vector<DeviceEntry> ListMidiOut() {
  DeviceSettings s = GetDeviceSettings();
  std::vector<DeviceEntry> list = Join(s.alsa ? Recent(g_recentMidiOut, AlsaMidiPorts) : std::vector<DeviceEntry>{},
                                       s.virtualDevices ? VirtualMidiDevices() : std::vector<DeviceEntry>{});
  if (s.alsa || s.virtualDevices) list = Join(std::move(list), SynthDevices());
  return list;
}

namespace {

// ALSA's "default" PCM stands for the wave mapper; without ALSA the first virtual device does.
bool PcmMapper(DeviceEntry& entry, bool capture) {
  DeviceSettings s = GetDeviceSettings();
  if (s.alsa) {
    entry = DeviceEntry{"default", false, "default", 0};
    return true;
  }
  if (!s.virtualDevices) return false;
  std::vector<DeviceEntry> list = capture ? VirtualWaveInDevices() : VirtualWaveOutDevices();
  if (list.empty()) return false;
  entry = list.front();
  return true;
}

}  // namespace

bool WaveOutMapper(DeviceEntry& entry) { return PcmMapper(entry, false); }
bool WaveInMapper(DeviceEntry& entry) { return PcmMapper(entry, true); }

bool MidiOutMapper(DeviceEntry& entry) { return ChooseMidiMapper(ListMidiOut(), entry); }

bool ChooseMidiMapper(const std::vector<DeviceEntry>& list, DeviceEntry& entry) {
  if (list.empty()) return false;
  // A port that only passes events on ("Midi Through") sounds nowhere: any other port is preferred, and
  // where there is none the embedded synthesizer (last in the list) plays.
  for (const DeviceEntry& e : list) {
    if (e.isVirtual || e.isSynth || e.name.find("Midi Through") == std::string::npos) {
      entry = e;
      return true;
    }
  }
  entry = list.front();
  return true;
}

bool AlsaNameOf(const std::vector<DeviceEntry>& list, int deviceId, bool capture, std::string& alsaName) {
  DeviceEntry entry;
  if (deviceId == WAVE_MAPPER) {
    if (!PcmMapper(entry, capture)) return false;
  } else if (deviceId >= 0 && static_cast<size_t>(deviceId) < list.size()) {
    entry = list[deviceId];
  } else {
    return false;
  }
  if (entry.isVirtual) return false;
  alsaName = entry.alsaName;
  return true;
}

bool IsValidPcm(const WaveFormat& f) {
  if (f.formatTag != WAVE_FORMAT_PCM) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.channels < 1 || f.channels > 8) return false;
  if (f.samplesPerSec < 1000 || f.samplesPerSec > 384000) return false;
  if (f.blockAlign != f.channels * (f.bitsPerSample / 8)) return false;
  return f.avgBytesPerSec == uint64_t(f.blockAlign) * f.samplesPerSec;
}

}  // namespace mmdetail
}  // namespace platform
