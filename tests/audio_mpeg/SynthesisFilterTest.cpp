#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/SynthesisWindow.h"

namespace {

const double kPi = 3.14159265358979323846;

// The synthesis of the standard written out literally: a 1024-value shift register V, the vector U
// gathered from it, the window, and the sums over 16 products, all in double precision.
class ReferenceSynthesis {
public:
  ReferenceSynthesis() : v_(1024, 0.0) {}
  std::vector<double> Run(const float* s) {
    for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
    for (int i = 0; i < 64; ++i) {
      double sum = 0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * kPi / 64) * s[k];
      v_[i] = sum;
    }
    std::vector<double> u(512);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 32; ++j) {
        u[64 * i + j] = v_[128 * i + j];
        u[64 * i + 32 + j] = v_[128 * i + 96 + j];
      }
    std::vector<double> out(32, 0.0);
    for (int j = 0; j < 32; ++j)
      for (int i = 0; i < 16; ++i) out[j] += u[j + 32 * i] * mpeg::SynthesisWindow(j + 32 * i);
    return out;
  }

private:
  std::vector<double> v_;
};

std::vector<int16_t> RunFilter(SynthesisFilter& filter, const float* inputs) {
  std::vector<int16_t> pcm(32, 0x5555);
  OutputBuffer out;
  out.Reset(pcm.data(), 1, pcm.size());
  for (int k = 0; k < 32; ++k) filter.InputSample(k, inputs[k]);
  filter.CalculatePcmSamples(out);
  return pcm;
}

TEST(SynthesisFilter, MatchesTheLiteralSynthesisOfTheStandard) {
  std::mt19937 rng(7);
  std::normal_distribution<float> value(0.0f, 0.03f);
  SynthesisFilter filter(0, 32768.0f);
  ReferenceSynthesis reference;
  int exact = 0, total = 0;
  for (int run = 0; run < 200; ++run) {
    float s[32];
    for (float& x : s) x = value(rng);
    if (run % 37 == 5) std::fill(std::begin(s), std::end(s), 0.0f);  // silent runs keep the history going
    const std::vector<int16_t> got = RunFilter(filter, s);
    const std::vector<double> want = reference.Run(s);
    for (int j = 0; j < 32; ++j) {
      const double x = want[j] * 32768.0;
      ASSERT_LT(std::fabs(x), 32767.0);
      const int expected = static_cast<int>(std::trunc(x));
      ASSERT_NEAR(got[j], expected, 1) << "run " << run << " sample " << j << " exact " << x;
      exact += got[j] == expected;
      ++total;
    }
  }
  EXPECT_GT(exact, total * 99 / 100);
}

// Analysis by the encoder's filter bank of the standard (window C = D / 32, matrix
// cos((2i + 1)(k - 16) pi / 64)) followed by our synthesis gives the input back, delayed by 481 samples,
// only when the window is the true prototype of the filter bank: a wrong coefficient shows as error.
TEST(SynthesisFilter, AnalysisThenSynthesisReconstructsTheSignal) {
  const int blocks = 120;
  std::vector<double> signal(32 * blocks);
  for (size_t n = 0; n < signal.size(); ++n)
    signal[n] = 0.3 * std::sin(2 * kPi * 440.0 * n / 44100.0) + 0.2 * std::sin(2 * kPi * 5123.0 * n / 44100.0) +
                0.1 * std::sin(2 * kPi * 15000.0 * n / 44100.0);
  std::vector<double> x(512, 0.0);
  SynthesisFilter filter(0, 32768.0f);
  std::vector<int16_t> pcm(signal.size());
  OutputBuffer out;
  out.Reset(pcm.data(), 1, pcm.size());
  for (int b = 0; b < blocks; ++b) {
    for (int i = 511; i >= 32; --i) x[i] = x[i - 32];
    for (int i = 31; i >= 0; --i) x[i] = signal[32 * b + (31 - i)];
    double y[64] = {};
    for (int i = 0; i < 64; ++i)
      for (int j = 0; j < 8; ++j) y[i] += mpeg::SynthesisWindow(i + 64 * j) / 32.0 * x[i + 64 * j];
    for (int i = 0; i < 32; ++i) {
      double s = 0;
      for (int k = 0; k < 64; ++k) s += std::cos((2 * i + 1) * (k - 16) * kPi / 64) * y[k];
      filter.InputSample(i, static_cast<float>(s));
    }
    filter.CalculatePcmSamples(out);
  }
  double worst = 0;
  for (size_t n = 1000; n < signal.size(); ++n)
    worst = std::max(worst, std::fabs(pcm[n] / 32768.0 - signal[n - 481]));
  // Truncation to 16 bits alone costs up to 1 / 32768 = 3.1e-5 (3.5e-5 is measured); one coefficient
  // off by 9 / 65536 near the middle of the window already gives 6.6e-5.
  EXPECT_LT(worst, 4.5e-5);
}

TEST(SynthesisFilter, SilenceAfterResetGivesZeros) {
  SynthesisFilter filter(0, 32768.0f);
  float loud[32];
  std::fill(std::begin(loud), std::end(loud), 0.5f);
  RunFilter(filter, loud);
  filter.Reset();
  const float zero[32] = {};
  for (int16_t v : RunFilter(filter, zero)) EXPECT_EQ(v, 0);
}

TEST(SynthesisFilter, InputsAreClearedAfterEachRun) {
  SynthesisFilter a(0, 32768.0f), b(0, 32768.0f);
  float s[32] = {};
  s[3] = 0.4f;
  RunFilter(a, s);
  RunFilter(b, s);
  // a runs again without new inputs; b is given explicit zeros: the same output.
  std::vector<int16_t> pa(32), pb(32);
  OutputBuffer oa, ob;
  oa.Reset(pa.data(), 1, 32);
  ob.Reset(pb.data(), 1, 32);
  a.CalculatePcmSamples(oa);
  const float zero[32] = {};
  for (int k = 0; k < 32; ++k) b.InputSample(k, zero[k]);
  b.CalculatePcmSamples(ob);
  EXPECT_EQ(pa, pb);
  EXPECT_NE(pa, std::vector<int16_t>(32, 0));
}

TEST(SynthesisFilter, ConversionClipsAndTruncatesTowardZero) {
  const struct {
    float in;
    int16_t out;
  } cases[] = {
      {0.99999f * 32768.0f, 32767}, {40000.0f, 32767}, {32767.0f, 32767}, {32767.9f, 32767},
      {-32768.0f, -32768}, {-32768.5f, -32768}, {-1e9f, -32768}, {-0.5f, 0}, {0.9f, 0},
      {-1.9f, -1}, {1.9f, 1}, {-12345.99f, -12345},
  };
  for (const auto& c : cases) EXPECT_EQ(mpeg::ToPcm16(c.in), c.out) << c.in;

  // A full-scale square in the lowest subband drives the output into both rails.
  SynthesisFilter filter(0, 32768.0f);
  bool sawTop = false, sawBottom = false;
  for (int run = 0; run < 64; ++run) {
    float s[32] = {};
    s[0] = (run / 8) % 2 ? 4.0f : -4.0f;
    for (int16_t v : RunFilter(filter, s)) {
      sawTop |= v == 32767;
      sawBottom |= v == -32768;
    }
  }
  EXPECT_TRUE(sawTop);
  EXPECT_TRUE(sawBottom);
}

TEST(SynthesisFilter, TwoChannelsInterleaveInTheOutputBuffer) {
  SynthesisFilter left(0, 32768.0f), right(1, 32768.0f);
  std::vector<int16_t> pcm(64);
  OutputBuffer out;
  out.Reset(pcm.data(), 2, pcm.size());
  for (int run = 0; run < 2; ++run) {
    for (int k = 0; k < 32; ++k) {
      left.InputSample(k, 0.3f);
      right.InputSample(k, -0.3f);
    }
    left.CalculatePcmSamples(out);
    right.CalculatePcmSamples(out);
    if (run == 0) pcm.assign(64, 0), out.Reset(pcm.data(), 2, pcm.size());
  }
  // The second run of two identical filters fed opposite inputs: right is left negated, sample by sample.
  bool nonZero = false;
  for (int i = 0; i < 32; ++i) {
    EXPECT_NEAR(pcm[2 * i + 1], -pcm[2 * i], 1);
    nonZero |= pcm[2 * i] != 0;
  }
  EXPECT_TRUE(nonZero);
}

}  // namespace
