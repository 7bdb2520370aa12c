// The whole recognition road on ten minutes of music-like audio in a WAV file: the sample window reads the
// file, the analysis method of the settings makes the GS, the note map and the peak search make the notes,
// as the driver's stages run them. Reported as times real time ("x_realtime") and as CPU time beside
// aubionotes' on the same file, on one analysis worker ("workers:1") and on the machine's cores ("workers:0");
// "peak_mib" is the process's peak resident memory while the road ran (the ten minutes of samples read from
// the file included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/WaveFileWriter.h"
#include "audio/hwav.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hfile.h"
#include "recognition/AnalysisWorkers.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/Stages.h"
#include "bench/support/ChordMaterial.h"
#include "bench/support/CpuSeconds.h"

namespace {

constexpr int kSeconds = 600;

// The benchmarks' chords (bench/support/ChordMaterial.h), written once to a WAV file that lives as long as the program.
const std::string& TenMinutesFile() {
  static const std::string path = [] {
    const std::vector<int16_t> out = ChordMaterial(AnalysisRate, kSeconds);
    const std::string name = "/tmp/rz-bench-transcription-" + std::to_string(getpid()) + ".wav";
    TWaveFileWriter writer;
    if (!writer.Open(name, AnalysisRate, 1, 16)) std::abort();
    writer.Write(out.data(), static_cast<uint32_t>(out.size() * sizeof(int16_t)));
    writer.Close();
    std::atexit([] { std::remove(TenMinutesFile().c_str()); });
    return name;
  }();
  return path;
}

// The peak resident memory of this process from the last ResetPeakMemory on, in MiB (VmHWM; the kernel
// starts it afresh when "5" is written to clear_refs).
void ResetPeakMemory() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

double PeakMemoryMiB() {
  double kib = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %lf", &kib) == 1) break;
    std::fclose(f);
  }
  return kib / 1024.0;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each iteration runs the road on the file and, outside the measured time, aubionotes (the peer, from
// aubio-tools, on one core) on the same file, so that both figures come from one interleaved run; "ratio"
// is our CPU time over the peer's (below 1: less work), "wall_ratio" our wall time over the peer's (below 1:
// done sooner). "wall_s" and "cpu_s" are ours per iteration, the CPU time of every thread included.
void BM_WholeRoad(benchmark::State& state) {
  halgdat settings;
  settings.items[apPitchMethod].SetValue(static_cast<int>(state.range(0)));
  SetAnalysisWorkers(static_cast<int>(state.range(1)));
  const std::string& file = TenMinutesFile();  // made before the clock runs
  const std::string peer = "aubionotes -i " + file + " > /dev/null 2>&1";
  size_t notes = 0;
  double ours = 0, theirs = 0, peak = 0, ourWall = 0, theirWall = 0;
  bool peerRan = true;
  for (auto _ : state) {
    ResetPeakMemory();
    const double before = CpuSeconds(RUSAGE_SELF);
    const double wallBefore = WallSeconds();
    // A window opened afresh each time: the file is read within the measurement.
    hhand source, gs, midi;
    source.type = stAudio;
    source.fileSource = 1;
    source.sourceFile = MakeFilePtr(file);
    gs.type = stGS;
    midi.type = stMid;
    hconv().Convert(source, gs, settings);
    hconv().Convert(gs, midi, settings);
    notes = midi.notes->notes.size();
    ours += CpuSeconds(RUSAGE_SELF) - before;
    ourWall += WallSeconds() - wallBefore;
    peak = std::max(peak, PeakMemoryMiB());
    state.PauseTiming();
    const double peerBefore = CpuSeconds(RUSAGE_CHILDREN);
    const double peerWallBefore = WallSeconds();
    peerRan = peerRan && std::system(peer.c_str()) == 0;
    theirWall += WallSeconds() - peerWallBefore;
    theirs += CpuSeconds(RUSAGE_CHILDREN) - peerBefore;
    state.ResumeTiming();
  }
  state.counters["notes"] = static_cast<double>(notes);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds,
                                                    benchmark::Counter::kIsRate);
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_s"] = ours / n;
  state.counters["wall_s"] = ourWall / n;
  state.counters["peak_mib"] = peak;
  if (peerRan && theirs > 0) {
    state.counters["aubionotes_cpu_s"] = theirs / n;
    state.counters["ratio"] = ours / theirs;
    state.counters["aubionotes_wall_s"] = theirWall / n;
    state.counters["wall_ratio"] = ourWall / theirWall;
  } else {
    state.SetLabel("aubionotes did not run: no ratio");
  }
}
BENCHMARK(BM_WholeRoad)
    ->ArgsProduct({{1, 2, 3, 5}, {1, 0}})
    ->ArgNames({"method", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
