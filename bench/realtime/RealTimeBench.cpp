// Speed of the real-time note detectors alone (correlators at the live rate of 44100 Hz and at 22050 Hz,
// the rhythm detector) and of analysis method 5, on one minute (detectors) or ten minutes (method 5) of a
// one-voice melody with a little noise, reported as times real time on one core ("x_realtime").
#include "recognition/DetectorAnalysis.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TRealTimeRthm1.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

// Harmonic notes of 200 ms with a decaying envelope, a new random key every note, over a little noise.
const std::vector<short>& Melody(int rate, int seconds) {
  static std::map<std::pair<int, int>, std::vector<short>> made;
  std::vector<short>& out = made[{rate, seconds}];
  if (!out.empty()) return out;
  out.resize(static_cast<size_t>(rate) * seconds);
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> key(20, 70);
  std::normal_distribution<double> noise(0.0, 60.0);
  const int noteLength = rate / 5;
  double f = 440.0, phase = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    const int pos = static_cast<int>(i % noteLength);
    if (pos == 0) f = 440.0 * std::pow(2.0, (key(rng) - 45) / 12.0);
    phase += 2.0 * M_PI * f / rate;
    const double env = std::exp(-3.0 * pos / rate);
    double v = 0.0;
    for (int h = 1; h <= 4; ++h) v += std::sin(h * phase) / h;
    out[i] = static_cast<short>(std::lround(std::clamp(9000.0 * env * v + noise(rng), -32768.0, 32767.0)));
  }
  return out;
}

template <class Detector>
void RunDetector(benchmark::State& state, Detector& detector, int rate, int seconds) {
  const std::vector<short>& audio = Melody(rate, seconds);
  const unsigned buffer = static_cast<unsigned>(rate / 100);
  for (auto _ : state) {
    for (size_t at = 0; at + buffer <= audio.size(); at += buffer) detector.Process(audio.data() + at, buffer * 2);
    benchmark::DoNotOptimize(detector.Sounding());
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(seconds) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_CorrelatorsLive(benchmark::State& state) {
  TRealTimeCorr1 detector(44100, 45, 84);
  RunDetector(state, detector, 44100, 60);
}
BENCHMARK(BM_CorrelatorsLive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Correlators22050(benchmark::State& state) {
  TRealTimeCorr1 detector(22050, 45, 84);
  RunDetector(state, detector, 22050, 60);
}
BENCHMARK(BM_Correlators22050)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Rhythm(benchmark::State& state) {
  TRealTimeRthm1 detector(22050, 45);
  RunDetector(state, detector, 22050, 60);
}
BENCHMARK(BM_Rhythm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Analysis method 5 over a 10 ms grid with automatic tuning: the correlators and the resonator bank.
void BM_Method5(benchmark::State& state) {
  constexpr int kSeconds = 600;
  const auto& audio = Melody(22050, kSeconds);
  TMemorySamples samples(std::vector<int>(audio.begin(), audio.end()));
  TAnalysisGrid grid;
  MakeAnalysisGrid(10, 0, -1, samples.GetLength(), grid);
  std::vector<int16_t> rows(static_cast<size_t>(grid.rows) * kBandCount);
  size_t events = 0;
  for (auto _ : state) {
    RunDetectorCorr1(
        samples, grid, true, [&](int row) { return rows.data() + static_cast<size_t>(row) * kBandCount; },
        [&](int, int, int16_t) { ++events; });
    benchmark::DoNotOptimize(rows.data());
  }
  benchmark::DoNotOptimize(events);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Method5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
