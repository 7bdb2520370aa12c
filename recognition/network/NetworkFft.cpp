#include "recognition/network/NetworkFft.h"

#include <cmath>

namespace network_kernels {
namespace {

// exp(-2 pi i turn / size), the turn reduced first so that large products lose nothing.
void Root(long long turn, int size, float* out) {
  const double angle = -2.0 * std::acos(-1.0) * static_cast<double>(((turn % size) + size) % size) / size;
  out[0] = static_cast<float>(std::cos(angle));
  out[1] = static_cast<float>(std::sin(angle));
}

}  // namespace

void FftTwiddles(float* twiddles) {
  for (const TFftPass& pass : kFftPasses) {
    float* out = twiddles + pass.twiddles;
    for (int p = 0; p < pass.points / pass.radix; ++p)
      for (int k = 1; k < pass.radix; ++k, out += 2) Root(static_cast<long long>(p) * k, pass.points, out);
  }
  for (int k = 0; k < kFftBins; ++k) Root(k, kFftSize, twiddles + kFftUnpackTwiddles + 2 * k);
}

void Contour1Spectra(const float* weights, float* spectra) {
  const double pi = std::acos(-1.0);
  // The turns' cosines and sines, each computed as before but once: the load took 18 ms computing them
  // a million times.
  double cosines[kFftSize], sines[kFftSize];
  for (int turn = 0; turn < kFftSize; ++turn) {
    cosines[turn] = std::cos(-2.0 * pi * turn / kFftSize);
    sines[turn] = std::sin(-2.0 * pi * turn / kFftSize);
  }
  for (int bin = 0; bin < kFftBins; ++bin)
    for (int t = 0; t < 3; ++t)
      for (int i = 0; i < 8; ++i)
        for (int o = 0; o < 8; ++o) {
          // The correlation's tap df reaches bin f + df - 19: as a circular convolution's filter, it is
          // sample 19 - df (mod the size).
          double re = 0.0, im = 0.0;
          for (int df = 0; df < 39; ++df) {
            const double w = weights[((t * 39 + df) * 8 + i) * 8 + o];
            const int turn = ((19 - df) * bin % kFftSize + kFftSize) % kFftSize;
            re += w * cosines[turn];
            im += w * sines[turn];
          }
          float* out = spectra + ((bin * 3 + t) * 8 + i) * 16;
          out[o] = static_cast<float>(re / (2 * kFftSize));
          out[8 + o] = static_cast<float>(im / (2 * kFftSize));
        }
}

}  // namespace network_kernels
