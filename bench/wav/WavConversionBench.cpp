// Converting 10 minutes of 44.1 kHz stereo 16-bit WAV to 22.05 kHz mono 16-bit WAV, through our file object,
// conversion chain and writer, side by side with `sox in.wav -r 22050 -c 1 out.wav` on the same file.
// Both are reported as times real time (seconds of audio per second of wall time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/FileWAV.h"
#include "audio/Pipeline.h"
#include "audio/WaveFileWriter.h"

namespace {

constexpr double kSeconds = 600;

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/rz-bench-wav-XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return folder;
}

// The input, made once: 10 minutes of a sweep with noise.
const std::string& Input() {
  static const std::string path = [] {
    const std::string p = Folder() + "/in.wav";
    const std::string command = "sox -D -n -r 44100 -c 2 -e signed -b 16 " + p +
                                " synth 600 sine 100-8000 synth 600 pinknoise mix vol 0.5 2>/dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sox failed to make the input\n");
    return p;
  }();
  return path;
}

void ReportRealTime(benchmark::State& state) {
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ChainTo22050Mono(benchmark::State& state) {
  const std::string in = Input(), out = Folder() + "/ours.wav";
  std::vector<uint8_t> buffer(8192 * 2);
  for (auto _ : state) {
    TFileWAV file(in);
    auto stream = file.CreateStream();
    auto chain = BuildPipeline(stream.get(), file.sampleRate, file.channels, file.bitsPerSample, 22050, 1, 16);
    TWaveFileWriter writer;
    writer.Open(out, 22050, 1, 16);
    for (uint32_t n; (n = chain->Read(buffer.data(), 8192)) > 0;) writer.Write(buffer.data(), n * 2);
    writer.Close();
    benchmark::DoNotOptimize(writer.ByteTotal());
  }
  ReportRealTime(state);
}

void BM_SoxTo22050Mono(benchmark::State& state) {
  const std::string command = "sox " + Input() + " -r 22050 -c 1 " + Folder() + "/sox.wav";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
  }
  ReportRealTime(state);
}

}  // namespace

BENCHMARK(BM_ChainTo22050Mono)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxTo22050Mono)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf " + Folder()).c_str());
  return 0;
}
