// The default recognition on a busy machine, beside one analysis worker in the same run: ten minutes of
// music-like audio in a WAV file through the whole road (the sample window, the default method 3 or the
// note network's method 6, the note map and the search), on one worker and on the default team,
// alternately, in four conditions:
//   idle     whatever else the machine runs;
//   hog      half of the CPUs this process may use kept busy by threads that spin on their own (a child
//            process this program starts, so that its CPU time is not counted as ours);
//   mask     this process on half of its CPUs (an affinity mask, as `taskset` or a container sets it);
//   full     every CPU this process may use kept busy by such threads.
// Prints per condition and run kind the wall and CPU seconds (every thread of the road; median of the runs,
// and the fastest), the team's workers at the start, the fewest that worked at once and those working at the
// end, and whether the default took no more wall time than one worker and at most twice its CPU time, by
// the medians and by the median of each run's ratio to the one-worker run beside it.
//
// usage: bench_busy_machine [--runs N] [--seconds S] [--only idle|hog|mask|full] [--workers N] [--method 3|6]
// (default 5 runs, 600 s, method 3; --workers forces that many workers in place of the default, to compare;
// method 6 needs the network's model, which scripts/deps.sh fetches)
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/WaveFileWriter.h"
#include "bench/support/CpuSeconds.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hfile.h"
#include "recognition/AnalysisWorkers.h"
#include "recognition/AvailableCpus.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/SensorStages.h"
#include "recognition/Stages.h"
#include "bench/support/ChordMaterial.h"

extern char** environ;

namespace {

// The benchmarks' chords, as bench_transcription reads them.
std::string WriteMusic(int seconds) {
  const std::vector<int16_t> out = ChordMaterial(AnalysisRate, seconds);
  const std::string name = "/tmp/rz-bench-busy-" + std::to_string(getpid()) + ".wav";
  TWaveFileWriter writer;
  if (!writer.Open(name, AnalysisRate, 1, 16)) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
    std::exit(1);
  }
  writer.Write(out.data(), static_cast<uint32_t>(out.size() * sizeof(int16_t)));
  writer.Close();
  return name;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct TRun {
  double wall = 0, cpu = 0;
  TSensorTeamReport team;
  size_t notes = 0;
};

// The whole road on the file with `workers` analysis workers (0: the default) and an analysis method.
TRun Road(const std::string& file, int workers, int method) {
  SetAnalysisWorkers(workers);
  halgdat settings;  // the default search
  settings.Item(apPitchMethod).SetValue(method);
  TRun run;
  const double cpu = CpuSeconds(), wall = WallSeconds();
  hhand source, gs, midi;
  source.type = stAudio;
  source.fileSource = 1;
  source.sourceFile = MakeFilePtr(file);
  gs.type = stGS;
  midi.type = stMid;
  hconv().Convert(source, gs, settings);
  hconv().Convert(gs, midi, settings);
  run.wall = WallSeconds() - wall;
  run.cpu = CpuSeconds() - cpu;
  if (method == pmNetwork) {
    const TNetworkTeamReport team = LastNetworkTeamReport();
    run.team = {team.startWorking, team.fewestWorking, team.lastWorking};
  } else {
    run.team = LastSensorTeamReport();
  }
  run.notes = midi.notes->notes.size();
  SetAnalysisWorkers(0);
  return run;
}

// The hog: `threads` threads spinning until the process is killed; it dies with its parent.
[[noreturn]] void Hog(int threads) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::vector<std::thread> spinners;
  for (int i = 0; i < threads; ++i)
    spinners.emplace_back([] {
      volatile uint64_t n = 0;
      for (;;) n = n + 1;
    });
  for (std::thread& t : spinners) t.join();
  std::exit(0);
}

pid_t StartHog(int threads) {
  const std::string count = std::to_string(threads);
  char self[] = "/proc/self/exe";
  char hog[] = "--hog";
  std::vector<char> n(count.begin(), count.end());
  n.push_back('\0');
  char* argv[] = {self, hog, n.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its threads are running
  return pid;
}

void StopHog(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The first half of the calling thread's CPUs; the threads it starts inherit the mask.
bool KeepHalfTheCpus(cpu_set_t& saved) {
  sched_getaffinity(0, sizeof saved, &saved);
  const int half = std::max(CPU_COUNT(&saved) / 2, 1);
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < half; ++cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &set);
      ++kept;
    }
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct TSeries {
  std::vector<TRun> runs;
  std::vector<double> Walls() const {
    std::vector<double> v;
    for (const TRun& r : runs) v.push_back(r.wall);
    return v;
  }
  std::vector<double> Cpus() const {
    std::vector<double> v;
    for (const TRun& r : runs) v.push_back(r.cpu);
    return v;
  }
};

void Report(const char* condition, const TSeries& one, const TSeries& team) {
  const double oneWall = Median(one.Walls()), oneCpu = Median(one.Cpus());
  const double wall = Median(team.Walls()), cpu = Median(team.Cpus());
  auto line = [&](const char* kind, const TSeries& s) {
    std::string teams;
    for (const TRun& r : s.runs) {
      char t[32];
      std::snprintf(t, sizeof t, "%s%d/%d/%d", teams.empty() ? "" : " ", r.team.workers, r.team.fewestWorking,
                    r.team.lastWorking);
      teams += t;
    }
    const auto walls = s.Walls(), cpus = s.Cpus();
    std::printf("| %-6s | %-8s | %6.3f | %6.3f | %6.3f | %6.3f | %s |\n", condition, kind, Median(walls),
                *std::min_element(walls.begin(), walls.end()), Median(cpus), *std::min_element(cpus.begin(), cpus.end()),
                teams.c_str());
  };
  line("1", one);
  line("default", team);
  // Run by run, each beside the one-worker run just before it: this machine's cores slow down and speed up
  // by a third for seconds at a time, which the ratio of the medians can catch on one side only.
  std::vector<double> wallRatios, cpuRatios;
  for (size_t r = 0; r < one.runs.size() && r < team.runs.size(); ++r) {
    wallRatios.push_back(team.runs[r].wall / one.runs[r].wall);
    cpuRatios.push_back(team.runs[r].cpu / one.runs[r].cpu);
  }
  const double pairWall = Median(wallRatios), pairCpu = Median(cpuRatios);
  std::printf("| %-6s | default / 1: wall %.2f (%s), CPU %.2f (%s); run by run: wall %.2f (%s), CPU %.2f (%s) |\n",
              condition, wall / oneWall, wall <= oneWall ? "met" : "NOT met", cpu / oneCpu,
              cpu <= 2 * oneCpu ? "met" : "NOT met", pairWall, pairWall <= 1 ? "met" : "NOT met", pairCpu,
              pairCpu <= 2 ? "met" : "NOT met");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5, seconds = 600, workers = 0, method = 3;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--hog" && i + 1 < argc) Hog(std::atoi(argv[i + 1]));
    if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--seconds" && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    else if (arg == "--workers" && i + 1 < argc) workers = std::max(0, std::atoi(argv[++i]));
    else if (arg == "--method" && i + 1 < argc && (std::atoi(argv[i + 1]) == 3 || std::atoi(argv[i + 1]) == 6))
      method = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--runs N] [--seconds S] [--only idle|hog|mask|full] [--workers N] [--method 3|6]\n",
                   argv[0]);
      return 2;
    }
  }
  if (const char* forced = std::getenv("RZ_ANALYSIS_WORKERS"); forced && std::atoi(forced) > 0) {
    std::fprintf(stderr, "RZ_ANALYSIS_WORKERS is set: the default would be forced; unset it\n");
    return 2;
  }
  const std::string file = WriteMusic(seconds);
  const int cpus = AffinityCpus();
  std::printf("%d s of audio, the whole road, method %d; %d CPUs in the mask, %d available (quota included); %d runs each\n",
              seconds, method, cpus, AvailableCpus(), runs);
  if (method == pmNetwork)
    std::printf("team: workers working at the start (of the most, %d) / fewest working at once / working at the end, per run\n\n",
                NetworkWorkers(1 << 20));
  else
    std::printf("team: workers at the start / fewest working at once / working at the end, per run\n\n");
  std::printf("| where  | workers  | wall s | best   | CPU s  | best   | team |\n");
  std::printf("|--------|----------|--------|--------|--------|--------|------|\n");
  Road(file, 1, method);  // the file in the page cache, the tables (or the model) loaded
  Road(file, workers, method);
  auto measure = [&](const char* condition) {
    TSeries one, team;
    for (int r = 0; r < runs; ++r) {
      one.runs.push_back(Road(file, 1, method));
      team.runs.push_back(Road(file, workers, method));
      if (one.runs.back().notes != team.runs.back().notes) {
        std::fprintf(stderr, "the default gave %zu notes, one worker %zu\n", team.runs.back().notes,
                     one.runs.back().notes);
        std::exit(1);
      }
    }
    Report(condition, one, team);
  };
  if (only.empty() || only == "idle") measure("idle");
  if (only.empty() || only == "hog") {
    const pid_t hog = StartHog(std::max(cpus / 2, 1));
    measure("hog");
    StopHog(hog);
  }
  if (only.empty() || only == "mask") {
    cpu_set_t saved;
    if (KeepHalfTheCpus(saved)) {
      measure("mask");
      sched_setaffinity(0, sizeof saved, &saved);
    }
  }
  if (only.empty() || only == "full") {
    const pid_t hog = StartHog(cpus);
    measure("full");
    StopHog(hog);
  }
  std::remove(file.c_str());
  return 0;
}
