// The CPU time the benchmarks measure by, from the kernel's account.
#pragma once

#include <sys/resource.h>

// CPU seconds, user and system, of every thread of this process (RUSAGE_SELF), or of its children that have
// ended and been waited for (RUSAGE_CHILDREN).
inline double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}
