// Our decoder and mpg123 timed side by side on one file: each round decodes the file with our stream
// (CPU time of this thread) and then with `mpg123 -q -t` (CPU time of the child, user + system, from the
// kernel's account), so both see the same machine load. Reported per round in seconds and as the ratio
// ours / mpg123 (below 1: we are faster).
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/mpeg/FileMPEG.h"

namespace mpegbench {

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// CPU seconds of one run of mpg123 with the given arguments, or a negative value when it failed.
inline double Mpg123CpuSeconds(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"mpg123", "-q", "-t"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "mpg123", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1.0;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One benchmark: our stream in the given output mode (0 every channel, 3 the channels averaged) against
// mpg123 doing the same (-m for the averaged mode).
inline void PairedRun(benchmark::State& state, const std::string& path, unsigned outputMode) {
  std::vector<uint8_t> buffer(1 << 16);
  uint64_t bytes = 0;
  double ours = 0.0, peer = 0.0;
  std::vector<std::string> args;
  if (outputMode == 3) args.push_back("-m");
  args.push_back(path);
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    TFileMPEG file(path);
    auto stream = file.CreateStream(outputMode);
    for (uint32_t n; (n = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) > 0;) bytes += n;
    ours += ThreadCpuSeconds() - start;
    const double p = Mpg123CpuSeconds(args);
    if (p < 0.0) {
      state.SkipWithError("mpg123 failed");
      return;
    }
    peer += p;
  }
  benchmark::DoNotOptimize(bytes);
  const double rounds = double(state.iterations());
  state.counters["ours_cpu_s"] = ours / rounds;
  state.counters["mpg123_cpu_s"] = peer / rounds;
  state.counters["ratio"] = ours / peer;
}

}  // namespace mpegbench
