#include "recognition/Corr1Resampler.h"

#include <algorithm>
#include <cstring>

#include "recognition/VectorClones.h"

namespace {

constexpr int kLanes = 8;

typedef int32_t v8i __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));

int Padded(int capacity) { return (capacity + kLanes - 1) / kLanes * kLanes + kLanes; }

// For each mask of eight lanes, the lanes that are set, in order (the rest 0), and how many.
struct TPackTable {
  v8i lanes[256];
  int count[256];
  TPackTable() {
    for (int m = 0; m < 256; ++m) {
      lanes[m] = v8i{};
      count[m] = 0;
      for (int l = 0; l < kLanes; ++l)
        if (m >> l & 1) lanes[m][count[m]++] = l;
    }
  }
};
const TPackTable kPack;

// The lanes of v in the order the lanes of index name. GCC has a builtin for a permutation chosen at run
// time; with other compilers the lanes are picked one by one. (Vectors pass by reference: by value their
// calling convention would depend on the target.)
[[gnu::always_inline]] inline void Permute(v8u& out, const v8u& v, const v8i& index) {
#if defined(__GNUC__) && !defined(__clang__)
  out = __builtin_shuffle(v, (v8u)index);
#else
  for (int l = 0; l < kLanes; ++l) out[l] = v[index[l] & (kLanes - 1)];
#endif
}

// The span ends of a block, in order, to spans[0..): for every sample i that ends a span, A there. The
// phase before sample i is (phase + i kCorr1Unit) mod ratio; lane l of a vector runs l samples ahead. The
// ends of eight samples are packed to the front of a vector and stored whole (spans has room for eight
// past the last end). Returns how many.
RZ_VECTOR_CLONES
int SpanEnds(const int32_t* samples, const uint32_t* before, int n, int32_t ratio, int32_t phase, uint32_t* spans) {
  v8i p;
  for (int l = 0; l < kLanes; ++l) {
    p[l] = phase;
    phase += kCorr1Unit;
    if (phase >= ratio) phase -= ratio;
  }
  const int32_t step = static_cast<int32_t>((int64_t{kLanes} * kCorr1Unit) % ratio);
  const v8i r = v8i{} + ratio;
  const v8i bit = {1, 2, 4, 8, 16, 32, 64, 128};
  int made = 0;
  for (int i = 0; i < n; i += kLanes) {
    v8i a;
    v8u b;
    std::memcpy(&a, samples + i, sizeof a);
    std::memcpy(&b, before + i, sizeof b);
    const v8i end = p + kCorr1Unit >= r;
    const v8u at = b + (v8u)a * (v8u)(r - p);
    // The mask of the ends: one bit per lane, summed across the lanes.
    v8i m = end & bit;
    m += __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    m += __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5);
    m += __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6);
    int mask = m[0];
    if (n - i < kLanes) mask &= (1 << (n - i)) - 1;  // lanes past the block
    v8u packed;
    Permute(packed, at, kPack.lanes[mask]);
    std::memcpy(spans + made, &packed, sizeof packed);
    made += kPack.count[mask];
    p += step;
    p -= (p >= r) & r;
  }
  return made;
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
      spans_(static_cast<size_t>(Padded(capacity)) + 1) {}

void TCorr1Resampler::Clear() {
  phase_ = 0;
  start_ = 0;
}

int TCorr1Resampler::Run(const TCorr1Block& block, int32_t* out) {
  const int n = block.Count();
  // The ends in order, after the start of the open span.
  uint32_t* spans = spans_.data();
  spans[0] = start_;
  const int made = SpanEnds(block.Samples(), block.Before(), n, ratio_, phase_, spans + 1);
  Quotients(spans, made, ratio_, out);
  start_ = spans[made];
  phase_ = static_cast<int32_t>((phase_ + int64_t{n} * kCorr1Unit) % ratio_);
  return made;
}
