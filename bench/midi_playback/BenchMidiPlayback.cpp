// MIDI output costs on the logging virtual device: one short message through the device table, the event
// walk of the note player (a late timer event sends a whole document in one batch), and a seek in a long
// document while playing.
#include <benchmark/benchmark.h>

#include <thread>

#include "audio/MidiOutTable.h"
#include "audio/NotesPlayer.h"
#include "platform/base/Clock.h"
#include "platform/mm/Devices.h"

namespace {

void UseVirtualDevices() {
  platform::DeviceSettings settings;
  settings.alsa = false;
  settings.virtualDevices = true;
  platform::SetDeviceSettings(settings);
}

// Notes of one second each, a new one every 50 ms over 16 channels.
TPtr<TNotes> LongDocument(int count) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  for (int i = 0; i < count; ++i) {
    const int32_t start = i * 1102;
    notes->NewNote(start, start + 22050, static_cast<uint8_t>(12 + i % 60), -300 + i % 400, static_cast<int8_t>(i % 8),
                   1, static_cast<uint8_t>(1 + i % 16));
  }
  return notes;
}

void BM_SendMidiOutMessage(benchmark::State& state) {
  UseVirtualDevices();
  uint32_t slot = 0;
  if (OpenMidiOutSlot(&slot, 1) != 0) state.SkipWithError("no device");
  int64_t sent = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SendMidiOutMessage(slot, 0x403C90));
    if (++sent % 100000 == 0) {
      state.PauseTiming();
      platform::ClearVirtualMidiLog();
      state.ResumeTiming();
    }
  }
  CloseMidiOutSlot(slot);
  platform::ClearVirtualMidiLog();
  state.SetItemsProcessed(sent);
}
BENCHMARK(BM_SendMidiOutMessage);

void BM_PlayWholeDocumentInOneBatch(benchmark::State& state) {
  UseVirtualDevices();
  platform::VirtualClock clock(1000);
  platform::ScopedClock scoped(clock);
  const TPtr<TNotes> notes = LongDocument(static_cast<int>(state.range(0)));
  TNotesPlayer player;
  int64_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::ClearVirtualMidiLog();
    player.Unload();
    player.Load(notes, 22050);
    player.Play();
    state.ResumeTiming();
    clock.Advance(100000000);
    // The timer thread holds the player's lock while it sends the batch.
    while (player.GetState() == TNotesPlayer::npPlaying) std::this_thread::yield();
    events += static_cast<int64_t>(notes->events.size());
  }
  platform::ClearVirtualMidiLog();
  state.SetItemsProcessed(events);
}
BENCHMARK(BM_PlayWholeDocumentInOneBatch)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SeekWhilePlaying(benchmark::State& state) {
  UseVirtualDevices();
  platform::VirtualClock clock(1000);
  platform::ScopedClock scoped(clock);
  const TPtr<TNotes> notes = LongDocument(static_cast<int>(state.range(0)));
  TNotesPlayer player;
  player.Load(notes, 22050);
  player.Play();
  const uint32_t length = player.GetLength();
  uint32_t units = 0;
  int64_t seeks = 0;
  for (auto _ : state) {
    units = (units + 7919 * 1102) % length;
    player.Seek(units, units * 1000ull / 22050);
    if (++seeks % 1000 == 0) {
      state.PauseTiming();
      platform::ClearVirtualMidiLog();
      state.ResumeTiming();
    }
  }
  player.Unload();
  platform::ClearVirtualMidiLog();
  state.SetItemsProcessed(seeks);
}
BENCHMARK(BM_SeekWhilePlaying)->Arg(100000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
