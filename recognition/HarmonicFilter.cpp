#include "recognition/HarmonicFilter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHarmonics[3] = {12, 19, 24};
// The offsets of the overlapping fundamentals, in the order each band sums them.
constexpr int kOffsets = 10;
constexpr int kOffset[kOffsets] = {-24, -19, -12, -7, -5, 5, 7, 12, 19, 24};
constexpr int kPad = 24;   // levels of 0 on either side of the bands
constexpr int kGroup = 4;  // bands swept at once: fewer than the nearest offset, 5

typedef float v4f __attribute__((vector_size(16)));

}  // namespace

THarmonicFilter::THarmonicFilter(int bands) : bands_(bands), bound_(bands, 0.0f) {
  SetWeights(1000, 750, 500, 250);
}

void THarmonicFilter::SetWeights(int w0, int w12, int w19, int w24) {
  const float base = static_cast<float>(std::max(w0, 1));
  const int raw[3] = {w12, w19, w24};
  float q[3];  // template weights of the harmonics: (w_h / w0)^2
  for (int k = 0; k < 3; ++k) {
    const float ratio = static_cast<float>(std::max(raw[k], 0)) / base;
    keep_[k] = 1.0f - ratio;
    q[k] = ratio * ratio;
  }
  const float q12 = q[0], q19 = q[1], q24 = q[2];
  const float q19q24 = q19 * q24;
  const float q12q19 = q12 * q19;
  const float q12Pair = q12 * (1.0f + q24);  // the two ways two templates 12 apart overlap
  const float den3 = 1.0f + q12 * q12 + q19 * q19 + q24 * q24;
  const float den2 = 1.0f + q12 * q12 + q19 * q19;
  const float den1 = 1.0f + q12 * q12;

  targetStart_.assign(1, 0);
  targetBand_.clear();
  targetCoefficient_.clear();
  neighbourStart_.assign(1, 0);
  neighbourBand_.clear();
  neighbourCoefficient_.clear();
  const int n = bands_;
  for (int l = 0; l < n; ++l) {
    // Harmonics of band l that lie inside the bank.
    const bool has12 = l + 12 < n, has19 = l + 19 < n, has24 = l + 24 < n;
    const float den = has24 ? den3 : has19 ? den2 : has12 ? den1 : 1.0f;
    auto target = [&](int offset, float weight) {
      targetBand_.push_back(l + offset);
      targetCoefficient_.push_back(weight / den);
    };
    target(0, 1.0f);
    if (has12) target(12, q12);
    if (has19) target(19, q19);
    if (has24) target(24, q24);
    targetStart_.push_back(static_cast<int>(targetBand_.size()));

    // Band f overlaps band l where a partial of one falls on a partial of the other: l + h = f + h'.
    // Both partials lie at l + h, so both are present exactly when l + h < n.
    auto neighbour = [&](int offset, float weight) {
      const int f = l + offset;
      if (f < 0 || f >= n) return;
      neighbourBand_.push_back(f);
      neighbourCoefficient_.push_back(weight / den);
    };
    if (l - 24 >= 0) neighbour(-24, q24);                        // (0, 24)
    if (l - 19 >= 0) neighbour(-19, q19);                        // (0, 19)
    neighbour(-12, has12 ? q12Pair : q12);                       // (0, 12) and (12, 24)
    if (has12) neighbour(-7, q12q19);                            // (12, 19)
    if (has19) neighbour(-5, q19q24);                            // (19, 24)
    if (has24) neighbour(5, q19q24);                             // (24, 19)
    if (has19) neighbour(7, q12q19);                             // (19, 12)
    if (has12) neighbour(12, has24 ? q12Pair : q12);             // (12, 0) and (24, 12)
    if (has19) neighbour(19, q19);                               // (19, 0)
    if (has24) neighbour(24, q24);                               // (24, 0)
    neighbourStart_.push_back(static_cast<int>(neighbourBand_.size()));
  }
  // The same neighbours by offset, for the sweeps: every band has all ten, 0 where absent.
  stride_ = (n + kGroup - 1) / kGroup * kGroup;
  overlapCoefficient_.assign(static_cast<size_t>(kOffsets * stride_), 0.0f);
  for (int l = 0; l < n; ++l)
    for (int t = neighbourStart_[l]; t < neighbourStart_[l + 1]; ++t) {
      const int o = static_cast<int>(std::find(kOffset, kOffset + kOffsets, neighbourBand_[t] - l) - kOffset);
      overlapCoefficient_[static_cast<size_t>(o * stride_ + l)] = neighbourCoefficient_[t];
    }
  padded_.assign(static_cast<size_t>(kBatch * (stride_ + 2 * kPad)), 0.0f);
  paddedTarget_.assign(static_cast<size_t>(kBatch * stride_), 0.0f);
  paddedBound_.assign(static_cast<size_t>(kBatch * stride_), 0.0f);
}

void THarmonicFilter::Run(const float* power, const float* amplitude, float* levels) {
  Run(1, &power, &amplitude, &levels);
}

void THarmonicFilter::Run(int frames, const float* const* power, const float* const* amplitude,
                          float* const* levels) {
  const int n = bands_;
  const size_t line = static_cast<size_t>(stride_ + 2 * kPad);
  for (int f = 0; f < frames; ++f) {
    // The bounds straight into the padded row of bounds and the first sweep's levels.
    float* bound = paddedBound_.data() + f * stride_;
    float* target = paddedTarget_.data() + f * stride_;
    Bounds(power[f], amplitude[f], bound);
    for (int l = 0; l < n; ++l) {
      float y = 0.0f;
      for (int t = targetStart_[l]; t < targetStart_[l + 1]; ++t) y += targetCoefficient_[t] * bound[targetBand_[t]];
      target[l] = y;
    }
    std::copy(bound, bound + n, padded_.data() + f * line + kPad);
  }
  std::copy(paddedBound_.data() + (frames - 1) * stride_, paddedBound_.data() + (frames - 1) * stride_ + n,
            bound_.begin());
  switch (frames) {
    case 1: Sweeps<1>(); break;
    case 2: Sweeps<2>(); break;
    case 3: Sweeps<3>(); break;
    default: Sweeps<4>(); break;
  }
  for (int f = 0; f < frames; ++f) {
    const float* level = padded_.data() + f * line + kPad;
    std::copy(level, level + n, levels[f]);
  }
}

void THarmonicFilter::Bounds(const float* power, const float* amplitude, float* bound) const {
  const int n = bands_;
  for (int l = 0; l < n; ++l) {
    if (l + kHarmonics[0] >= n) {
      bound[l] = power[l];
      continue;
    }
    float cap = amplitude[l];
    for (int k = 0; k < 3 && l + kHarmonics[k] < n; ++k) {
      const float allowed = keep_[k] * amplitude[l] + amplitude[l + kHarmonics[k]];
      if (allowed < 0.0f) {
        cap = 0.0f;
        break;
      }
      cap = std::min(cap, allowed);
    }
    bound[l] = cap * cap;
  }
}

// The sweeps four bands at a time: a band reads the levels of this sweep at least 5 bands below it and
// those of the last sweep above, so four neighbouring bands are independent. Every band sums all ten
// offsets in the list's order, an absent neighbour as 0 times a level of 0: adding +0 to a sum of
// non-negative terms changes no bit, so each level is the one the band's own list gives. The bands of a
// sweep wait on the four below them, so one frame's sweeps are a chain of dependent sums; the frames of a
// batch, independent, run side by side and keep the processor busy while each waits.
template <int Frames>
void THarmonicFilter::Sweeps() {
  const size_t line = static_cast<size_t>(stride_ + 2 * kPad);
  float* level[Frames];
  for (int f = 0; f < Frames; ++f) level[f] = padded_.data() + f * line + kPad;
  const int groups = (bands_ + kGroup - 1) / kGroup;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (int g = 0; g < groups; ++g) {
      const int l = g * kGroup;
      v4f overlap[Frames] = {};
      for (int o = 0; o < kOffsets; ++o) {
        v4f c;
        std::memcpy(&c, overlapCoefficient_.data() + o * stride_ + l, sizeof c);
#pragma GCC unroll 4
        for (int f = 0; f < Frames; ++f) {
          v4f x;
          std::memcpy(&x, level[f] + l + kOffset[o], sizeof x);
          overlap[f] += c * x;
        }
      }
#pragma GCC unroll 4
      for (int f = 0; f < Frames; ++f) {
        v4f t, b;
        std::memcpy(&t, paddedTarget_.data() + f * stride_ + l, sizeof t);
        std::memcpy(&b, paddedBound_.data() + f * stride_ + l, sizeof b);
        const v4f v = t - overlap[f];
        const v4f zero = {};
        // std::clamp(v, 0, b): below 0 gives 0, above b gives b.
        const v4f clamped = v < zero ? zero : (b < v ? b : v);
        std::memcpy(level[f] + l, &clamped, sizeof clamped);
      }
    }
  }
}
