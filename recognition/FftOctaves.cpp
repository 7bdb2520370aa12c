#include "recognition/FftOctaves.h"

#include <array>
#include <cmath>
#include <utility>

#include "recognition/FftTables.h"
#include "recognition/SemitoneFrequency.h"

namespace {

constexpr TFftGroup kGroups[7] = {
    {0, 0, 0, 0, 1.0f},
    {4096, 12, 14, 16384, 16384.0f * 16384.0f},
    {4096, 12, 13, 8192, 8192.0f * 8192.0f},
    {4096, 12, 12, 4096, 4096.0f * 4096.0f},
    {2048, 11, 11, 2048, 2048.0f * 2048.0f},
    {1024, 10, 10, 1024, 1024.0f * 1024.0f},
    {512, 9, 9, 512, 512.0f * 512.0f},
};

// The window value of point n of N: 1 - cos(2 pi n / N), the second half through cos(pi + x) = -cos(x).
inline float Window(const TFftTables& t, int n, int N) {
  const int half = N / 2;
  if (n < half) return 1.0f - t.cosine[n * (kFftTableSize / N)];
  return 1.0f + t.cosine[(n - half) * (kFftTableSize / N)];
}

}  // namespace

const TFftGroup& FftGroup(int group) { return kGroups[group]; }

TFftBandBins FftBandBins(int band) {
  const int group = band / 12;
  const double width = 0.336456298828125 * std::ldexp(1.0, group + 1);
  const double f = SemitoneFrequency[band];
  return {static_cast<int>(std::ceil(0.98 * f / width)), static_cast<int>(std::floor(1.02 * f / width))};
}

void FftPermute(float* work, int N, int bits) {
  const TFftTables& t = FftTables();
  const uint16_t* table = bits == 14 ? t.bitReverse14 : bits == 13 ? t.bitReverse13 : t.bitReverse12;
  const int shift = bits >= 12 ? 0 : 12 - bits;  // fewer bits: the 12-bit reversal shifted down
  for (int m = 0; m < N; ++m) {
    const int r = table[m] >> shift;
    if (m < r) std::swap(work[m], work[r]);
  }
}

void FftLoad(const int* samples, float* work, int N, int type) {
  const TFftTables& t = FftTables();
  if (type >= 12) {
    // N = 4096 points, straight to their bit-reversed places.
    const uint16_t* reverse = t.bitReverse12;
    for (int n = 0; n < N; ++n) {
      int point;
      if (type == 14) {
        const int* s = samples + 4 * n;
        point = s[0] + s[1] + s[2] + s[3];
      } else if (type == 13) {
        point = samples[2 * n] + samples[2 * n + 1];
      } else {
        point = samples[n];
      }
      work[reverse[n]] = static_cast<float>(point) * Window(t, n, N);
    }
    return;
  }
  for (int n = 0; n < N; ++n) {
    work[n] = static_cast<float>(samples[n]) * Window(t, n, N);
  }
  FftPermute(work, N, type);
}

void FftPowerSpectrum(float* x, int N, int bits) {
  const TFftTables& t = FftTables();
  // Pass of size 2.
  for (int i = 0; i < N; i += 2) {
    const float a = x[i];
    const float b = x[i + 1];
    x[i] = a + b;
    x[i + 1] = a - b;
  }
  // Pass of size 4: the twiddles are 1 and the quarter turn.
  for (int i = 0; i < N; i += 4) {
    const float a0 = x[i], a1 = x[i + 1], b0 = x[i + 2], b1 = x[i + 3];
    x[i] = a0 + b0;
    x[i + 2] = a0 - b0;
    x[i + 1] = a1 + b1;
    x[i + 3] = a1 - b1;
  }
  // Passes of size n1 = 8 .. N: a block holds the transforms of its even (first half) and odd (second half)
  // points; H(k) = E(k) + cos O(k) + sin O(n2 - k), pairs k and n2 - k computed together.
  for (int stage = 3; stage <= bits; ++stage) {
    const int n1 = 1 << stage;
    const int n2 = n1 >> 1;
    const int n4 = n2 >> 1;
    const int tableStep = kFftTableSize / n1;
    for (int i = 0; i < N; i += n1) {
      float* e = x + i;
      float* o = x + i + n2;
      {
        const float a = e[0], b = o[0];
        e[0] = a + b;
        o[0] = a - b;
        const float c = e[n4], d = o[n4];
        e[n4] = c + d;
        o[n4] = c - d;
      }
      for (int k = 1; k < n4; ++k) {
        const float cs = t.cosine[k * tableStep];
        const float sn = t.sine[k * tableStep];
        const float ok = o[k];
        const float om = o[n2 - k];
        const float t1 = cs * ok + sn * om;
        const float t2 = sn * ok - cs * om;
        const float ek = e[k];
        const float em = e[n2 - k];
        e[k] = ek + t1;
        o[k] = ek - t1;
        e[n2 - k] = em + t2;
        o[n2 - k] = em - t2;
      }
    }
  }
  for (int k = 1; k < N / 2; ++k) {
    x[k] = x[k] * x[k] + x[N - k] * x[N - k];
  }
}

void ComputeFftRow(const int* block, int16_t* levels, float* work) {
  static const auto bins = [] {
    std::array<TFftBandBins, kBandCount> table{};
    for (int band = 12; band < kBandCount; ++band) table[band] = FftBandBins(band);
    return table;
  }();
  for (int band = 0; band < 12; ++band) levels[band] = kFftLowBandLevel;
  for (int group = 1; group <= 6; ++group) {
    const TFftGroup& g = kGroups[group];
    FftLoad(block, work, g.points, g.loadType);
    FftPowerSpectrum(work, g.points, g.bits);
    for (int band = 12 * group; band < 12 * group + 12; ++band) {
      float sum = 0.001f;
      for (int k = bins[band].lo; k <= bins[band].hi; ++k) sum += work[k];
      const float x = sum / g.divisor;
      levels[band] = static_cast<int16_t>(static_cast<int>(500.0 * std::log(static_cast<double>(x))));
    }
  }
}
