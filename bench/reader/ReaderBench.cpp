// Opening a 10-minute file and reading all of it through the sample window at 22050 Hz mono, in blocks of
// 0.2 s as an analysis walks through it: a 44.1 kHz stereo WAV, the same audio as a 128 kbit/s MP3 (lame)
// and as IMA ADPCM in a WAV; beside them, expanding the MP3 into a temporary 22050 Hz mono WAV. Each is
// reported as times real time (seconds of audio per second of wall time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/WaveExpansionTask.h"
#include "audio/hwav.h"
#include "core/hfile.h"

namespace {

constexpr double kSeconds = 600;

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/rz-bench-reader-XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return folder;
}

// The inputs, made once: 10 minutes of a sweep with noise, as WAV, MP3 and IMA ADPCM.
std::string Input(const std::string& name) {
  static const bool made = [] {
    const std::string wav = Folder() + "/in.wav";
    const std::string commands =
        "sox -D -n -r 44100 -c 2 -e signed -b 16 " + wav +
        " synth 600 sine 100-8000 synth 600 pinknoise mix vol 0.5 2>/dev/null && lame --quiet -b 128 " + wav + " " +
        Folder() + "/in.mp3 && sox -D " + wav + " -e ima-adpcm " + Folder() + "/ima.wav";
    if (std::system(commands.c_str()) != 0) std::fprintf(stderr, "the inputs could not be made\n");
    return true;
  }();
  (void)made;
  return Folder() + "/" + name;
}

void ReportRealTime(benchmark::State& state) {
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ReadThroughWindow(benchmark::State& state, const std::string& name) {
  TPtr<hfile> file = MakeFilePtr(Input(name));
  std::vector<int> block(4410);
  for (auto _ : state) {
    hwav window;
    if (window.Open(file) != hwav::hwOk) {
      state.SkipWithError("the window cannot open the file");
      return;
    }
    long long sum = 0;
    for (int32_t i = 0; i < window.Length(); i += 4410) {
      window.ReadInto(block.data(), i, 4410);
      sum += block[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  ReportRealTime(state);
}

void BM_WindowWav(benchmark::State& state) { ReadThroughWindow(state, "in.wav"); }
void BM_WindowMp3(benchmark::State& state) { ReadThroughWindow(state, "in.mp3"); }
void BM_WindowImaAdpcm(benchmark::State& state) { ReadThroughWindow(state, "ima.wav"); }

void BM_ExpandMp3(benchmark::State& state) {
  SetTempDirectory(Folder());
  const std::string mp3 = Input("in.mp3");
  for (auto _ : state) {
    TPtr<hfile> out;
    benchmark::DoNotOptimize(ExpandAudioFile(out, mp3, true));
  }
  ReportRealTime(state);
}

}  // namespace

BENCHMARK(BM_WindowWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowMp3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowImaAdpcm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpandMp3)->Unit(benchmark::kMillisecond)->UseRealTime();  // the work runs on the task's worker

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf " + Folder()).c_str());
  return 0;
}
