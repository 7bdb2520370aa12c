/*
 * Serves samples held in memory. Any part of a request before sample 0 or past the end reads as
 * zeros.
 */
#include "recognition/AnalysisSamples.h"

#include <algorithm>
#include <cstdint>

void TMemorySamples::ReadInto(int* out, int first, int count) {
  if (count <= 0) return;
  const int64_t length = static_cast<int64_t>(samples_.size());
  const int64_t begin = std::clamp<int64_t>(first, 0, length);
  const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(first) + count, 0, length);
  int* cursor = out;
  // For example, with 5 samples held, first -3 and count 10 give 3 leading zeros, samples 0..4,
  // then 2 trailing zeros.
  const int64_t before = std::max<int64_t>(0, std::min<int64_t>(count, begin - first));
  std::fill(cursor, cursor + before, 0);
  cursor += before;
  if (end > begin) {
    std::copy(samples_.begin() + begin, samples_.begin() + end, cursor);
    cursor += end - begin;
  }
  std::fill(cursor, out + count, 0);
}
