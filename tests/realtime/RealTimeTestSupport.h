// What the note recorder and real-time engine tests share: the virtual devices on a virtual clock, a
// detector whose bands the test sets, a speaker that logs its tones, and ways to carry out the recorder's
// mailbox commands from a second thread while the test thread supplies the frames or moves the clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"
#include "recognition/INoteDetector.h"
#include "recognition/PcSpeaker.h"
#include "recognition/TNoteRecorder.h"

namespace rttest {

// A detector whose sounding flags and levels the test writes; Frame() reports one frame to the handler.
class ScriptedDetector final : public INoteDetector {
public:
  ScriptedDetector(int rate, int frameLength, int a4Index, int bands)
      : INoteDetector(rate, frameLength, a4Index, bands) {}
  void Process(const short* data, unsigned bytes) override {
    (void)data;
    processed += bytes / 2;
    while (processed >= FrameLength()) {
      processed -= FrameLength();
      NotifyHandler();
    }
  }
  void Reset() override {
    ClearOutputs();
    processed = 0;
    ++resets;
  }
  // Sets the bands that sound (every other band falls silent) with their levels, then reports a frame.
  void Frame(const std::vector<int>& bands = {}, const std::vector<float>& levels = {}) {
    Set(bands, levels);
    NotifyHandler();
  }
  // A frame in which the bands stay as they are.
  void Again() { NotifyHandler(); }
  void Set(const std::vector<int>& bands, const std::vector<float>& levels = {}) {
    std::fill_n(MutableSounding(), BandCount(), false);
    std::fill_n(MutableLevels(), BandCount(), 0.0f);
    for (size_t k = 0; k < bands.size(); ++k) {
      MutableSounding()[bands[k]] = true;
      MutableLevels()[bands[k]] = k < levels.size() ? levels[k] : 1.0f;
    }
  }
  // Gives bends (EndedBends) or none; SetEndedBend sets the band's, for the note that ends next.
  void SetGivesBends(bool on) { EnableEndedBends(on); }
  void SetEndedBend(int band, TNoteBendPtr bend) { MutableEndedBends()[band] = std::move(bend); }
  // Bends its sounding notes (SoundingBends) or not; SetSoundingBend sets the band's, in cents.
  void SetGivesSoundingBends(bool on) { EnableSoundingBends(on); }
  void SetSoundingBend(int band, int16_t cents) { MutableSoundingBends()[band] = cents; }
  int processed = 0;
  int resets = 0;
};

// Logs the speaker's calls: "open", "tone N", "off", "close".
class LoggingSpeaker final : public IPcSpeaker {
public:
  explicit LoggingSpeaker(bool opens = true) : opens_(opens) {}
  bool Open() override { return Add("open"), opens_; }
  void Tone(uint16_t hz) override { Add("tone " + std::to_string(hz)); }
  void Off() override { Add("off"); }
  void Close() override { Add("close"); }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

private:
  void Add(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  bool opens_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Only the virtual devices, a cleared MIDI log, and a virtual clock.
class VirtualDeviceFixture : public ::testing::Test {
protected:
  VirtualDeviceFixture() : saved_(platform::GetDeviceSettings()) { UseDevices({}); }
  ~VirtualDeviceFixture() override { platform::SetDeviceSettings(saved_); }

  void UseDevices(platform::DeviceSettings settings) {
    settings.alsa = false;
    settings.virtualDevices = true;
    platform::SetDeviceSettings(settings);
    platform::ClearVirtualMidiLog();
  }

  // The short messages the virtual MIDI devices received, as "dev:XXXXXX" (hex message), in order.
  static std::vector<std::string> MidiMessages();
  // Every entry of the virtual MIDI log: "open 0", "close 1", "reset 0" or "dev:XXXXXX".
  static std::vector<std::string> MidiLog();

  platform::VirtualClock clock{1000};
  platform::ScopedClock scoped{clock};

private:
  platform::DeviceSettings saved_;
};

// "0:904564" for device 0 and message 0x644590.
std::string MidiText(int device, uint32_t message);

// Runs op on a second thread, as the dialog would, and answers each command it leaves in the recorder's
// mailbox with one call of frame on this thread (the feeding thread). Returns the number of frames given.
int RunAsDialog(TNoteRecorder& recorder, const std::function<void()>& op, const std::function<void()>& frame);

// Waits (real time, briefly polling) until done() holds; false after realTimeoutMs.
bool WaitFor(const std::function<bool()>& done, int realTimeoutMs = 10000);

}  // namespace rttest
