/*
 * Counts the CPUs the process may use: the affinity mask from sched_getaffinity, capped by the
 * smallest CPU quota among its control groups. The quota comes from reading /proc/self/cgroup and
 * walking each listed group's folder up to its hierarchy's mount. Parsing is strict: a number must
 * fill its trimmed field, and any unreadable text gives 0, meaning no quota.
 */
#include "recognition/AvailableCpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // The end index cannot be npos once a first non-space exists; " 12 \n" gives "12".
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A whole decimal number taking all of the text; false otherwise.
bool ParseLong(std::string_view text, long& value) {
  text = Trimmed(text);
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // Requiring ptr == end rejects trailing text, so "max" or "100x" fail.
  return result.ec == std::errc() && result.ptr == end;
}

double Ratio(long quota, long period) {
  // A non-positive part means no quota, as with the v1 quota -1.
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<double>(quota) / static_cast<double>(period);
}

// The file's text, or nothing when it cannot be read.
bool ReadText(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// The quota set in one group's folder, 0 for none.
double FolderQuota(const std::filesystem::path& folder, bool v2) {
  std::string a, b;
  // v2 keeps "quota period" in one file; v1 needs both files readable.
  if (v2) return ReadText(folder / "cpu.max", a) ? CpuMaxQuota(a) : 0;
  if (!ReadText(folder / "cpu.cfs_quota_us", a) || !ReadText(folder / "cpu.cfs_period_us", b)) return 0;
  return CfsQuota(a, b);
}

// The smallest quota from the group's folder up to the mount's root.
double QuotaUpFrom(const std::filesystem::path& mount, std::string_view group, bool v2) {
  std::error_code error;
  if (!std::filesystem::is_directory(mount, error)) return 0;
  std::filesystem::path relative(std::string(Trimmed(group)));
  // The group path from /proc is absolute; made relative so that appending it to the mount does
  // not replace the mount.
  relative = relative.relative_path();
  std::filesystem::path folder = mount / relative;
  // A missing group folder is read at the mount's root instead.
  if (relative.empty() || !std::filesystem::is_directory(folder, error)) folder = mount;
  double smallest = 0;
  for (;;) {
    const double quota = FolderQuota(folder, v2);
    if (quota > 0 && (smallest == 0 || quota < smallest)) smallest = quota;
    // The walk stops after reading the mount itself, or at a folder with no distinct parent.
    if (folder == mount || !folder.has_parent_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  return smallest;
}

}  // namespace

double CpuMaxQuota(std::string_view text) {
  text = Trimmed(text);
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return 0;
  long quota = 0, period = 0;
  if (!ParseLong(text.substr(0, space), quota) || !ParseLong(text.substr(space + 1), period)) return 0;
  return Ratio(quota, period);  // "max" fails to parse: no quota
}

double CfsQuota(std::string_view quota, std::string_view period) {
  long q = 0, p = 0;
  if (!ParseLong(quota, q) || !ParseLong(period, p)) return 0;
  return Ratio(q, p);
}

double CgroupCpuQuota(std::string_view selfCgroup, const std::string& mounts) {
  const std::filesystem::path root(mounts);
  double smallest = 0;
  auto take = [&](double quota) {
    if (quota > 0 && (smallest == 0 || quota < smallest)) smallest = quota;
  };
  while (!selfCgroup.empty()) {
    const auto eol = selfCgroup.find('\n');
    const std::string_view line = selfCgroup.substr(0, eol);
    // A last line without a newline is taken whole.
    selfCgroup = eol == std::string_view::npos ? std::string_view() : selfCgroup.substr(eol + 1);
    // "id:controllers:path"; the v2 hierarchy has id 0 and no controllers.
    const auto first = line.find(':');
    const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view group = line.substr(second + 1);
    if (line.substr(0, first) == "0" && controllers.empty()) {
      // The v2 hierarchy, mounted at the root (its controllers listed there) or beside v1 in "unified".
      std::error_code error;
      // cgroup.controllers at the root marks a v2 mount there; otherwise v2 is looked for in
      // "unified".
      const bool atRoot = std::filesystem::exists(root / "cgroup.controllers", error);
      take(QuotaUpFrom(atRoot ? root : root / "unified", group, true));
      continue;
    }
    bool cpu = false;
    // Only an exact "cpu" entry counts, so "cpu,cpuacct" qualifies but "cpuacct" alone does not.
    for (std::string_view rest = controllers; !rest.empty();) {
      const auto comma = rest.find(',');
      if (rest.substr(0, comma) == "cpu") cpu = true;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (!cpu) continue;
    std::error_code error;
    // The folder is named after the whole controller list, such as "cpu,cpuacct", else "cpu".
    const std::filesystem::path named = root / std::string(controllers);
    take(QuotaUpFrom(std::filesystem::is_directory(named, error) ? named : root / "cpu", group, false));
  }
  return smallest;
}

int RunnableOtherTasks(std::string_view loadavg) {
  // The fourth field, "running/total".
  std::string_view rest = Trimmed(loadavg);
  for (int field = 0; field < 3; ++field) {
    const auto space = rest.find(' ');
    if (space == std::string_view::npos) return 0;
    rest = rest.substr(space + 1);
  }
  const auto slash = rest.find('/');
  long running = 0;
  if (slash == std::string_view::npos || !ParseLong(rest.substr(0, slash), running)) return 0;
  // The running count includes the reader, so one is subtracted: "3/512" gives 2, never below 0.
  return static_cast<int>(std::max(running - 1, 0L));
}

int RunnableOtherTasks() {
  std::string text;
  return ReadText("/proc/loadavg", text) ? RunnableOtherTasks(text) : 0;
}

int CpusWithin(int affinityCpus, double quota) {
  int cpus = std::max(affinityCpus, 1);
  // The tolerance keeps a quota computed a hair under a whole number from losing a CPU; quota 2.5
  // with 8 affinity CPUs gives 2, quota 0.5 gives 1.
  if (quota > 0) cpus = std::min(cpus, std::max(1, static_cast<int>(std::floor(quota + 1e-9))));
  return cpus;
}

int AffinityCpus() {
  // Masks of up to 4096 CPUs; a larger machine reports the error and falls back.
  constexpr int kMostCpus = 4096;
  cpu_set_t* set = CPU_ALLOC(kMostCpus);
  int count = 0;
  if (set) {
    const size_t size = CPU_ALLOC_SIZE(kMostCpus);
    CPU_ZERO_S(size, set);
    // If the set cannot be allocated or the call fails, count stays 0 and hardware_concurrency is
    // used; its 0 becomes 1.
    if (sched_getaffinity(0, size, set) == 0) count = CPU_COUNT_S(size, set);
    CPU_FREE(set);
  }
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(count, 1);
}

int AvailableCpus() {
  std::string self;
  // An unreadable cgroup file leaves the affinity count alone.
  const double quota = ReadText("/proc/self/cgroup", self) ? CgroupCpuQuota(self, "/sys/fs/cgroup") : 0;
  return CpusWithin(AffinityCpus(), quota);
}
