// How many processors this process may keep busy at once: the CPUs its affinity mask lets it run on, and
// no more than the CPU quota of its control groups (a container's "--cpus", a service's CPUQuota), which
// lets the process's threads together run for `quota` microseconds of every `period`.
#pragma once

#include <string>
#include <string_view>

// The CPUs of the calling thread's affinity mask within the quota of the process's control groups; at least 1.
int AvailableCpus();

// The tasks of the whole system that are running or waiting to run, the caller's thread left out, as
// /proc/loadavg tells them at this moment; 0 when it cannot be read.
int RunnableOtherTasks();

// The parts, apart so that tests can feed them.

// The runnable tasks but the caller's thread from a /proc/loadavg text ("0.50 0.40 0.30 3/512 1234": 3
// running, this one included); 0 for a text it cannot read.
int RunnableOtherTasks(std::string_view loadavg);

// The CPUs of the calling thread's affinity mask (the machine's hardware threads if it cannot be read).
int AffinityCpus();
// A cgroup v2 "cpu.max" text ("max 100000", "150000 100000") in CPUs; 0 for no quota or a text it cannot read.
double CpuMaxQuota(std::string_view text);
// The cgroup v1 pair "cpu.cfs_quota_us" / "cpu.cfs_period_us" in CPUs; 0 for no quota (-1) or texts it cannot
// read.
double CfsQuota(std::string_view quota, std::string_view period);
// The smallest quota in CPUs of the control groups the process is in and of their ancestors (a limit set on
// a parent holds for its children); 0 for none. `selfCgroup` is /proc/self/cgroup's text, `mounts` the folder
// where the hierarchies are mounted: the v2 one there or in its "unified" folder, the v1 cpu controller in
// its "cpu" or "cpu,cpuacct" folder. A group whose folder is missing (a container shows its own group at the
// mount's root) is read at the mount's root.
double CgroupCpuQuota(std::string_view selfCgroup, const std::string& mounts);
// The CPUs a process may keep busy given its affinity CPUs and a quota in CPUs (0: none): a quota of 2.5
// keeps two busy and leaves the half of one that a third thread would spend waiting to be throttled.
int CpusWithin(int affinityCpus, double quota);
