// The synthesis filter's arithmetic pinned to the bit: its vector matrixing and window sums against the
// standard's synthesis written plainly with the same roundings, and every processor variant of the window
// sums (single runs and pairs of runs) against the portable one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/SynthesisWindow.h"
#include "audio/mpeg/SynthesisWindowRun.h"

namespace {

// The 32-point matrixing by its recursive factorisation in floats, one value at a time.
void RecursiveDct(const float* x, float* X, int n) {
  if (n == 1) {
    X[0] = x[0];
    return;
  }
  const double pi = 3.14159265358979323846;
  float a[16], b[16], A[16], B[16];
  for (int k = 0; k < n / 2; ++k) {
    const float c = static_cast<float>(1.0 / (2.0 * std::cos((2 * k + 1) * pi / (2 * n))));
    a[k] = x[k] + x[n - 1 - k];
    b[k] = (x[k] - x[n - 1 - k]) * c;
  }
  RecursiveDct(a, A, n / 2);
  RecursiveDct(b, B, n / 2);
  for (int m = 0; m < n / 2 - 1; ++m) {
    X[2 * m] = A[m];
    X[2 * m + 1] = B[m] + B[m + 1];
  }
  X[n - 2] = A[n / 2 - 1];
  X[n - 1] = B[n / 2 - 1];
}

// The standard's synthesis (shift register V, vector U, window D) with the decoder's roundings: V in
// floats, each output summed in double precision from the oldest term to the newest, scaled, rounded
// to a float and converted by ToPcm16.
class PlainSynthesis {
public:
  std::vector<int16_t> Run(const float* s) {
    for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
    float X[32];
    RecursiveDct(s, X, 32);
    for (int i = 0; i < 64; ++i) v_[i] = i < 16 ? X[16 + i] : i == 16 ? 0.0f : i < 48 ? -X[48 - i] : -X[i - 48];
    std::vector<int16_t> out(32);
    for (int j = 0; j < 32; ++j) {
      double sum = 0.0;
      for (int i = 15; i >= 0; --i) {
        const float u = v_[128 * (i / 2) + (i % 2 ? 96 : 0) + j];
        sum += double(u) * static_cast<float>(mpeg::SynthesisWindow(j + 32 * i));
      }
      out[j] = mpeg::ToPcm16(static_cast<float>(32768.0 * sum));
    }
    return out;
  }

private:
  std::vector<float> v_ = std::vector<float>(1024, 0.0f);
};

// Subband samples of every kind a stream brings: quiet and loud (clipping) runs, silence, negative zeros.
std::vector<float> Inputs(std::mt19937& rng, int run) {
  std::normal_distribution<float> quiet(0.0f, 0.03f), loud(0.0f, 1.5f);
  std::vector<float> s(32);
  for (float& x : s) x = run % 5 == 3 ? loud(rng) : quiet(rng);
  if (run % 29 == 7) std::fill(s.begin(), s.end(), 0.0f);
  if (run % 31 == 11) std::fill(s.begin(), s.end(), -0.0f);
  if (run % 7 == 2) s[run % 32] = -0.0f;
  return s;
}

TEST(SynthesisExactness, FilterGivesTheBitsOfThePlainSynthesis) {
  std::mt19937 rng(23);
  SynthesisFilter filter(0, 32768.0f);
  PlainSynthesis plain;
  int clipped = 0;
  for (int run = 0; run < 600; ++run) {
    const std::vector<float> s = Inputs(rng, run);
    std::vector<int16_t> got(32);
    OutputBuffer out;
    out.Reset(got.data(), 1, got.size());
    for (int k = 0; k < 32; ++k) filter.InputSample(k, s[k]);
    filter.CalculatePcmSamples(out);
    const std::vector<int16_t> want = plain.Run(s.data());
    ASSERT_EQ(got, want) << "run " << run;
    for (int16_t v : got) clipped += v == 32767 || v == -32768;
  }
  EXPECT_GT(clipped, 100);  // the loud runs reached the rails
}

TEST(SynthesisExactness, EveryVariantOfTheWindowSumsGivesThePortableBits) {
  std::mt19937 rng(5);
  std::normal_distribution<float> value(0.0f, 0.05f);
  alignas(64) double history[16][32], other[16][32];
  const mpeg::WindowRunVariants all = mpeg::AllWindowRuns();
  ASSERT_GE(all.count, 1u);
  int compared = 0;
  for (unsigned n = 0; n < all.count; ++n) {
    const mpeg::WindowRunVariant& variant = all.list[n];
    if (!mpeg::CanRun(variant)) {
      std::printf("window sums %s: this processor cannot run it\n", variant.name);
      continue;
    }
    std::printf("window sums %s: compared\n", variant.name);
    for (int run = 0; run < 2000; ++run) {
      const float gain = run % 4 == 1 ? 40.0f : 1.0f;  // some runs clip
      for (auto& row : history)
        for (double& x : row) x = gain * value(rng);
      // The second run of a pair: another history, start and scale (its own clipping).
      for (auto& row : other)
        for (double& x : row) x = (run % 4 == 2 ? 40.0f : 1.0f) * value(rng);
      if (run % 50 == 0) history[run % 16][run % 32] = -0.0;
      const unsigned first = static_cast<unsigned>(run) % 16, otherFirst = static_cast<unsigned>(run * 7 + 3) % 16;
      const double scale = run % 3 == 0 ? 1.0 : 32768.0, otherScale = run % 5 == 0 ? 1.0 : 32768.0;
      int16_t want[32], got[32], otherWant[32], pair[64];
      mpeg::WindowRunPortable(history, first, scale, want);
      variant.run(history, first, scale, got);
      for (int k = 0; k < 32; ++k) ASSERT_EQ(got[k], want[k]) << variant.name << " run " << run << " output " << k;
      mpeg::WindowRunPortable(other, otherFirst, otherScale, otherWant);
      variant.pair(history, first, scale, other, otherFirst, otherScale, pair);
      for (int k = 0; k < 32; ++k) {
        ASSERT_EQ(pair[2 * k], want[k]) << variant.name << " pair " << run << " output " << k;
        ASSERT_EQ(pair[2 * k + 1], otherWant[k]) << variant.name << " pair " << run << " second output " << k;
      }
      ++compared;
    }
  }
  EXPECT_GE(compared, 2000);
}

}  // namespace
