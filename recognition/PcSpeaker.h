// The note recorder's tone output: one tone at a time, at a whole number of hertz, as a PC speaker makes it.
//
// The real-time engine gives its recorder the machine's speaker (TDevicePcSpeaker): the kernel's PC-speaker
// device, which only root and the input group may usually open; where it does not open, the speaker output
// reports itself unavailable. No dialog switches the speaker on. Tests pass a speaker that logs its tones.
#pragma once

#include <cstdint>

#include "platform/mm/PcSpeaker.h"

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

// The machine's PC speaker (platform::PcSpeaker), available where its device opens.
class TDevicePcSpeaker final : public IPcSpeaker {
public:
  bool Open() override { return device_.Open(); }
  void Tone(uint16_t hz) override { device_.Tone(hz); }
  void Off() override { device_.Off(); }
  void Close() override { device_.Close(); }

private:
  platform::PcSpeaker device_;
};

// A speaker that opens and makes no sound: for the tools and benchmarks that drive the live road.
class TSilentPcSpeaker final : public IPcSpeaker {
public:
  bool Open() override { return true; }
  void Tone(uint16_t) override {}
  void Off() override {}
};
