#include "recognition/Corr1Resampler.h"

#include <algorithm>
#include <cstring>

#include "recognition/VectorClones.h"

namespace {

constexpr int kLanes = 8;

typedef int32_t v8i __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));

int Padded(int capacity) { return (capacity + kLanes - 1) / kLanes * kLanes + kLanes; }

// The boundaries of a block: for every sample i, A where it would end a span, and whether it does. The
// phase before sample i is (phase + i kCorr1Unit) mod ratio; lane l of a vector runs l samples ahead.
RZ_VECTOR_CLONES
void Boundaries(const int32_t* samples, const uint32_t* before, int n, int32_t ratio, int32_t phase,
                uint32_t* boundary, int32_t* ends) {
  v8i p;
  for (int l = 0; l < kLanes; ++l) {
    p[l] = phase;
    phase += kCorr1Unit;
    if (phase >= ratio) phase -= ratio;
  }
  const int32_t step = static_cast<int32_t>((int64_t{kLanes} * kCorr1Unit) % ratio);
  const v8i r = v8i{} + ratio;
  for (int i = 0; i < n; i += kLanes) {
    v8i a;
    v8u b;
    std::memcpy(&a, samples + i, sizeof a);
    std::memcpy(&b, before + i, sizeof b);
    const v8i end = p + kCorr1Unit >= r;
    const v8u at = b + (v8u)a * (v8u)(r - p);
    std::memcpy(boundary + i, &at, sizeof at);
    std::memcpy(ends + i, &end, sizeof end);
    p += step;
    p -= (p >= r) & r;
  }
}

// out[j] = (spans[j + 1] - spans[j]) / ratio for j < count, truncated toward zero. In double precision: the
// quotient of an n below 2^31 in magnitude by a ratio below 2^15 is within 2^-22 of the true one, and a true
// quotient that is not whole lies at least 1 / ratio (above 2^-15) from every whole number, so the
// truncation is exact; it vectorises where the multiplication by a 46-bit reciprocal does not.
RZ_VECTOR_CLONES
void Quotients(const uint32_t* spans, int count, int32_t ratio, int32_t* out) {
  const double d = ratio;
  for (int j = 0; j < count; ++j) {
    const auto n = static_cast<int32_t>(spans[j + 1] - spans[j]);
    out[j] = static_cast<int32_t>(static_cast<double>(n) / d);
  }
}

}  // namespace

TCorr1Block::TCorr1Block(int capacity)
    : capacity_(capacity),
      samples_(static_cast<size_t>(Padded(capacity)), 0), before_(static_cast<size_t>(Padded(capacity)), 0) {}

void TCorr1Block::Take(const int32_t* samples, int n) {
  count_ = n;
  uint32_t sum = sum_;
  for (int i = 0; i < n; ++i) {
    const int32_t x = samples[i];
    samples_[static_cast<size_t>(i)] = x;
    before_[static_cast<size_t>(i)] = sum * static_cast<uint32_t>(kCorr1Unit);
    sum += static_cast<uint32_t>(x);
  }
  sum_ = sum;
}

TCorr1Resampler::TCorr1Resampler(int32_t ratio, int capacity)
    : ratio_(ratio),
      boundary_(static_cast<size_t>(Padded(capacity))),
      ends_(static_cast<size_t>(Padded(capacity))),
      spans_(static_cast<size_t>(Padded(capacity)) + 1) {}

void TCorr1Resampler::Clear() {
  phase_ = 0;
  start_ = 0;
}

int TCorr1Resampler::Run(const TCorr1Block& block, int32_t* out) {
  const int n = block.Count();
  Boundaries(block.Samples(), block.Before(), n, ratio_, phase_, boundary_.data(), ends_.data());
  // The ends in order, after the start of the open span.
  uint32_t* spans = spans_.data();
  spans[0] = start_;
  int made = 0;
  for (int i = 0; i < n; ++i) {
    spans[made + 1] = boundary_[static_cast<size_t>(i)];
    made -= ends_[static_cast<size_t>(i)];
  }
  Quotients(spans, made, ratio_, out);
  start_ = spans[made];
  phase_ = static_cast<int32_t>((phase_ + int64_t{n} * kCorr1Unit) % ratio_);
  return made;
}
