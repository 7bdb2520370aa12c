// Decoding speed of layer II: ten minutes of a 192 kbit/s stereo stream decoded by our stream and, in
// the same run on the same file, by mpg123 -t (decode without output). Both report times real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio/mpeg/FileMPEG.h"
#include "bench/mpeg/PairedWithMpg123.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr double kSeconds = 600.0;

// Twenty seconds encoded by twolame, its frames repeated to ten minutes (a valid stream of 30 copies).
struct TenMinutes {
  rztest::TempDir dir;
  std::string path = dir / "ten-minutes.mp2";
  TenMinutes() { mpegtest::WriteRepeatedStream(path, "twolame --quiet -b 192", 20.0, 30); }
};

const TenMinutes& File() {
  static const TenMinutes file;
  return file;
}

void BM_Layer2TenMinutes(benchmark::State& state) {
  const std::string& path = File().path;
  std::vector<uint8_t> buffer(1 << 16);
  uint64_t bytes = 0;
  for (auto _ : state) {
    TFileMPEG file(path);
    auto stream = file.CreateStream(static_cast<unsigned>(state.range(0)));
    for (uint32_t n; (n = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0;) bytes += n;
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Layer2TenMinutes)->Arg(0)->Arg(3)->ArgName("mode")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Mpg123TenMinutes(benchmark::State& state) {
  const std::string command = "mpg123 -q -t " + rztest::ShellQuote(File().path);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const rztest::RunResult r = rztest::Run(command);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (r.status != 0) {
      state.SkipWithError("mpg123 failed");
      return;
    }
    state.SetIterationTime(elapsed.count());
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mpg123TenMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Ours and mpg123 (its own choice of decoder, AVX where the processor has it) in alternating rounds on
// the same file: CPU seconds of each and the ratio ours / mpg123.
void BM_Layer2PairedWithMpg123(benchmark::State& state) {
  mpegbench::PairedRun(state, File().path, static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_Layer2PairedWithMpg123)->Arg(0)->Arg(3)->ArgName("mode")->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
