// The sample rates people record sound at, from telephone-grade speech sensors to the fastest studio
// converters. A file whose rate lies outside them holds a forged or damaged header: at 1 Hz a few bytes of
// constant frames resample to hours of the analysis rate, and at billions of hertz no output header holds the
// rate. Every reading road refuses such a file as damaged.
#pragma once

#include <cstdint>

inline constexpr uint32_t kLowestRecordedRate = 1000;
inline constexpr uint32_t kHighestRecordedRate = 768000;

inline constexpr bool IsRecordedRate(uint64_t rate) {
  return rate >= kLowestRecordedRate && rate <= kHighestRecordedRate;
}
