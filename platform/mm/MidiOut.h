// MIDI output: short messages to a device that the caller opened for itself (a device may be open for
// one user at a time: a second open answers MMSYSERR_ALLOCATED).
#pragma once

#include <string>

#include "platform/mm/MmSystem.h"

namespace platform {

struct HMIDIOUT {
  uint32_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(HMIDIOUT a, HMIDIOUT b) { return a.value == b.value; }
};

unsigned MidiOutGetNumDevs();
MMRESULT MidiOutGetDevName(unsigned id, std::string& name);

// MIDI_MAPPER opens the first device (MMSYSERR_BADDEVICEID when there is none).
MMRESULT MidiOutOpen(HMIDIOUT* out, int deviceId);
MMRESULT MidiOutClose(HMIDIOUT device);
// A packed message: status in the low byte, the data bytes in bits 8-15 and 16-23; a status below 0x80
// continues the last one (running status).
MMRESULT MidiOutShortMsg(HMIDIOUT device, uint32_t message);
// Silences the device: every channel's sustain is released and its notes turned off.
MMRESULT MidiOutReset(HMIDIOUT device);

}  // namespace platform
