// The note player driven by arbitrary documents and arbitrary sequences of operations on the virtual clock,
// with the timer thread playing in between. After every step the player's state and what it holds must
// agree (a device slot and a timer period exactly while paused or playing, no sounding mark unless
// playing), and the device must have been silenced before every close: no key is left sounding.
//
// Input: a count byte and that many 8-byte notes, then 3-byte operations (code, 16-bit argument).
//
// The work of an input is bounded so that it costs under a millisecond: at most 48 operations; at most 32
// steps of the clock, each a hand-over to the timer thread and back (a step operation moves up to 199 ms in
// at most eight steps: one millisecond at a time when it moves eight or fewer, later timers otherwise); and
// device openings worth at most four virtual devices, the embedded synthesizer's counting four (it starts
// a render thread and costs most of a millisecond). A play or pause that would open a device beyond that,
// or a device change that would reopen one, is left out; every path of the player still takes a few.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/MidiOutTable.h"
#include "audio/NotesPlayer.h"
#include "fuzz/NoCoverage.h"
#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"
#include "platform/mm/Timer.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

platform::VirtualClock& Clock() {
  static platform::VirtualClock* clock = [] {
    platform::DeviceSettings settings;
    settings.alsa = false;
    settings.virtualDevices = true;
    platform::SetDeviceSettings(settings);
    auto* c = new platform::VirtualClock(1000);
    static platform::ScopedClock scoped(*c);
    return c;
  }();
  return *clock;
}

// Lets the timer thread run until it waits on the clock again or the playback has ended. It yields rather
// than sleeps: a playback that ends on the timer thread wakes nobody, and a timed wait for a waiter that
// never comes cost a real millisecond each time.
void Settle(const TNotesPlayer& player) {
  while (player.GetState() == TNotesPlayer::npPlaying && Clock().Waiters() == 0) std::this_thread::yield();
}

RZ_NO_COVERAGE void CheckState(const TNotesPlayer& player, const TNotes* notes) {
  const TNotesPlayer::TState state = player.GetState();
  const bool holding = state == TNotesPlayer::npPaused || state == TNotesPlayer::npPlaying;
  if (holding != (player.GetSlot() != 0xFFFFFFFFu)) Fail("slot held exactly while paused or playing");
  if (platform::ActiveTimerPeriods() != (holding ? 1u : 0u)) Fail("timer period held exactly while paused or playing");
  if (state != TNotesPlayer::npPlaying && notes) {
    for (const TNote* n : notes->notes) {
      if (n->flags.load() & nfPlaying) Fail("a sounding mark without playback");
    }
  }
}

// Replays the device log: every device is silenced before it closes, and nothing reaches a closed device.
RZ_NO_COVERAGE void CheckLog() {
  constexpr int kDevices = 2;  // the virtual ones
  bool open[kDevices] = {};
  bool sounding[kDevices][16][128] = {};  // channel, key
  int count[kDevices] = {};               // keys sounding
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog()) {
    if (e.device < 0 || e.device >= kDevices) Fail("a device that is not one");
    bool(&keys)[16][128] = sounding[e.device];
    switch (e.kind) {
      case platform::MidiLogEntry::Open:
        if (open[e.device]) Fail("opened twice");
        open[e.device] = true;
        break;
      case platform::MidiLogEntry::Close:
        if (!open[e.device]) Fail("closed twice");
        if (count[e.device] != 0) Fail("closed with a key sounding");
        open[e.device] = false;
        break;
      case platform::MidiLogEntry::Reset:
        std::memset(keys, 0, sizeof keys);
        count[e.device] = 0;
        break;
      case platform::MidiLogEntry::Message: {
        if (!open[e.device]) Fail("a message to a closed device");
        const uint32_t status = e.message & 0xFF, channel = status & 0x0F, key = (e.message >> 8) & 0x7F;
        const uint32_t velocity = (e.message >> 16) & 0x7F;
        bool* const row = keys[channel];
        if ((status & 0xF0) == 0x90 && velocity > 0 && !row[key]) {
          row[key] = true;
          ++count[e.device];
        }
        if (((status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && velocity == 0)) && row[key]) {
          row[key] = false;
          --count[e.device];
        }
        if ((status & 0xF0) == 0xB0 && key == 123 && count[e.device] > 0) {
          for (uint32_t k = 0; k < 128; ++k) count[e.device] -= row[k];
          std::memset(row, 0, 128);
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Clock();
  platform::ClearVirtualMidiLog();
  if (size < 1) return 0;
  size_t count = data[0] % 33, at = 1;
  count = std::min(count, (size - 1) / 8);
  at += 8 * count;
  // One note list for the process, made anew only when an input's notes differ from the last input's (a
  // mutation mostly changes the operations), else given back its flags: a list sets up a map for each of
  // the 128 keys, and making and unmaking one took a fifth of every input's time.
  static TPtr<TNotes>& notes = *new TPtr<TNotes>(TPtr<TNotes>::New());
  static std::vector<uint8_t>& madeFrom = *new std::vector<uint8_t>;
  static std::vector<TNote*>& made = *new std::vector<TNote*>;  // in the input's order
  static const uint32_t kFlags[] = {
      nfAudible, nfAudible, nfAudible, 0, nfAudible | nfProvisional, nfAudible | nfExcluded, nfAudible | nfReserved,
      nfAudible};
  if (!std::equal(data + 1, data + at, madeFrom.begin(), madeFrom.end())) {
    notes->Clear();
    made.clear();
    for (const uint8_t* p = data + 1; p < data + at; p += 8) {
      const int32_t start = int32_t(p[0] | p[1] << 8) * 20 - 1000;  // a few before time 0
      const int32_t end = start + 1 + p[2] * 40;
      made.push_back(notes->NewNote(start, end, p[3], int8_t(p[4]) * 40, int8_t(p[5]), 1, p[6] % 18));
    }
    madeFrom.assign(data + 1, data + at);
  }
  for (size_t i = 0; i < count; ++i) made[i]->flags.store(kFlags[data[1 + 8 * i + 7] % 8]);

  {
    TNotesPlayer player;
    player.Load(notes, 22050);
    uint32_t steps = 32;
    uint32_t openings = 4;
    uint32_t device = 0;  // the player's: 0 the mapper (the first virtual device), 3 the synthesizer
    auto openingCost = [&](uint32_t d) { return d == 3 ? 4u : 1u; };
    const size_t end = std::min(size, at + 3 * 48);
    for (; at + 3 <= end; at += 3) {
      const uint32_t arg = data[at + 1] | data[at + 2] << 8;
      const uint32_t units = arg * 50;
      const uint32_t code = data[at] % 13;
      const TNotesPlayer::TState state = player.GetState();
      const bool holding = state == TNotesPlayer::npPlaying || state == TNotesPlayer::npPaused;
      const bool opens = ((code == 0 || code == 1) && !holding) || (code == 10 && holding && arg % 4 != device);
      const uint32_t cost = openingCost(code == 10 ? arg % 4 : device);
      if (opens) {
        if (cost > openings) continue;
        openings -= cost;
      }
      switch (code) {
        case 0: player.Play(); break;
        case 1: player.Pause(); break;
        case 2: player.Stop(); break;
        case 3: player.Seek(units, units * 1000ull / player.GetClock()); break;
        case 4: player.SetLoopStart(units, units * 1000ull / player.GetClock()); break;
        case 5: player.SetLoopEnd(units, units * 1000ull / player.GetClock()); break;
        case 6: player.SetTempo(arg % 400); break;
        case 7: {
          const uint32_t span = arg % 200, stride = std::max(1u, (span + 7) / 8);
          for (uint32_t ms = 0; ms < span && steps > 0; ms += stride, --steps) {
            Clock().Advance(std::min(stride, span - ms));
            Settle(player);
          }
          break;
        }
        case 8: Clock().Advance(arg * 10); break;  // a late timer
        case 9:
          player.Unload();
          player.Load(notes, 22050);
          break;
        case 10:
          if (player.SetDevice(arg % 4)) device = arg % 4;
          break;
        case 11: platform::FailNextTimerEvents(1); break;
        case 12: platform::FailNextVirtualMidiOpens(1, platform::MMSYSERR_NOMEM); break;
      }
      Settle(player);
      CheckState(player, notes.Get());
    }
    player.Unload();
    CheckState(player, notes.Get());
  }
  platform::FailNextTimerEvents(0);
  platform::FailNextVirtualMidiOpens(0, 0);
  CheckLog();
  if (!GetMidiOutTableState().devices.empty()) Fail("a device left open");
  return 0;
}
