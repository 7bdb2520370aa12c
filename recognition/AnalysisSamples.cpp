#include "recognition/AnalysisSamples.h"

#include <algorithm>
#include <cstdint>

void TMemorySamples::ReadInto(int* out, int first, int count) {
  if (count <= 0) return;
  const int64_t length = static_cast<int64_t>(samples_.size());
  for (int k = 0; k < count; ++k) {
    const int64_t index = static_cast<int64_t>(first) + k;
    out[k] = index >= 0 && index < length ? samples_[static_cast<size_t>(index)] : 0;
  }
}
