// Converting 10 minutes of 44.1 kHz stereo 16-bit WAV to 22.05 kHz mono 16-bit WAV, through our file object,
// conversion chain and writer, side by side with `sox in.wav -r 22050 -c 1 out.wav` on the same file; then
// to other rates and channel counts, one for each kind of rate stage.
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

// The conversion through our chain to the given rate and channel count.
void Convert(benchmark::State& state, uint32_t rate, uint16_t channels) {
  const std::string in = Input(), out = Folder() + "/ours.wav";
  std::vector<uint8_t> buffer(size_t(8192) * 2 * channels);
  for (auto _ : state) {
    TFileWAV file(in);
    auto stream = file.CreateStream();
    auto chain = BuildPipeline(stream.get(), file.sampleRate, file.channels, file.bitsPerSample, rate, channels, 16);
    TWaveFileWriter writer;
    writer.Open(out, rate, channels, 16);
    for (uint32_t n; (n = chain->Read(buffer.data(), 8192)) > 0;) writer.Write(buffer.data(), n * 2 * channels);
    writer.Close();
    benchmark::DoNotOptimize(writer.ByteTotal());
  }
  ReportRealTime(state);
}

// Channels and rate halved in one averaging stage.
void BM_ChainTo22050Mono(benchmark::State& state) { Convert(state, 22050, 1); }
// The channels kept: the integer decimation filter.
void BM_ChainTo22050Stereo(benchmark::State& state) { Convert(state, 22050, 2); }
// Folding to mono, then the rational decimation filter.
void BM_ChainTo16000Mono(benchmark::State& state) { Convert(state, 16000, 1); }
// The channels kept, rate raised: the rational interpolation filter.
void BM_ChainTo48000Stereo(benchmark::State& state) { Convert(state, 48000, 2); }

// Opening alone: the chunk walk and the format checks, on the sox file and on a file whose format and data
// follow a thousand small chunks (odd-sized ones among them, each with its pad byte).
void BM_OpenWav(benchmark::State& state) {
  for (auto _ : state) {
    TFileWAV file(Input());
    benchmark::DoNotOptimize(file.frameCount);
  }
}

const std::string& ManyChunksInput() {
  static const std::string path = [] {
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    auto put32 = [&bytes](uint32_t v) {
      for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    for (uint32_t i = 0; i < 1000; ++i) {
      bytes.insert(bytes.end(), {'j', 'u', 'n', 'k'});
      const uint32_t size = 3 + i % 2;
      put32(size);
      bytes.insert(bytes.end(), size + (size & 1), 0);
    }
    const uint8_t format[] = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0,
                              0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a'};
    bytes.insert(bytes.end(), std::begin(format), std::end(format));
    put32(4 * 44100);
    bytes.insert(bytes.end(), 4 * 44100, 0);
    const uint32_t riff = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(riff >> (8 * i));
    const std::string p = Folder() + "/chunks.wav";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::fprintf(stderr, "no chunks.wav\n");
    if (f) std::fclose(f);
    return p;
  }();
  return path;
}

void BM_OpenWavThousandChunks(benchmark::State& state) {
  for (auto _ : state) {
    TFileWAV file(ManyChunksInput());
    benchmark::DoNotOptimize(file.frameCount);
  }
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
BENCHMARK(BM_ChainTo22050Stereo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChainTo16000Mono)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChainTo48000Stereo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenWav)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenWavThousandChunks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoxTo22050Mono)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf " + Folder()).c_str());
  return 0;
}
