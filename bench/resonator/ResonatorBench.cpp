// Speed of the resonator bank (analysis method 2), of analysis method 3 and of the resonator note detector
// alone on ten minutes of music-like audio at 22050 Hz, reported as times real time ("x_realtime"): on one
// core, and for method 3 also on several analysis workers.
#include "recognition/AnalysisWorkers.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/FilterBankAnalysis.h"
#include "recognition/TRealTimeKV107.h"
#include "bench/support/ChordMaterial.h"
#include "bench/support/CpuSeconds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr int kSeconds = 600;

// The benchmarks' chords.
const std::vector<int16_t>& TenMinutes() {
  static const std::vector<int16_t> samples = ChordMaterial(kRate, kSeconds);
  return samples;
}

void SetRealTime(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

// Analysis method 2 over a 10 ms grid, levels written for every row.
void BM_FilterBank(benchmark::State& state) {
  const auto& audio = TenMinutes();
  TMemorySamples samples(std::vector<int>(audio.begin(), audio.end()));
  TAnalysisGrid grid;
  MakeAnalysisGrid(10, 0, -1, samples.GetLength(), grid);
  std::vector<int16_t> rows(static_cast<size_t>(grid.rows) * kBandCount);
  for (auto _ : state) {
    RunFilterBank(samples, grid, [&](int row) { return rows.data() + static_cast<size_t>(row) * kBandCount; });
    benchmark::DoNotOptimize(rows.data());
  }
  SetRealTime(state);
}
BENCHMARK(BM_FilterBank)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Analysis method 3 with the default settings (automatic tuning with its pre-pass, harmonic filter), on
// the given number of analysis workers (0: the machine's cores); "cpu_s" is the CPU time of all its threads
// per run, the time column the wall time.
void BM_DetectorAnalysis(benchmark::State& state) {
  const auto& audio = TenMinutes();
  TMemorySamples samples(std::vector<int>(audio.begin(), audio.end()));
  TAnalysisGrid grid;
  MakeAnalysisGrid(10, 0, -1, samples.GetLength(), grid);
  std::vector<int16_t> rows(static_cast<size_t>(grid.rows) * kBandCount);
  size_t events = 0;
  SetAnalysisWorkers(static_cast<int>(state.range(0)));
  const double cpuBefore = CpuSeconds();
  for (auto _ : state) {
    RunDetectorKV107(
        samples, grid, TSensorAnalysisOptions{},
        [&](int row) { return rows.data() + static_cast<size_t>(row) * kBandCount; },
        [&](int, int, int16_t) { ++events; });
    benchmark::DoNotOptimize(rows.data());
  }
  benchmark::DoNotOptimize(events);
  state.counters["cpu_s"] = (CpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
  SetAnalysisWorkers(0);
  SetRealTime(state);
}
BENCHMARK(BM_DetectorAnalysis)
    ->ArgsProduct({{1, 2, 3, 4, 6, 8, 0}})
    ->ArgName("workers")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The detector alone as the default analysis runs it: polyphonic, automatic tuning and harmonic filter on.
void BM_ResonatorDetector(benchmark::State& state) {
  const auto& samples = TenMinutes();
  const bool mono = state.range(0) != 0;
  for (auto _ : state) {
    TRealTimeKV107 detector(kRate, 45, 84);
    detector.SetMono(mono);
    detector.SetHarmonicFilter(!mono);
    detector.SetRelativeThreshold(mono ? 0.3f : 0.1f);
    detector.SetBandwidth(mono ? 0.06f : 0.02f);
    detector.Process(samples.data(), static_cast<unsigned>(samples.size() * 2));
    benchmark::DoNotOptimize(detector.Sounding()[45]);
  }
  SetRealTime(state);
}
BENCHMARK(BM_ResonatorDetector)->Arg(0)->Arg(1)->ArgName("mono")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Digital silence after a tone, as at the end of a piece: the resonators ring down toward zero. One second
// of chord, then the rest of ten minutes silent.
void BM_ResonatorDetectorSilenceAfterTone(benchmark::State& state) {
  std::vector<short> samples(TenMinutes().begin(), TenMinutes().begin() + kRate);
  samples.resize(TenMinutes().size(), 0);
  for (auto _ : state) {
    TRealTimeKV107 detector(kRate, 45, 84);
    detector.SetHarmonicFilter(true);
    detector.SetRelativeThreshold(0.1f);
    detector.SetBandwidth(0.02f);
    detector.Process(samples.data(), static_cast<unsigned>(samples.size() * 2));
    benchmark::DoNotOptimize(detector.Sounding()[45]);
  }
  SetRealTime(state);
}
BENCHMARK(BM_ResonatorDetectorSilenceAfterTone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
