// The note player driven by arbitrary documents and arbitrary sequences of operations on the virtual clock,
// with the timer thread playing in between. After every step the player's state and what it holds must
// agree (a device slot and a timer period exactly while paused or playing, no sounding mark unless
// playing), and the device must have been silenced before every close: no key is left sounding.
//
// Input: a count byte and that many 8-byte notes, then 3-byte operations (code, 16-bit argument); at most
// 64 operations and 250 milliseconds stepped one by one count, so that an input costs about a millisecond.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "audio/MidiOutTable.h"
#include "audio/NotesPlayer.h"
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

void Settle(const TNotesPlayer& player) {
  while (player.GetState() == TNotesPlayer::npPlaying) {
    if (Clock().WaitForWaiters(1, 1)) return;
  }
}

void CheckState(const TNotesPlayer& player, const TNotes* notes) {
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
void CheckLog() {
  std::map<int, std::set<uint32_t>> sounding;  // device -> channel << 8 | key
  std::map<int, bool> open;
  for (const platform::MidiLogEntry& e : platform::VirtualMidiLog()) {
    std::set<uint32_t>& keys = sounding[e.device];
    switch (e.kind) {
      case platform::MidiLogEntry::Open:
        if (open[e.device]) Fail("opened twice");
        open[e.device] = true;
        break;
      case platform::MidiLogEntry::Close:
        if (!open[e.device]) Fail("closed twice");
        if (!keys.empty()) Fail("closed with a key sounding");
        open[e.device] = false;
        break;
      case platform::MidiLogEntry::Reset: keys.clear(); break;
      case platform::MidiLogEntry::Message: {
        if (!open[e.device]) Fail("a message to a closed device");
        const uint32_t status = e.message & 0xFF, channel = status & 0x0F, key = (e.message >> 8) & 0x7F;
        const uint32_t velocity = (e.message >> 16) & 0x7F;
        if ((status & 0xF0) == 0x90 && velocity > 0) keys.insert(channel << 8 | key);
        if ((status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && velocity == 0)) keys.erase(channel << 8 | key);
        if ((status & 0xF0) == 0xB0 && key == 123) {
          for (auto it = keys.begin(); it != keys.end();) it = (*it >> 8) == channel ? keys.erase(it) : ++it;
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
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  for (size_t i = 0; i < count && at + 8 <= size; ++i, at += 8) {
    const uint8_t* p = data + at;
    const int32_t start = int32_t(p[0] | p[1] << 8) * 20 - 1000;  // a few before time 0
    const int32_t end = start + 1 + p[2] * 40;
    static const uint32_t kFlags[] = {
        nfAudible, nfAudible, nfAudible, 0, nfAudible | nfProvisional, nfAudible | nfExcluded, nfAudible | nfReserved,
        nfAudible};
    TNote* n = notes->NewNote(start, end, p[3], int8_t(p[4]) * 40, int8_t(p[5]), 1, p[6] % 18);
    n->flags.store(kFlags[p[7] % 8]);
  }

  {
    TNotesPlayer player;
    player.Load(notes, 22050);
    // The milliseconds stepped one by one (each a hand-over to the timer thread) and the operations per
    // input: enough for every timer path, few enough for a thousand inputs a second.
    uint32_t steps = 250;
    const size_t end = std::min(size, at + 3 * 64);
    for (; at + 3 <= end; at += 3) {
      const uint32_t arg = data[at + 1] | data[at + 2] << 8;
      const uint32_t units = arg * 50;
      switch (data[at] % 13) {
        case 0: player.Play(); break;
        case 1: player.Pause(); break;
        case 2: player.Stop(); break;
        case 3: player.Seek(units, units * 1000ull / player.GetClock()); break;
        case 4: player.SetLoopStart(units, units * 1000ull / player.GetClock()); break;
        case 5: player.SetLoopEnd(units, units * 1000ull / player.GetClock()); break;
        case 6: player.SetTempo(arg % 400); break;
        case 7:
          for (uint32_t ms = 0; ms < arg % 200 && steps > 0; ++ms, --steps) {
            Clock().Advance(1);
            Settle(player);
          }
          break;
        case 8: Clock().Advance(arg * 10); break;  // a late timer
        case 9:
          player.Unload();
          player.Load(notes, 22050);
          break;
        case 10: player.SetDevice(arg % 4); break;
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
