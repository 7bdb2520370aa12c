// What the MIDI playback tests share: the virtual MIDI devices only, a virtual clock that the tests move a
// millisecond at a time while the timer thread plays, a recording play-position ticker, and the device log
// in a form that compares and prints well.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "audio/NotesPlayer.h"
#include "audio/PlayTicker.h"
#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"

namespace miditest {

// One entry of the virtual MIDI log, relative to a start time.
struct LogLine {
  int64_t ms = 0;
  int device = 0;
  platform::MidiLogEntry::Kind kind = platform::MidiLogEntry::Message;
  uint32_t message = 0;

  friend bool operator==(const LogLine&, const LogLine&) = default;
  friend bool operator<(const LogLine& a, const LogLine& b) {
    if (a.ms != b.ms) return a.ms < b.ms;
    if (a.device != b.device) return a.device < b.device;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.message < b.message;
  }
};
std::ostream& operator<<(std::ostream& out, const LogLine& line);

LogLine Msg(int64_t ms, uint32_t status, uint32_t data1, uint32_t data2, int device = 0);
LogLine Open(int64_t ms, int device = 0);
LogLine Close(int64_t ms, int device = 0);
LogLine ResetEntry(int64_t ms, int device = 0);

// The virtual log since the last clear, with times relative to originMs.
std::vector<LogLine> Log(uint64_t originMs);
// Only the short messages of the log.
std::vector<LogLine> Messages(const std::vector<LogLine>& log);
// What ResetMidiOutSlot sends at ms: controllers 121, then 123, on every channel, then the device reset.
std::vector<LogLine> ResetSequence(int64_t ms, int device = 0);
// The same lines sorted within each millisecond: the order of simultaneous messages of different notes
// follows note addresses, which tests do not fix.
std::vector<LogLine> SortedWithinMs(std::vector<LogLine> lines);

// The environment of every test: only the virtual devices, a cleared log, and a virtual clock.
class MidiFixture : public ::testing::Test {
protected:
  MidiFixture();
  ~MidiFixture() override;

  // Waits until the timer thread has done everything due at the present time: it waits on the clock for a
  // later event, or the player is not playing (nothing armed).
  void Settle(const TNotesPlayer& player);
  // Moves the clock forward ms milliseconds, one at a time, settling after each.
  void Advance(const TNotesPlayer& player, uint64_t ms);
  // Steps the clock until the player stops playing; false when it still plays after limitMs.
  bool PlayOut(const TNotesPlayer& player, uint64_t limitMs = 120000);

  uint64_t Now() const { return clock_.NowMs(); }
  std::vector<LogLine> Log() const { return miditest::Log(origin_); }

  static constexpr uint64_t kOrigin = 5000;
  platform::VirtualClock clock_{kOrigin};
  uint64_t origin_ = kOrigin;

private:
  platform::DeviceSettings saved_;
  platform::ScopedClock scoped_{clock_};
};

// A ticker that records the calls the player makes, in order.
class RecordingTicker final : public IPlayTicker {
public:
  RecordingTicker() { SetPlayTicker(this); }
  ~RecordingTicker() { SetPlayTicker(nullptr); }
  void RegisterTickWindow(platform::WindowHandle window) override;
  void UnregisterTickWindow(platform::WindowHandle window) override;
  // "+N" for a registration of window N, "-N" for a removal.
  std::vector<std::string> Calls() const;
  // The windows registered now, in order.
  std::vector<uint32_t> Registered() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<uint32_t> registered_;
};

// A packed short message.
constexpr uint32_t Pack(uint32_t status, uint32_t data1, uint32_t data2) {
  return status | (data1 << 8) | (data2 << 16);
}

}  // namespace miditest
