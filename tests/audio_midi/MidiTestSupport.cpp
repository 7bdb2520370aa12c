/*
 * Turns the virtual MIDI device log into LogLine values with times relative to an origin, builds
 * the expected lines to compare them with, and runs the per-test environment. MidiFixture swaps in
 * virtual-only device settings on construction and restores the saved ones on destruction. Advance
 * and PlayOut move the virtual clock one millisecond per step and call Settle after each step, so
 * every event due at that millisecond is sent before the clock moves on. RecordingTicker guards
 * its call history and its set of registered windows with one mutex, because the player may call
 * it from another thread while the test reads it.
 */
#include "tests/audio_midi/MidiTestSupport.h"

#include <algorithm>
#include <iomanip>

namespace miditest {

using platform::MidiLogEntry;

std::ostream& operator<<(std::ostream& out, const LogLine& line) {
  // The array is indexed by line.kind, so its order has to match the values of MidiLogEntry::Kind.
  static const char* const kKinds[] = {"open", "msg", "reset", "close"};
  out << "{" << line.ms << " ms, dev " << line.device << ", " << kKinds[line.kind];
  if (line.kind == MidiLogEntry::Message) {
    // Six hex digits hold a packed message: Pack(0x90, 60, 120) prints as 783c90. Decimal and
    // space fill are restored afterwards so later output on the same stream is unchanged.
    out << " " << std::hex << std::setfill('0') << std::setw(6) << line.message << std::dec << std::setfill(' ');
  }
  return out << "}";
}

LogLine Msg(int64_t ms, uint32_t status, uint32_t data1, uint32_t data2, int device) {
  return LogLine{ms, device, MidiLogEntry::Message, Pack(status, data1, data2)};
}
LogLine Open(int64_t ms, int device) { return LogLine{ms, device, MidiLogEntry::Open, 0}; }
LogLine Close(int64_t ms, int device) { return LogLine{ms, device, MidiLogEntry::Close, 0}; }
LogLine ResetEntry(int64_t ms, int device) { return LogLine{ms, device, MidiLogEntry::Reset, 0}; }

std::vector<LogLine> Log(uint64_t originMs) {
  std::vector<LogLine> lines;
  for (const MidiLogEntry& e : platform::VirtualMidiLog()) {
    // Log times are the timer's 32-bit milliseconds; the tests stay far from their wrap.
    lines.push_back(LogLine{int64_t(e.timeMs) - int64_t(originMs), e.device, e.kind, e.message});
  }
  return lines;
}

std::vector<LogLine> Messages(const std::vector<LogLine>& log) {
  std::vector<LogLine> out;
  for (const LogLine& l : log) {
    if (l.kind == MidiLogEntry::Message) out.push_back(l);
  }
  return out;
}

std::vector<LogLine> ResetSequence(int64_t ms, int device) {
  std::vector<LogLine> out;
  // Sixteen lines for controller 121 (status 0xB0 to 0xBF) come first, then sixteen for 123, so
  // the sequence has 33 lines with the device reset last.
  for (uint32_t controller : {121u, 123u}) {
    for (uint32_t channel = 0; channel < 16; ++channel) out.push_back(Msg(ms, 0xB0 + channel, controller, 0, device));
  }
  out.push_back(ResetEntry(ms, device));
  return out;
}

std::vector<LogLine> SortedWithinMs(std::vector<LogLine> lines) {
  // stable_sort keeps lines that compare equal in their logged order, and operator< orders by
  // time, then device, kind and message.
  std::stable_sort(lines.begin(), lines.end(), [](const LogLine& a, const LogLine& b) { return a < b; });
  return lines;
}

// saved_ is taken before the settings are replaced, so the destructor can restore them.
MidiFixture::MidiFixture() : saved_(platform::GetDeviceSettings()) {
  platform::DeviceSettings settings;
  settings.alsa = false;
  settings.virtualDevices = true;
  platform::SetDeviceSettings(settings);
  // Log() then sees only what this test produces.
  platform::ClearVirtualMidiLog();
}

MidiFixture::~MidiFixture() { platform::SetDeviceSettings(saved_); }

void MidiFixture::Settle(const TNotesPlayer& player) {
  // The timer thread either waits on the clock for its next event or, with nothing armed, outside it; a
  // player that is not playing has nothing armed. Short real waits in a loop: whichever holds first ends it.
  while (player.GetState() == TNotesPlayer::npPlaying) {
    // Each pass is one short real wait; the loop ends on the first pass that reports a waiter on
    // the clock, or once the player has left the playing state.
    if (clock_.WaitForWaiters(1, 1)) return;
  }
}

void MidiFixture::Advance(const TNotesPlayer& player, uint64_t ms) {
  // Settling before the first step sends what is due now; stepping 1 ms at a time makes each event
  // appear in the log at its own millisecond rather than all at the last one.
  Settle(player);
  for (uint64_t i = 0; i < ms; ++i) {
    clock_.Advance(1);
    Settle(player);
  }
}

bool MidiFixture::PlayOut(const TNotesPlayer& player, uint64_t limitMs) {
  Settle(player);
  // The loop stops as soon as the player stops playing; limitMs caps it so a player that never
  // ends fails the test instead of hanging it.
  for (uint64_t i = 0; i < limitMs && player.GetState() == TNotesPlayer::npPlaying; ++i) {
    clock_.Advance(1);
    Settle(player);
  }
  return player.GetState() != TNotesPlayer::npPlaying;
}

void RecordingTicker::RegisterTickWindow(platform::WindowHandle window) {
  std::lock_guard lock(mutex_);
  calls_.push_back("+" + std::to_string(window.value));
  // registered_ keeps each window once, while calls_ records every call, repeats included.
  if (std::find(registered_.begin(), registered_.end(), window.value) == registered_.end()) {
    registered_.push_back(window.value);
  }
}

void RecordingTicker::UnregisterTickWindow(platform::WindowHandle window) {
  std::lock_guard lock(mutex_);
  calls_.push_back("-" + std::to_string(window.value));
  // Removing a window that is not registered changes nothing here, but the call is still recorded.
  registered_.erase(std::remove(registered_.begin(), registered_.end(), window.value), registered_.end());
}

std::vector<std::string> RecordingTicker::Calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so the test reads a consistent snapshot while the player
  // may still be calling.
  return calls_;
}

std::vector<uint32_t> RecordingTicker::Registered() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

}  // namespace miditest
