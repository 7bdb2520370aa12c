// The note recorder's tone output: one tone at a time, at a whole number of hertz, as a PC speaker makes it.
//
// A desktop Linux machine offers no PC-speaker device that an unprivileged program may drive (the timer ports
// and the console's tone ioctl need privileges), so nothing installs a speaker by default and the recorder's
// speaker output then reports itself unavailable; no dialog switches it on. A platform that has a speaker,
// or a test that logs the tones, passes an IPcSpeaker to the recorder.
#pragma once

#include <cstdint>

class IPcSpeaker {
public:
  virtual ~IPcSpeaker() = default;
  // Gets the device ready; false when there is none (the recorder's speaker output is then unavailable).
  virtual bool Open() = 0;
  // Sounds a tone of hz hertz in place of the one sounding, if any.
  virtual void Tone(uint16_t hz) = 0;
  // Silences the speaker.
  virtual void Off() = 0;
  // Gives the device back; called once, by the recorder's destructor, after a successful Open.
  virtual void Close() {}
};
