// Which devices the lists hold. Real devices come from ALSA: PCM devices for wave output and input (the
// mapper is ALSA's "default"), sequencer ports that accept events for MIDI output. Virtual devices, for
// machines without a sound card and for tests, appear only when asked for:
//   RZ_DEVICES      "alsa" (the default), "virtual", or both ("alsa,virtual": ALSA's first)
//   RZ_SINK_FILE    the WAV file the "Virtual File Sink" writes what it played into
//   RZ_SOURCE_FILE  the WAV file the "Virtual WAV Source" delivers; RZ_SOURCE_LOOP=1 repeats it
//   RZ_SINE_HZ      the frequency of the "Virtual Sine" input (440 by default)
//   RZ_MIDI_LOG     a text file the virtual MIDI devices append "<ms> <device> <event> <message>" lines to
//   RZ_PC_SPEAKER   the file the PC speaker opens in place of the kernel's device (platform/mm/PcSpeaker.h)
//   RZ_SOUNDFONT    the soundfont of the embedded synthesizer (platform/mm/Synth.h) instead of the one found
//   RZ_SYNTH_PCM    the ALSA PCM the embedded synthesizer plays into ("default" when unset)
// Virtual devices follow the process-wide clock: a virtual clock in tests moves them exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Translation.h"
#include "platform/mm/MmSystem.h"

namespace platform {

struct DeviceSettings {
  bool alsa = true;
  bool virtualDevices = false;
  std::string sinkFile;
  std::string sourceFile;
  bool sourceLoops = false;
  double sineHz = 440.0;
  double sineAmplitude = 0.5;  // of full scale
  std::string midiLogFile;
  std::string pcSpeakerFile;  // empty: the kernel's PC-speaker device
  std::string soundFont;      // empty: the first General MIDI soundfont installed
  std::string synthPcm = "default";
  // When set, the virtual wave outputs refuse every format it rejects (tests of format choice).
  std::function<bool(const WaveFormat&)> acceptOutputFormat;
  // Likewise for the virtual wave inputs (a sound card that lacks a format).
  std::function<bool(const WaveFormat&)> acceptInputFormat;
};

// The settings in force: the environment's until SetDeviceSettings replaces them.
DeviceSettings GetDeviceSettings();
void SetDeviceSettings(const DeviceSettings& settings);
// Reads the environment variables above into settings.
DeviceSettings DeviceSettingsFromEnvironment();

// The names of the virtual devices, in list order (the mapper of a virtual-only list is the first).
inline const char* const kVirtualNullOutput = "Virtual Null Output";
inline const char* const kVirtualFileSink = "Virtual File Sink";
inline const char* const kVirtualSine = "Virtual Sine";
inline const char* const kVirtualWavSource = "Virtual WAV Source";
inline const char* const kVirtualMidiLog1 = "Virtual MIDI Log 1";
inline const char* const kVirtualMidiLog2 = "Virtual MIDI Log 2";

// The text of WAVERR_SOURCEFILE: the "Virtual WAV Source"'s file named on the first line, the reason it
// cannot be used on the second (the system's for a file that does not open or read, else one of the two
// below, the audio reader's words).
std::string SourceFileErrorText(const std::string& path, const std::string& reason);
inline constexpr platform::TText kSourceNotPcmText = RZ_TEXT("mm", "Формат аудио-файла не поддерживается.");
inline constexpr platform::TText kSourceDamagedText = RZ_TEXT("mm", "Испорченный аудио-файл.");

// What the virtual devices are doing, for tests that wait for a state instead of sleeping.
struct VirtualStatus {
  int waveOutOpen = 0;           // open virtual wave outputs
  size_t waveOutQueued = 0;      // buffers they hold
  bool waveOutPaused = false;
  uint64_t waveOutPlayedBytes = 0;   // bytes played since the process started
  int waveInOpen = 0;
  size_t waveInQueued = 0;
  bool waveInStarted = false;
  uint64_t waveInCapturedBytes = 0;  // bytes delivered since the process started
  size_t midiEvents = 0;             // MIDI events logged since the process started
};
VirtualStatus GetVirtualStatus();
// Waits until the predicate holds; realTimeoutMs (real time) keeps a failing test from hanging.
bool WaitForVirtualStatus(const std::function<bool(const VirtualStatus&)>& predicate,
                          uint32_t realTimeoutMs = 10000);

// Every format a virtual wave output was asked to open, in order, since the last clear.
std::vector<WaveFormat> VirtualWaveOutOpenAttempts();
void ClearVirtualWaveOutOpenAttempts();
// While stalled, the virtual wave outputs play nothing and return no buffer, as a hung device would.
void SetVirtualWaveOutStalled(bool stalled);
// The next count calls that queue or prepare wave-out buffers fail with MMSYSERR_NOMEM.
void FailNextVirtualWaveOutWrites(int count);

// The log of the virtual MIDI devices.
struct MidiLogEntry {
  enum Kind { Open, Message, Reset, Close };
  uint32_t timeMs = 0;  // TimeGetTime when it happened
  int device = 0;       // 0-based index among the virtual MIDI devices
  Kind kind = Message;
  uint32_t message = 0;
};
std::vector<MidiLogEntry> VirtualMidiLog();
void ClearVirtualMidiLog();
// The next count opens of a virtual MIDI device answer the given result.
void FailNextVirtualMidiOpens(int count, MMRESULT result);

}  // namespace platform
