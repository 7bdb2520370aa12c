/*
 * Builds, once per size, the bit-reversal order and the twiddle and split factors; Power then
 * reuses them with the member arrays re_ and im_ as scratch. It packs the real frame as half as
 * many complex samples, transforms them in place with radix-2 butterflies, and splits the result
 * into the real frame's power bins.
 */
#include "recognition/beat/BeatFft.h"

#include <cmath>
#include <numbers>

BeatFft::BeatFft(size_t size) : size_(size), half_(size / 2), reversed_(half_), re_(half_), im_(half_) {
  // bits is log2 of half_: size 16 gives half_ 8 and bits 3.
  size_t bits = 0;
  while ((size_t{1} << bits) < half_) ++bits;
  for (size_t i = 0; i < half_; ++i) {
    size_t r = 0;
    for (size_t b = 0; b < bits; ++b)
      if (i & (size_t{1} << b)) r |= size_t{1} << (bits - 1 - b);
    // With 3 bits, i = 1 (001) maps to 4 (100).
    reversed_[i] = r;
  }
  // Factors are stored pass after pass: for half_ 8, lengths 2, 4 and 8 give 1 + 2 + 4 = 7.
  for (size_t length = 2; length <= half_; length *= 2) {
    for (size_t j = 0; j < length / 2; ++j) {
      const double angle = -2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(length);
      twiddleRe_.push_back(static_cast<float>(std::cos(angle)));
      twiddleIm_.push_back(static_cast<float>(std::sin(angle)));
    }
  }
  for (size_t k = 0; k <= half_; ++k) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size_);
    splitRe_.push_back(static_cast<float>(std::cos(angle)));
    splitIm_.push_back(static_cast<float>(std::sin(angle)));
  }
}

void BeatFft::Power(const float* frame, float* power) {
  float* re = re_.data();
  float* im = im_.data();
  for (size_t i = 0; i < half_; ++i) {
    // Scattering into bit-reversed order lets the butterflies work in place and leave the result
    // in natural order.
    re[reversed_[i]] = frame[2 * i];
    im[reversed_[i]] = frame[2 * i + 1];
  }
  size_t factors = 0;
  for (size_t length = 2; length <= half_; length *= 2) {
    const size_t h = length / 2;
    const float* wr = twiddleRe_.data() + factors;
    const float* wi = twiddleIm_.data() + factors;
    for (size_t start = 0; start < half_; start += length) {
      float* ar = re + start;
      float* ai = im + start;
      float* br = re + start + h;
      float* bi = im + start + h;
      for (size_t j = 0; j < h; ++j) {
        const float tr = br[j] * wr[j] - bi[j] * wi[j];
        const float ti = br[j] * wi[j] + bi[j] * wr[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
      }
    }
    // Steps past this pass's factors, in the order the constructor pushed them.
    factors += h;
  }
  // X[k] = E[k] + e^(-2 pi i k / n) O[k], E = (Z[k] + conj(Z[h-k])) / 2, O = -i (Z[k] - conj(Z[h-k])) / 2.
  for (size_t k = 0; k <= half_; ++k) {
    // Z repeats every half_ samples, so bin half_ reads Z[0].
    const size_t a = k == half_ ? 0 : k;
    const size_t b = k == 0 ? 0 : half_ - k;
    const float zr = re[a], zi = im[a], mr = re[b], mi = -im[b];
    const float er = 0.5f * (zr + mr), ei = 0.5f * (zi + mi);
    const float orr = 0.5f * (zi - mi), oi = -0.5f * (zr - mr);
    const float xr = er + splitRe_[k] * orr - splitIm_[k] * oi;
    const float xi = ei + splitRe_[k] * oi + splitIm_[k] * orr;
    power[k] = xr * xr + xi * xi;
  }
}
