// The PC speaker. Linux drives it through the kernel's "PC Speaker" input device, which takes a tone as an
// EV_SND / SND_TONE event of so many hertz (0 silences it); the device node is usually writable by root
// and the input group only, so the speaker is there only where that device opens. The device settings
// (RZ_PC_SPEAKER, platform/mm/Devices.h) may name another file: a tone device is used as such, any other
// writable file gets the events appended as the device would take them (a record for tests).
#pragma once

#include <string>

namespace platform {

// Where the kernel's PC-speaker input device appears.
inline const char* const kPcSpeakerDevice = "/dev/input/by-path/platform-pcspkr-event-spkr";

class PcSpeaker {
public:
  PcSpeaker() = default;
  ~PcSpeaker();
  PcSpeaker(const PcSpeaker&) = delete;
  PcSpeaker& operator=(const PcSpeaker&) = delete;

  // Opens the file of the device settings when they name one, otherwise the kernel's device; false when
  // it does not open.
  bool Open();
  // Opens a file. With toneDeviceOnly, it must be an input device that makes tones; otherwise an input
  // device must make tones and any other file takes the events as they are.
  bool Open(const std::string& path, bool toneDeviceOnly);
  bool IsOpen() const { return fd_ >= 0; }

  // A tone of hz hertz in place of the one sounding; 18 Hz and below silence the speaker, as the PC
  // timer's lowest useful divisor does.
  void Tone(unsigned hz);
  void Off();
  // Silences the speaker and closes the file.
  void Close();

private:
  void Write(int value);

  int fd_ = -1;
};

}  // namespace platform
