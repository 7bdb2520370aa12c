#include "recognition/FftOctaves.h"

#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "recognition/FftBandTransform.h"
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

constexpr float kFftPowerFloor = 0.001f;  // added to every band's summed power

// The level of a band from its summed power: trunc(500 ln(sum / divisor)), the quotient in single precision.
inline int16_t FftBandLevel(float sum, const TFftGroup& group) {
  const float x = sum / group.divisor;
  return static_cast<int16_t>(static_cast<int>(500.0 * std::log(static_cast<double>(x))));
}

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

const float* FftWindow(int N) {
  static const auto tables = [] {
    std::array<std::vector<float>, 15> w;
    const TFftTables& t = FftTables();
    for (int bits = 9; bits <= 12; ++bits) {
      const int n = 1 << bits;
      w[bits].resize(n);
      for (int i = 0; i < n; ++i) w[bits][i] = Window(t, i, n);
    }
    return w;
  }();
  return tables[std::countr_zero(static_cast<unsigned>(N))].data();
}

void FftLoad(const int* samples, float* work, int N, int type) {
  const float* window = FftWindow(N);
  if (type >= 12) {
    // N = 4096 points, straight to their bit-reversed places.
    const uint16_t* reverse = FftTables().bitReverse12;
    if (type == 14) {
      for (int n = 0; n < N; ++n) {
        const int* s = samples + 4 * n;
        work[reverse[n]] = static_cast<float>(s[0] + s[1] + s[2] + s[3]) * window[n];
      }
    } else if (type == 13) {
      for (int n = 0; n < N; ++n) {
        work[reverse[n]] = static_cast<float>(samples[2 * n] + samples[2 * n + 1]) * window[n];
      }
    } else {
      for (int n = 0; n < N; ++n) work[reverse[n]] = static_cast<float>(samples[n]) * window[n];
    }
    return;
  }
  for (int n = 0; n < N; ++n) work[n] = static_cast<float>(samples[n]) * window[n];
  FftPermute(work, N, type);
}

namespace {

// The twiddle factors of every pass, taken from the tables at index k * 16384 / n1 and laid out
// contiguously per pass so that the butterflies read them in order.
struct TPassTwiddles {
  std::vector<float> cosine[15];
  std::vector<float> sine[15];
  TPassTwiddles() {
    const TFftTables& t = FftTables();
    for (int stage = 3; stage <= 14; ++stage) {
      const int n1 = 1 << stage;
      const int n4 = n1 >> 2;
      const int tableStep = kFftTableSize / n1;
      cosine[stage].resize(n4);
      sine[stage].resize(n4);
      for (int k = 0; k < n4; ++k) {
        cosine[stage][k] = t.cosine[k * tableStep];
        sine[stage][k] = t.sine[k * tableStep];
      }
    }
  }
};

const TPassTwiddles& PassTwiddles() {
  static const TPassTwiddles twiddles;
  return twiddles;
}

// One block of a pass: e holds the transform of the even points, o that of the odd ones, n2 values each;
// H(k) = E(k) + cos O(k) + sin O(n2 - k), the pairs k and n2 - k computed together.
inline void HartleyButterflies(float* __restrict e, float* __restrict o, int n2, const float* __restrict cs,
                               const float* __restrict sn) {
  const int n4 = n2 >> 1;
  {
    const float a = e[0], b = o[0];
    e[0] = a + b;
    o[0] = a - b;
    const float c = e[n4], d = o[n4];
    e[n4] = c + d;
    o[n4] = c - d;
  }
  for (int k = 1; k < n4; ++k) {
    const float ok = o[k];
    const float om = o[n2 - k];
    const float t1 = cs[k] * ok + sn[k] * om;
    const float t2 = sn[k] * ok - cs[k] * om;
    const float ek = e[k];
    const float em = e[n2 - k];
    e[k] = ek + t1;
    o[k] = ek - t1;
    e[n2 - k] = em + t2;
    o[n2 - k] = em - t2;
  }
}

}  // namespace

void FftPowerSpectrum(float* x, int N, int bits) {
  const TPassTwiddles& twiddles = PassTwiddles();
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
  for (int stage = 3; stage <= bits; ++stage) {
    const int n1 = 1 << stage;
    const int n2 = n1 >> 1;
    const float* cs = twiddles.cosine[stage].data();
    const float* sn = twiddles.sine[stage].data();
    for (int i = 0; i < N; i += n1) HartleyButterflies(x + i, x + i + n2, n2, cs, sn);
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
  float power[kFftPowerBins];
  for (int band = 0; band < 12; ++band) levels[band] = kFftLowBandLevel;
  for (int group = 1; group <= 6; ++group) {
    const TFftGroup& g = kGroups[group];
    FftGroupPowers(block, group, work, power);
    for (int band = 12 * group; band < 12 * group + 12; ++band) {
      float sum = kFftPowerFloor;
      for (int k = bins[band].lo; k <= bins[band].hi; ++k) sum += power[k];
      levels[band] = FftBandLevel(sum, g);
    }
  }
}

int16_t FftSilenceLevel(int band) {
  const int group = band / 12;
  if (group == 0) return kFftLowBandLevel;
  return FftBandLevel(kFftPowerFloor, kGroups[group]);
}
