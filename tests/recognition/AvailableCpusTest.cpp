// The processors an analysis may keep busy: the affinity mask and the control groups' CPU quota, read from
// fake cgroup trees and from masks this test sets on its own thread.
#include "recognition/AnalysisWorkers.h"
#include "recognition/AvailableCpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// CpuMaxQuota reads a cgroup v2 cpu.max line as quota divided by period. For example, 150000 over
// 100000 gives 1.5. Zero stands for no limit and for every malformed text: "max", a missing,
// negative or non-numeric field, or a zero period. Surrounding blanks are allowed.
TEST(AvailableCpus, QuotaTexts) {
  const struct {
    const char* text;
    double cpus;
  } cpuMax[] = {{"max 100000\n", 0},    {"150000 100000\n", 1.5}, {"200000 50000", 4}, {"", 0},
                {"50000", 0},           {"-1 100000", 0},         {"12x 100000", 0},   {"100000 0", 0},
                {"  300000 100000  ", 3}};
  for (const auto& c : cpuMax) EXPECT_DOUBLE_EQ(CpuMaxQuota(c.text), c.cpus) << c.text;
  // The v1 pair comes from two files. A quota of -1 or an unreadable field gives 0, and trailing
  // newlines are accepted.
  const struct {
    const char* quota;
    const char* period;
    double cpus;
  } cfs[] = {{"-1\n", "100000\n", 0}, {"250000\n", "100000\n", 2.5}, {"50000", "100000", 0.5}, {"x", "100000", 0},
             {"100000", "", 0}};
  for (const auto& c : cfs) EXPECT_DOUBLE_EQ(CfsQuota(c.quota, c.period), c.cpus) << c.quota << " / " << c.period;
}

// The fourth loadavg field counts runnable tasks, and this process is one of them. So "3/512"
// leaves 2 others, while 1 or 0 leaves 0 rather than -1.
TEST(AvailableCpus, RunnableTasksOfLoadavg) {
  const struct {
    const char* text;
    int others;
  } cases[] = {{"0.50 0.40 0.30 3/512 1234\n", 2}, {"11.57 6.15 2.50 11/225 13421", 10}, {"0.00 0.00 0.00 1/90 7", 0},
               {"0.00 0.00 0.00 0/90 7", 0},     {"1 2 3", 0},                        {"1 2 3 x/9 1", 0},
               {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(RunnableOtherTasks(c.text), c.others) << c.text;
  // Without text it reads the running system, whose count is only known to be non-negative.
  EXPECT_GE(RunnableOtherTasks(), 0);
}

// A quota of 0 leaves the affinity count. Otherwise the quota's whole CPUs are used, at least 1
// and at most the affinity count: 2.5 of 8 gives 2, and 6 of 4 gives 4. A quota a hair under 2
// still counts as 2.
TEST(AvailableCpus, AQuotaKeepsWholeCpusBusy) {
  const struct {
    int affinity;
    double quota;
    int cpus;
  } cases[] = {{8, 0, 8}, {8, 2.5, 2}, {8, 2, 2}, {8, 0.5, 1}, {4, 6, 4}, {0, 0, 1}, {8, 1.9999999999, 2}};
  for (const auto& c : cases) EXPECT_EQ(CpusWithin(c.affinity, c.quota), c.cpus) << c.affinity << " " << c.quota;
}

// A fake mount folder: files by path relative to it.
class FakeCgroups {
public:
  explicit FakeCgroups(std::map<std::string, std::string> files) {
    // The process id and a running count keep parallel test processes and successive fakes apart.
    // Removing first clears a folder left by an earlier crash.
    root_ = fs::temp_directory_path() / ("rz-cgroups-" + std::to_string(::getpid()) + "-" + std::to_string(++made_));
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const auto& [path, text] : files) {
      const fs::path file = root_ / path;
      // Nested paths such as "a/b/cpu.max" need their folders made first.
      fs::create_directories(file.parent_path());
      // The temporary stream closes at the end of the statement, so the file is complete before it
      // is read.
      std::ofstream(file) << text;
    }
  }
  ~FakeCgroups() { fs::remove_all(root_); }
  std::string Root() const { return root_.string(); }

private:
  static inline int made_ = 0;
  fs::path root_;
};

// The quota is the smallest along the group's path up to the mount. For example, with a at 0.5 and
// a/b at 2, "0::/a/b" gives 0.5. When the group's folder is absent, the root's file is used. In v1
// only a folder whose controller list includes cpu counts.
TEST(AvailableCpus, TheSmallestQuotaOfTheProcesssGroupsAndTheirParents) {
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    const char* self;
    double cpus;
  } cases[] = {
      {"v2, a limit on the group", {{"cgroup.controllers", "cpu"}, {"a/cpu.max", "max 100000"}, {"a/b/cpu.max", "200000 100000"}},
       "0::/a/b\n", 2},
      {"v2, a smaller limit on a parent",
       {{"cgroup.controllers", "cpu"}, {"a/cpu.max", "50000 100000"}, {"a/b/cpu.max", "200000 100000"}},
       "0::/a/b\n", 0.5},
      {"v2, no limit", {{"cgroup.controllers", "cpu"}, {"a/cpu.max", "max 100000"}}, "0::/a\n", 0},
      {"v2 in a container: its group at the root", {{"cgroup.controllers", "cpu"}, {"cpu.max", "300000 100000"}},
       "0::/\n", 3},
      {"v2, the group's folder not visible", {{"cgroup.controllers", "cpu"}, {"cpu.max", "150000 100000"}},
       "0::/docker/0123abc\n", 1.5},
      {"hybrid: v2 in unified", {{"unified/cgroup.controllers", "cpu"}, {"unified/s/cpu.max", "100000 100000"}},
       "1:cpu,cpuacct:/\n0::/s\n", 1},
      {"v1 cpu,cpuacct",
       {{"cpu,cpuacct/cpu.cfs_quota_us", "-1"}, {"cpu,cpuacct/cpu.cfs_period_us", "100000"},
        {"cpu,cpuacct/lim/cpu.cfs_quota_us", "150000\n"}, {"cpu,cpuacct/lim/cpu.cfs_period_us", "100000\n"},
        {"memory/lim/cpu.cfs_quota_us", "10000"}},
       "5:memory:/lim\n4:cpu,cpuacct:/lim\n0::/\n", 1.5},
      {"v1 cpu alone", {{"cpu/g/cpu.cfs_quota_us", "400000"}, {"cpu/g/cpu.cfs_period_us", "100000"}}, "3:cpu:/g\n", 4},
      {"v1, a smaller limit on a parent",
       {{"cpu/g/cpu.cfs_quota_us", "100000"}, {"cpu/g/cpu.cfs_period_us", "100000"},
        {"cpu/g/h/cpu.cfs_quota_us", "400000"}, {"cpu/g/h/cpu.cfs_period_us", "100000"}},
       "3:cpu:/g/h\n", 1},
      {"v1 cpuacct is not cpu", {{"cpuacct/g/cpu.cfs_quota_us", "100000"}, {"cpuacct/g/cpu.cfs_period_us", "100000"}},
       "2:cpuacct:/g\n", 0},
      {"nothing mounted", {}, "0::/a\n1:cpu:/a\n", 0},
      {"an unreadable self", {{"cpu.max", "100000 100000"}, {"cgroup.controllers", "cpu"}}, "garbage", 0},
  };
  for (const auto& c : cases) {
    // Each case's tree lives for one iteration only and is removed before the next case is built.
    const FakeCgroups fake(c.files);
    EXPECT_DOUBLE_EQ(CgroupCpuQuota(c.self, fake.Root()), c.cpus) << c.name;
  }
}

// The calling thread's mask; new threads of it inherit it.
class ThreadMask {
public:
  // A pid of 0 means the calling thread. Saving here lets the destructor restore the mask for
  // later tests.
  ThreadMask() { sched_getaffinity(0, sizeof saved_, &saved_); }
  ~ThreadMask() { sched_setaffinity(0, sizeof saved_, &saved_); }
  // The first `count` CPUs of the saved mask; false when it has fewer.
  bool KeepFirst(int count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int kept = 0;
    // The CPUs are walked in ascending number and the first `count` present are taken; for
    // instance, saved {0, 2, 3} with a count of 2 keeps {0, 2}.
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < count; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &set);
        ++kept;
      }
    return kept == count && sched_setaffinity(0, sizeof set, &set) == 0;
  }

private:
  cpu_set_t saved_;
};

TEST(AvailableCpus, TheAffinityMaskSetsTheDefaultWorkers) {
  const int all = AffinityCpus();
  ASSERT_GE(all, 1);
  // A positive RZ_ANALYSIS_WORKERS fixes the size, so the default-size checks below are skipped.
  const bool fromEnvironment = std::getenv("RZ_ANALYSIS_WORKERS") && std::atoi(std::getenv("RZ_ANALYSIS_WORKERS")) > 0;
  SetAnalysisWorkers(0);
  for (int keep : {1, 2}) {
    ThreadMask mask;
    // Machines with fewer CPUs, or a refused mask, skip that size.
    if (!mask.KeepFirst(keep)) continue;
    EXPECT_EQ(AffinityCpus(), keep);
    // A quota or other load can lower the usable CPUs below the mask, but never below 1.
    EXPECT_LE(AvailableCpus(), keep);
    EXPECT_GE(AvailableCpus(), 1);
    if (!fromEnvironment) {
      EXPECT_FALSE(AnalysisWorkersForced());
      EXPECT_EQ(AnalysisWorkers(), AvailableCpus());
    }
    // The explicit setting forces a size whatever the mask.
    SetAnalysisWorkers(5);
    EXPECT_TRUE(AnalysisWorkersForced());
    EXPECT_EQ(AnalysisWorkers(), 5);
    // Zero returns to the default before the next size and before the test ends.
    SetAnalysisWorkers(0);
  }
  // The mask's destructor has restored the saved set.
  EXPECT_EQ(AffinityCpus(), all);
}

}  // namespace
