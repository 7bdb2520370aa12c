// Speed of the recognition road. Times real time: seconds of audio analysed per second of work.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "recognition/AnalysisFrame.h"
#include "recognition/FftOctaves.h"
#include "recognition/SemitoneFrequency.h"

namespace {

std::vector<int> NoiseBlock() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> dist(-20000, 20000);
  std::vector<int> block(kFftBlockSamples);
  for (int& s : block) s = dist(rng);
  return block;
}

// One GS row of the FFT method; at a 10 ms step a second of audio is 100 rows.
void BM_FftRow(benchmark::State& state) {
  const std::vector<int> block = NoiseBlock();
  std::vector<float> work(kFftBlockSamples);
  int16_t levels[kBandCount];
  for (auto _ : state) {
    ComputeFftRow(block.data(), levels, work.data());
    benchmark::DoNotOptimize(levels);
  }
  state.counters["x_realtime_10ms"] =
      benchmark::Counter(state.iterations() / 100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FftRow);

// Ten minutes of noise through the FFT method, as the analysis frame runs it at the default 10 ms step.
void BM_FftOctavesTenMinutes(benchmark::State& state) {
  constexpr int kSeconds = 600;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> dist(-12000, 12000);
  std::vector<int> audio(static_cast<size_t>(kSeconds) * AnalysisRate);
  for (int& s : audio) s = dist(rng);
  TMemorySamples samples(std::move(audio));
  TAnalysisGrid grid;
  MakeAnalysisGrid(10, 0, -1, samples.GetLength(), grid);
  std::vector<int16_t> rows(static_cast<size_t>(grid.rows) * kBandCount);
  for (auto _ : state) {
    RunFftOctaves(samples, grid, [&](int row) { return rows.data() + static_cast<size_t>(row) * kBandCount; });
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(state.iterations() * kSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FftOctavesTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
