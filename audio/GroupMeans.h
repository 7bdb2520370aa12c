// The averaging shared by the average readers (N consecutive long samples into one mono sample) and the
// integer-decimation filters (g consecutive frames into one, per channel): both sum groups from their
// read-ahead buffer and divide each sum the same way. A group of 2, 4 or 8 sums within 32 bits and divides
// by an arithmetic shift (rounding toward minus infinity); a group of 3 divides its 32-bit sum with signed
// division; any other size sums in 64 bits, so that no group size can overflow, and divides truncating
// toward zero.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "audio/SampleStream.h"

template <int Shift>
struct TShiftedMean {
  LongSample operator()(int64_t sum) const { return LongSample(int32_t(sum) >> Shift); }
};

struct TMeanOf3 {
  LongSample operator()(int64_t sum) const { return LongSample(int32_t(sum) / 3); }
};

struct TMeanOfN {
  int64_t n;
  LongSample operator()(int64_t sum) const { return LongSample(sum / n); }
};

// Reads up to count groups of n frames of the given width from the buffer and writes one frame for each,
// every channel the mean of its n samples; sums has room for one sum per channel. The frames of an
// incomplete last group are consumed without an output. Returns the frames written.
template <class Source, class Mean>
uint32_t ReadGroupMeans(RefillBuffer<Source>& buffer, uint32_t n, uint32_t channels, int64_t* sums,
                        LongSample* destination, uint32_t count, Mean mean) {
  buffer.Request(uint64_t(count) * n);
  for (uint32_t i = 0; i < count; ++i) {
    std::fill(sums, sums + channels, 0);
    for (uint32_t taken = 0; taken < n;) {
      if (!buffer.Fill()) return i;
      const uint32_t k = std::min(buffer.Available(), n - taken);
      const LongSample* p = buffer.Take(k);
      if (channels == 1) {
        int64_t sum = sums[0];
        for (uint32_t j = 0; j < k; ++j) sum += p[j];
        sums[0] = sum;
      } else {
        for (uint32_t j = 0; j < k; ++j, p += channels)
          for (uint32_t ch = 0; ch < channels; ++ch) sums[ch] += p[ch];
      }
      taken += k;
    }
    LongSample* out = destination + size_t(i) * channels;
    for (uint32_t ch = 0; ch < channels; ++ch) out[ch] = mean(sums[ch]);
  }
  return count;
}

// The stage of a group size: Two, Three, Four or Eight for those sizes, Any (which takes the size) for
// every other.
template <class Two, class Three, class Four, class Eight, class Any, class Source>
std::unique_ptr<ISampleStream> MakeGroupMeanStage(std::unique_ptr<Source> source, uint32_t n) {
  switch (n) {
    case 2: return std::make_unique<Two>(std::move(source));
    case 3: return std::make_unique<Three>(std::move(source));
    case 4: return std::make_unique<Four>(std::move(source));
    case 8: return std::make_unique<Eight>(std::move(source));
    default: return std::make_unique<Any>(std::move(source), n);
  }
}
