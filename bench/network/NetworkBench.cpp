// The note network over a WAV file (22,050 Hz mono 16-bit): seconds of audio per CPU-second and per
// wall-second on the given number of workers (bench/network/network_speed.py gives it ten minutes of
// rendered ensemble music and runs the basic-pitch package beside it); then the CPU time of making the
// notes from its frames, the package's way and refined, each as a share of the network's own.
//   bench_network FILE [WORKERS]
// With --load it times what a run costs before its first sample instead: loading the installed model
// (reading both files, their checksums, the weights' layout), the median and best of 20 loads.
//   bench_network --load
// With --frames it writes the frames of a file for study: int32 frames, then note, onset and contour as
// float32 arrays, row-major.
//   bench_network --frames FILE OUT

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/CpuSeconds.h"
#include "recognition/network/NetworkKernels.h"
#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkNotes.h"
#include "recognition/network/RunNetwork.h"

namespace {

std::vector<int16_t> ReadWav(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      std::vector<int16_t> samples(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  std::fprintf(stderr, "%s: no samples\n", path);
  std::exit(1);
}

int BenchLoad() {
  const std::string folder = FindNetworkModelFolder();
  std::vector<double> cpus, walls;
  for (int i = 0; i < 20; ++i) {
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const auto model = TNetworkModel::Load(folder);
    walls.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count());
    cpus.push_back((CpuSeconds() - cpu0) * 1e3);
  }
  std::sort(cpus.begin(), cpus.end());
  std::sort(walls.begin(), walls.end());
  std::printf("model_load cpu_ms median %.1f best %.1f wall_ms median %.1f best %.1f (%s)\n", cpus[10], cpus[0],
              walls[10], walls[0], folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_network FILE [WORKERS] | --load\n");
    return 2;
  }
  if (std::string(argv[1]) == "--load") return BenchLoad();
  if (std::string(argv[1]) == "--frames" && argc == 4) {
    const std::vector<int16_t> samples = ReadWav(argv[2]);
    TNetworkRunOptions options;
    options.contour = true;
    const TNetworkFrames f = RunNetwork(*TNetworkModel::Installed(), samples.data(), static_cast<long long>(samples.size()), options);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(&f.frames), 4);
    for (const std::vector<float>* v : {&f.note, &f.onset, &f.contour})
      out.write(reinterpret_cast<const char*>(v->data()), static_cast<std::streamsize>(v->size() * sizeof(float)));
    return out ? 0 : 1;
  }
  const std::vector<int16_t> samples = ReadWav(argv[1]);
  const auto model = TNetworkModel::Installed();
  TNetworkRunOptions options;
  options.workers = argc > 2 ? std::atoi(argv[2]) : 1;
  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  const TNetworkFrames frames = RunNetwork(*model, samples.data(), static_cast<long long>(samples.size()), options);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = CpuSeconds() - cpu0;
  const double audio = samples.size() / 22050.0;
  std::printf("audio_s %.1f cpu_s %.3f wall_s %.3f frames %d workers %d kernels %s x_realtime_per_cpu_s %.1f\n", audio, cpu,
              wall, frames.frames, options.workers, network_kernels::ChosenWindowFunctionName(), audio / cpu);
  // The note making as the analysis does it: the frames handed over window by window.
  for (const bool refined : {false, true}) {
    TNetworkNoteSettings settings;
    settings.refined = refined;
    const double notes0 = CpuSeconds();
    TNetworkNoteMaker maker(frames.frames, settings);
    for (int first = 0; first < frames.frames; first += kNetworkKeptFrames) {
      const int n = std::min(kNetworkKeptFrames, frames.frames - first);
      maker.Push(first, n, frames.note.data() + static_cast<size_t>(first) * kNetworkKeys,
                 frames.onset.data() + static_cast<size_t>(first) * kNetworkKeys);
    }
    const size_t notes = maker.Finish().size();
    const double spent = CpuSeconds() - notes0;
    std::printf("notes_%s %zu cpu_s %.3f share_of_network %.1f%%\n", refined ? "refined" : "package", notes, spent,
                100.0 * spent / cpu);
  }
  return 0;
}
