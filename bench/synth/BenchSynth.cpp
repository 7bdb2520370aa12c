// The embedded synthesizer's latency: the time from a note on sent through the MIDI-out device table (as
// the note player sends it) to the first rendered sample of that note, on the real clock, into the virtual
// file sink (which plays in real time). Each iteration's time is that latency; the counters give its mean
// and worst case beside the render period (the floor a period-driven renderer can reach) and the queue the
// rendered sound waits in before it is heard.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "audio/MidiOutTable.h"
#include "platform/mm/Devices.h"
#include "platform/mm/Synth.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> g_firstSoundNs{0};  // when a period with sound was rendered; 0 while silent

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void BM_SynthNoteOnToFirstRenderedSample(benchmark::State& state) {
  platform::DeviceSettings settings;
  settings.alsa = false;
  settings.virtualDevices = true;
  platform::SetDeviceSettings(settings);
  if (platform::FindSynthSoundFont().empty()) {
    state.SkipWithError("no General MIDI soundfont is installed");
    return;
  }
  platform::SetSynthRenderHook([](const int16_t* frames, uint32_t count) {
    for (uint32_t i = 0; i < 2 * count; ++i)
      if (frames[i] != 0) {
        int64_t expected = 0;
        g_firstSoundNs.compare_exchange_strong(expected, NowNs());
        return;
      }
  });
  uint32_t slot = 0;
  if (OpenMidiOutSlot(&slot, FindMidiOutDevice(platform::kSynthName)) != 0) {
    state.SkipWithError("the synthesizer does not open");
    platform::SetSynthRenderHook(nullptr);
    return;
  }
  SendMidiOutMessage(slot, 0x0050C0);  // the square lead: sound from the first sample
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  double worstMs = 0, totalMs = 0;
  int64_t notes = 0;
  for (auto _ : state) {
    ResetMidiOutSlot(slot);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the reset has been rendered: silence
    g_firstSoundNs = 0;
    const int64_t sent = NowNs();
    SendMidiOutMessage(slot, 0x7F4590);
    while (g_firstSoundNs.load() == 0) std::this_thread::yield();
    const double ms = (g_firstSoundNs.load() - sent) / 1e6;
    state.SetIterationTime(ms / 1000);
    worstMs = std::max(worstMs, ms);
    totalMs += ms;
    ++notes;
  }
  CloseMidiOutSlot(slot);
  platform::SetSynthRenderHook(nullptr);
  state.counters["mean_ms"] = totalMs / std::max<int64_t>(notes, 1);
  state.counters["worst_ms"] = worstMs;
  state.counters["period_ms"] = platform::kSynthPeriodFrames * 1000.0 / platform::kSynthRate;
  state.counters["queue_ms"] = platform::kSynthBuffers * platform::kSynthPeriodFrames * 1000.0 / platform::kSynthRate;
}
BENCHMARK(BM_SynthNoteOnToFirstRenderedSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
