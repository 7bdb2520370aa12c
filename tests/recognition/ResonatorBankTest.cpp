// The resonator bank: tuning and bandwidth of every band, the block kernels against a per-sample
// double-precision resonator and against per-sample 32-bit accumulation, and hard-clipped input.
#include "recognition/ResonatorBlocks.h"
#include "recognition/TSAlg.h"
#include "tests/recognition/ResonatorTestAudio.h"

#include <gtest/gtest.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace resotest;

// One resonator advanced sample by sample in double precision: s <- P(q) s + b x. P(q) is the pole
// q = exp(-c w) (cos hw + i sin hw) acting on the state plane, b the coupling of a single sample. A block of
// the bank is B such steps, summed by fixed-point kernels instead.
class TDoubleResonator {
public:
  TDoubleResonator(int band, double bandwidth, double detune, double gain, double smoothing) : smoothing_(smoothing) {
    const double c = bandwidth, d = c * c;
    const double h2 = 2.0 * std::sqrt(d + 1.0033401916124) - (d + 1.0);
    const double h = std::sqrt(h2), l = h2 + d;
    const double r = std::sqrt(((l + 1) - 2 * h) * ((l + 1) + 2 * h)) * gain / h;
    const double w = 2.0 * M_PI * 440.0 / kRate * std::pow(2.0, (band - kA4 + detune) / 12.0);
    const double qRe = std::exp(-c * w) * std::cos(h * w), qIm = std::exp(-c * w) * std::sin(h * w);
    p11_ = qRe - c * qIm / h;
    p12_ = -l * qIm / h;
    p21_ = qIm / h;
    p22_ = qRe + c * qIm / h;
    b1_ = r * qIm;
    b2_ = (1.0 - qRe) * h * r / l - qIm * c * r / l;
  }
  void Step(double x) {
    const double n1 = p11_ * s1 + p12_ * s2 + b1_ * x;
    const double n2 = p21_ * s1 + p22_ * s2 + b2_ * x;
    s1 = n1;
    s2 = n2;
  }
  void EndBlock() { power = smoothing_ * power + s1 * s1 + s2 * s2; }
  double s1 = 0.0, s2 = 0.0, power = 0.0;

private:
  double smoothing_;
  double p11_, p12_, p21_, p22_, b1_, b2_;
};

// The largest deviation of the bank's states from the per-sample resonators over the whole input, relative
// to the resonator's RMS state, for every band.
std::vector<double> StateDeviation(const std::vector<int>& input, float bandwidth = 0.02f) {
  TSAlg bank(kRate, kA4, kBands);
  if (bandwidth != 0.02f) bank.ComputeCoefficients(bandwidth, 0.0f);
  std::vector<TDoubleResonator> reference;
  for (int i = 0; i < kBands; ++i)
    reference.emplace_back(i, bandwidth, 0.0, bank.InputGain(), bank.Smoothing());
  std::vector<double> worst(kBands, 0.0), energy(kBands, 0.0);
  int blocks = 0;
  for (size_t n = 0; n < input.size(); ++n) {
    bank.ProcessSample(input[n]);
    for (auto& r : reference) r.Step(input[n]);
    if ((n + 1) % bank.BlockLength() != 0) continue;
    ++blocks;
    for (int i = 0; i < kBands; ++i) {
      const double e1 = bank.Blocks().State1()[i] - reference[i].s1;
      const double e2 = bank.Blocks().State2()[i] - reference[i].s2;
      worst[i] = std::max(worst[i], std::hypot(e1, e2));
      energy[i] += reference[i].s1 * reference[i].s1 + reference[i].s2 * reference[i].s2;
    }
  }
  for (int i = 0; i < kBands; ++i) worst[i] /= std::sqrt(energy[i] / blocks);
  return worst;
}

TEST(ResonatorBank, BlockConstants) {
  TSAlg bank(kRate, kA4, kBands);
  EXPECT_EQ(bank.BandCount(), 84);
  EXPECT_EQ(bank.BlockLength(), 5);
  EXPECT_NEAR(bank.Smoothing(), 0.977827f, 1e-6);
  EXPECT_NEAR(bank.InputGain(), 0.148906, 1e-6);
  EXPECT_EQ(TSAlg(44100, kA4, kBands).BlockLength(), 11);
  EXPECT_THROW(TSAlg(3999, kA4, kBands), std::invalid_argument);
  EXPECT_THROW(bank.ComputeCoefficients(0.0f, 0.0f), std::invalid_argument);
  EXPECT_THROW(bank.ComputeCoefficients(0.02f, NAN), std::invalid_argument);
}

// The kernels' scale keeps a block of samples within +-32767 inside 32 bits, and about a fifth of the bands
// can leave it on a block of -32768: the case the 64-bit path is there for.
TEST(ResonatorBank, KernelScaleBoundsTheBlockSums) {
  TSAlg bank(kRate, kA4, kBands);
  int canOverflow = 0;
  for (int i = 0; i < kBands; ++i) {
    for (bool sine : {false, true}) {
      int64_t sum = 0, positive = 0;
      for (int d = 0; d < bank.BlockLength(); ++d) {
        const int64_t k = sine ? bank.Blocks().SinKernel(i, d) : bank.Blocks().CosKernel(i, d);
        sum += std::llabs(k);
        positive += std::max<int64_t>(k, 0);
      }
      EXPECT_LE(32767 * sum, INT32_MAX) << "band " << i;
      const int64_t negative = sum - positive;
      if (std::max(32768 * positive + 32767 * negative, 32768 * negative + 32767 * positive) > INT32_MAX) {
        ++canOverflow;
        break;
      }
    }
  }
  EXPECT_GE(canOverflow, 10);
}

TEST(ResonatorBank, SilenceGivesTheFloorLevel) {
  TSAlg bank(kRate, kA4, kBands);
  for (int n = 0; n < 5000; ++n) bank.ProcessSample(0);
  for (int i = 0; i < kBands; ++i) {
    EXPECT_EQ(bank.Power()[i], 0.0f);
    EXPECT_EQ(FilterBankLevel(bank.Power()[i]), -11512);
  }
}

TEST(ResonatorBank, PowersChangeOnlyAtBlockEnds) {
  TSAlg bank(kRate, kA4, kBands);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> sample(-30000, 30000);
  std::vector<float> before(bank.Power(), bank.Power() + kBands);
  int changes = 0;
  for (int n = 0; n < 1000; ++n) {
    bank.ProcessSample(sample(rng));
    const bool changed = !std::equal(before.begin(), before.end(), bank.Power());
    EXPECT_EQ(changed, (n + 1) % 5 == 0) << "sample " << n;
    changes += changed;
    before.assign(bank.Power(), bank.Power() + kBands);
  }
  EXPECT_EQ(changes, 200);
}

// Steady power of one band for a sine, averaged over whole blocks after the band has settled.
double SteadyPower(int band, double frequency) {
  TSAlg bank(kRate, kA4, kBands);
  const double w = 2.0 * M_PI * BandFrequency(band) / kRate;
  const int settle = static_cast<int>(10.0 / (0.02 * w)) + 2205;  // ten time constants and 0.1 s
  const int measure = 4410 + static_cast<int>(4.0 * kRate / frequency);
  double sum = 0.0;
  int blocks = 0;
  for (int n = 0; n < settle + measure; ++n) {
    bank.ProcessSample(static_cast<int>(std::lround(16000.0 * std::sin(2.0 * M_PI * frequency * n / kRate))));
    if (n >= settle && (n + 1) % 5 == 0) {
      sum += bank.Power()[band];
      ++blocks;
    }
  }
  return sum / blocks;
}

// Cents from the band's frequency at which the band's power is largest (golden-section search).
double PeakCents(int band) {
  auto power = [&](double cents) { return SteadyPower(band, BandFrequency(band) * std::pow(2.0, cents / 1200.0)); };
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = -40.0, b = 40.0;
  double x1 = b - g * (b - a), x2 = a + g * (b - a);
  double f1 = power(x1), f2 = power(x2);
  while (b - a > 0.5) {
    if (f1 < f2) {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + g * (b - a);
      f2 = power(x2);
    } else {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - g * (b - a);
      f1 = power(x1);
    }
  }
  return (a + b) / 2.0;
}

// The frequency on one side of the peak where the power falls to half the peak's (bisection).
double HalfPowerFrequency(int band, double peakCents, double side) {
  const double f0 = BandFrequency(band) * std::pow(2.0, peakCents / 1200.0);
  const double half = SteadyPower(band, f0) / 2.0;
  double inside = 0.0, outside = 120.0;  // cents from the peak
  while (outside - inside > 0.25) {
    const double mid = (inside + outside) / 2.0;
    (SteadyPower(band, f0 * std::pow(2.0, side * mid / 1200.0)) > half ? inside : outside) = mid;
  }
  return f0 * std::pow(2.0, side * (inside + outside) / 2400.0);
}

TEST(ResonatorBank, EveryBandPeaksAtItsFrequency) {
  for (int band = 0; band < kBands; band += 3) {
    const double cents = PeakCents(band);
    EXPECT_LT(std::abs(cents), 5.0) << "band " << band;
  }
}

// Half-power width of 0.04 of the band frequency: a bandwidth of 0.02 on either side.
TEST(ResonatorBank, HalfPowerWidthIsFourPercentOfTheBandFrequency) {
  for (int band : {0, 9, 24, 45, 62, 83}) {
    const double peak = PeakCents(band);
    const double width = HalfPowerFrequency(band, peak, +1) - HalfPowerFrequency(band, peak, -1);
    EXPECT_NEAR(width / BandFrequency(band), 0.04, 0.001) << "band " << band;
  }
}

// The fixed-point block kernels follow a per-sample double-precision resonator on full-band noise.
TEST(ResonatorBank, BlockKernelsAgreeWithPerSampleResonator) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> sample(-32767, 32767);
  std::vector<int> noise(2 * kRate);
  for (int& x : noise) x = sample(rng);
  for (float bandwidth : {0.02f, 0.06f}) {
    const std::vector<double> deviation = StateDeviation(noise, bandwidth);
    for (int i = 0; i < kBands; ++i) EXPECT_LT(deviation[i], 1e-3) << "band " << i << " bandwidth " << bandwidth;
  }
}

// Hard-clipped bass (a square wave between -32768 and 32767) drives the block sums of some bands past 32
// bits; they must still follow the per-sample resonator.
TEST(ResonatorBank, HardClippedBassFollowsPerSampleResonator) {
  for (double frequency : {41.2, 55.0, 98.0}) {
    std::vector<int> square(kRate);
    for (size_t n = 0; n < square.size(); ++n)
      square[n] = std::sin(2.0 * M_PI * frequency * n / kRate) >= 0.0 ? 32767 : -32768;
    const std::vector<double> deviation = StateDeviation(square);
    for (int i = 0; i < kBands; ++i) EXPECT_LT(deviation[i], 1e-3) << "band " << i << " at " << frequency << " Hz";
  }
}

// For every band whose block sums can leave 32 bits, the block that drives them furthest out.
TEST(ResonatorBank, WorstBlockOfEveryBandIsSummedExactly) {
  TSAlg probe(kRate, kA4, kBands);
  const int B = probe.BlockLength();
  int tested = 0;
  for (int band = 0; band < kBands; ++band) {
    for (bool sine : {false, true}) {
      // Sample at distance d: -32768 against a positive kernel entry, 32767 against a negative one.
      std::vector<int> block(B);
      int64_t sum = 0;
      for (int d = 0; d < B; ++d) {
        const int32_t k = sine ? probe.Blocks().SinKernel(band, d) : probe.Blocks().CosKernel(band, d);
        block[B - 1 - d] = k > 0 ? -32768 : 32767;
        sum += int64_t{block[B - 1 - d]} * k;
      }
      if (sum >= INT32_MIN) continue;
      ++tested;
      TSAlg bank(kRate, kA4, kBands);
      TDoubleResonator reference(band, 0.02, 0.0, bank.InputGain(), bank.Smoothing());
      for (int x : block) {
        bank.ProcessSample(x);
        reference.Step(x);
      }
      const double size = std::hypot(reference.s1, reference.s2);
      EXPECT_NEAR(bank.Blocks().State1()[band], reference.s1, 1e-3 * size) << "band " << band;
      EXPECT_NEAR(bank.Blocks().State2()[band], reference.s2, 1e-3 * size) << "band " << band;
    }
  }
  EXPECT_GE(tested, 10);
}

// The bank sums whole blocks at once; the same arithmetic done sample by sample in 32 bits, as the
// kernels were designed for, gives bit-identical states wherever 32 bits suffice, also across a change
// of coefficients in the middle of a block. Accumulated in 64 bits it gives them for every input.
template <class Accumulator>
class TPerSampleBankOf {
public:
  explicit TPerSampleBankOf(const TResonatorBlocks& shape)
      : bands_(shape.BandCount()), length_(shape.BlockLength()), counter_(shape.BlockLength()),
        acc1_(bands_), acc2_(bands_), x1_(bands_), x2_(bands_), power_(bands_) {
    TakeCoefficients(shape);
  }
  void TakeCoefficients(const TResonatorBlocks& bank) {
    cos_.assign(bands_ * length_, 0);
    sin_.assign(bands_ * length_, 0);
    coef_.clear();
    for (int i = 0; i < bands_; ++i) {
      for (int d = 0; d < length_; ++d) {
        cos_[i * length_ + d] = bank.CosKernel(i, d);
        sin_[i * length_ + d] = bank.SinKernel(i, d);
      }
      coef_.push_back(bank.Coefficients(i));
    }
    smoothing_ = bank.Smoothing();
  }
  void Sample(int x) {
    --counter_;
    for (int i = 0; i < bands_; ++i) {
      acc1_[i] += Accumulator{x} * cos_[i * length_ + counter_];
      acc2_[i] += Accumulator{x} * sin_[i * length_ + counter_];
    }
    if (counter_ != 0) return;
    for (int i = 0; i < bands_; ++i) {
      for (int64_t sum : {int64_t{acc1_[i]}, int64_t{acc2_[i]}}) wideSums += sum < INT32_MIN || sum > INT32_MAX;
      const auto& k = coef_[i];
      const float a1 = static_cast<float>(acc1_[i]), a2 = static_cast<float>(acc2_[i]);
      const float n1 = k.a11 * x1_[i] + k.a12 * x2_[i] + k.b11 * a1 + k.b12 * a2;
      const float n2 = k.a21 * x1_[i] + k.a22 * x2_[i] + k.b21 * a1 + k.b22 * a2;
      x1_[i] = n1;
      x2_[i] = n2;
      acc1_[i] = acc2_[i] = 0;
      power_[i] = smoothing_ * power_[i] + n1 * n1 + n2 * n2;
    }
    counter_ = length_;
  }
  int bands_, length_, counter_;
  std::vector<Accumulator> acc1_, acc2_;
  std::vector<int32_t> cos_, sin_;
  std::vector<TResonatorBlocks::TBandCoefficients> coef_;
  std::vector<float> x1_, x2_, power_;
  float smoothing_ = 0.0f;
  int wideSums = 0;  // block sums outside 32 bits
};
using TPerSampleBank = TPerSampleBankOf<int32_t>;

TEST(ResonatorBank, BlockSumsAreBitIdenticalToPerSampleSums) {
  for (int rate : {22050, 44100}) {
    TSAlg bank(rate, kA4, kBands);
    TPerSampleBank literal(bank.Blocks());
    std::mt19937 rng(rate);
    std::uniform_int_distribution<int> sample(-32767, 32767);
    for (int n = 0; n < 3 * rate; ++n) {
      if (n == rate + 2 || n == 2 * rate + 7) {  // in the middle of a block
        bank.ComputeCoefficients(n < 2 * rate ? 0.05f : 0.02f, n < 2 * rate ? 0.3f : -0.4f);
        literal.TakeCoefficients(bank.Blocks());
      }
      const int x = sample(rng);
      bank.ProcessSample(x);
      literal.Sample(x);
    }
    for (int i = 0; i < kBands; ++i) {
      EXPECT_EQ(bank.Blocks().State1()[i], literal.x1_[i]) << "rate " << rate << " band " << i;
      EXPECT_EQ(bank.Blocks().State2()[i], literal.x2_[i]) << "rate " << rate << " band " << i;
      EXPECT_EQ(bank.Power()[i], literal.power_[i]) << "rate " << rate << " band " << i;
    }
  }
}

// Blocks of full-scale samples, every other one the block that drives one band's sum furthest past 32 bits
// (-32768 against the positive kernel entries, 32767 against the negative ones). Every block, summed in 32
// bits where that suffices and in 64 bits where it does not, gives the states of exact per-sample
// accumulation, bit for bit, also across a change of coefficients in the middle of a block.
TEST(ResonatorBank, ClippedBlocksAreBitIdenticalToExactPerSampleSums) {
  for (int rate : {22050, 44100}) {
    TSAlg bank(rate, kA4, kBands);
    TPerSampleBankOf<int64_t> exact(bank.Blocks());
    const int B = bank.BlockLength();
    std::mt19937 rng(rate + 1);
    std::uniform_int_distribution<int> band(0, kBands - 1);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<int> block(B);
    for (int n = 0; n < 2 * rate; n += B) {
      if (n / B % 2 == 0) {
        const int b = band(rng);
        const bool sine = rng() % 2;
        for (int d = 0; d < B; ++d) {
          const int32_t k = sine ? bank.Blocks().SinKernel(b, d) : bank.Blocks().CosKernel(b, d);
          block[B - 1 - d] = k > 0 ? -32768 : 32767;
        }
      } else {
        for (int& x : block) x = sample(rng);
      }
      for (int j = 0; j < B; ++j) {
        if (n + j == rate + 2) {  // in the middle of a block
          bank.ComputeCoefficients(0.06f, 0.2f);
          exact.TakeCoefficients(bank.Blocks());
        }
        bank.ProcessSample(block[j]);
        exact.Sample(block[j]);
      }
    }
    // At 22050 Hz a fifth of the worst cases leave 32 bits; the longer kernels at 44100 Hz keep them all in.
    if (rate == 22050) {
      EXPECT_GT(exact.wideSums, 100);
    }
    for (int i = 0; i < kBands; ++i) {
      EXPECT_EQ(bank.Blocks().State1()[i], exact.x1_[i]) << "rate " << rate << " band " << i;
      EXPECT_EQ(bank.Blocks().State2()[i], exact.x2_[i]) << "rate " << rate << " band " << i;
      EXPECT_EQ(bank.Power()[i], exact.power_[i]) << "rate " << rate << " band " << i;
    }
  }
}

// Runs of values (as the analyses feed their rows) give the bank of samples fed one by one, bit for bit:
// noise, full-scale blocks summed in 64 bits, and the ring-down in digital silence, in runs that end inside
// and at blocks; the caller's floating-point mode is left as it was.
TEST(ResonatorBank, RunsOfSamplesAreBitIdenticalToSamplesOneByOne) {
  std::vector<int> input;
  std::mt19937 rng(77);
  for (int i = 0; i < 22050; ++i) input.push_back(std::uniform_int_distribution<int>(-32767, 32767)(rng));
  for (int i = 0; i < 5000; ++i) input.push_back(i % 3 ? -32768 : 32767);
  input.insert(input.end(), 44100, 0);
  TSAlg single(kRate, kA4, kBands), runs(kRate, kA4, kBands);
  for (int x : input) single.ProcessSample(x);
#if defined(__SSE__)
  const unsigned mode = _mm_getcsr() & ~0x3Fu;
#endif
  for (size_t at = 0; at < input.size();) {
    const size_t n = std::min<size_t>(std::uniform_int_distribution<size_t>(1, 600)(rng), input.size() - at);
    runs.ProcessSamples(input.data() + at, static_cast<unsigned>(n));
    at += n;
  }
#if defined(__SSE__)
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mode);
#endif
  for (int i = 0; i < kBands; ++i) {
    ASSERT_EQ(runs.Blocks().State1()[i], single.Blocks().State1()[i]) << "band " << i;
    ASSERT_EQ(runs.Blocks().State2()[i], single.Blocks().State2()[i]) << "band " << i;
    ASSERT_EQ(runs.Power()[i], single.Power()[i]) << "band " << i;
  }
  EXPECT_EQ(runs.Power()[kA4], 0.0f) << "the ring-down reached zero";
}

// Whole blocks advanced a range of lane vectors at a time (as the analyses' threads do) give the bank of
// samples fed one by one, bit for bit: noise, full-scale blocks summed in 64 bits, a retuning between two
// blocks (its coefficients also computed a range at a time), the ring-down in silence; at two rates
// (blocks of 5 and 11 samples) and in runs of any length.
TEST(ResonatorBank, WholeBlocksByRangesOfBandsAreBitIdenticalToSamplesOneByOne) {
  for (int rate : {22050, 44100}) {
    std::vector<int> input;
    std::mt19937 rng(78);
    for (int i = 0; i < rate; ++i) input.push_back(std::uniform_int_distribution<int>(-32767, 32767)(rng));
    for (int i = 0; i < 5000; ++i) input.push_back(i % 3 ? -32768 : 32767);
    input.insert(input.end(), 2 * rate, 0);
    // The samples past the last whole block stay gathered in the reference.
    TSAlg reference(rate, kA4, kBands);
    TResonatorBlocks blocks(rate, kA4, kBands, reference.InputGain(), reference.Smoothing());
    blocks.ComputeCoefficients(0.02f, 0.0f);
    const int B = blocks.BlockLength();
    const int retuneAt = rate / 2 / B * B;
    const int vectors = blocks.VectorCount();
    ASSERT_EQ(vectors, 11);
    const int wholeBlocks = static_cast<int>(input.size()) / B;
    for (int at = 0; at < wholeBlocks;) {
      if (at * B == retuneAt) {
        blocks.SetTuning(0.02f, 0.3f);
        const int cut = std::uniform_int_distribution<int>(1, vectors - 1)(rng);
        blocks.ComputeVectorCoefficients(cut, vectors, 0.3f);
        blocks.ComputeVectorCoefficients(0, cut, 0.3f);
      }
      int n = std::min(std::uniform_int_distribution<int>(1, 90)(rng), wholeBlocks - at);
      if (at * B < retuneAt) n = std::min(n, retuneAt / B - at);
      const int split = std::uniform_int_distribution<int>(0, vectors)(rng);
      blocks.AdvanceBlocks(input.data() + at * B, n, split, vectors);
      blocks.AdvanceBlocks(input.data() + at * B, n, 0, split);
      at += n;
    }
    for (int i = 0; i < wholeBlocks * B; ++i) {
      if (i == retuneAt) reference.ComputeCoefficients(0.02f, 0.3f);
      reference.ProcessSample(input[i]);
    }
    for (int i = 0; i < kBands; ++i) {
      ASSERT_EQ(blocks.State1()[i], reference.Blocks().State1()[i]) << rate << " band " << i;
      ASSERT_EQ(blocks.State2()[i], reference.Blocks().State2()[i]) << rate << " band " << i;
      ASSERT_EQ(blocks.Power()[i], reference.Power()[i]) << rate << " band " << i;
    }
    EXPECT_EQ(blocks.Power()[kA4], 0.0f) << "the ring-down reached zero";
  }
}

TEST(ResonatorBank, ClearStateForgetsTheSignal) {
  TSAlg bank(kRate, kA4, kBands);
  for (int n = 0; n < 1003; ++n) bank.ProcessSample(n % 7 * 4000 - 12000);
  bank.ClearState();
  for (int i = 0; i < kBands; ++i) EXPECT_EQ(bank.Power()[i], 0.0f);
  // A new block starts: four samples change nothing, the fifth closes it.
  for (int n = 0; n < 4; ++n) bank.ProcessSample(20000);
  EXPECT_EQ(bank.Power()[45], 0.0f);
  bank.ProcessSample(20000);
  EXPECT_GT(bank.Power()[45], 0.0f);
}

}  // namespace

// A run is narrow when every sample lies within +-32767: one sample just outside, anywhere in a run of
// any length (whole lane vectors, a tail, or both), makes it wide.
TEST(ResonatorBank, NarrowRunsFindTheOneWideSampleAnywhere) {
  for (const int wide : {32768, -32768, 40000, -2147483647 - 1, 2147483647}) {
    for (const long count : {1L, 7L, 8L, 9L, 16L, 44L, 485L}) {
      std::vector<int> samples(static_cast<size_t>(count));
      for (long i = 0; i < count; ++i) samples[static_cast<size_t>(i)] = (i % 2 ? 32767 : -32767);
      EXPECT_TRUE(TResonatorBlocks::Narrow(samples.data(), count)) << count;
      for (long at = 0; at < count; ++at) {
        const int kept = samples[static_cast<size_t>(at)];
        samples[static_cast<size_t>(at)] = wide;
        EXPECT_FALSE(TResonatorBlocks::Narrow(samples.data(), count)) << wide << " at " << at << " of " << count;
        samples[static_cast<size_t>(at)] = kept;
      }
    }
  }
  EXPECT_TRUE(TResonatorBlocks::Narrow(nullptr, 0));
}

// Bands are tuned several at a time: each band's kernels, matrices and frequency are those of the same
// band tuned alone (a bank of one band whose A4 index puts it at the same place), whatever its place in a
// group, at several block lengths, bandwidths and detunes; the padding lanes keep zero kernels.
TEST(ResonatorBank, EachBandTunesAsItWouldAlone) {
  struct TCase {
    int rate, bands;
    float bandwidth, detune;
  };
  for (const TCase& c : {TCase{44100, 88, 0.02f, 0.0f}, TCase{44100, 30, 0.06f, 0.37f},
                         TCase{8000, 13, 0.02f, -0.71f}, TCase{4000, 5, 0.5f, 0.1f}}) {
    const int a4 = c.bands / 2;
    TResonatorBlocks bank(c.rate, a4, c.bands, 1.0, 0.9f);
    bank.ComputeCoefficients(c.bandwidth, c.detune);
    for (int band = 0; band < c.bands; ++band) {
      TResonatorBlocks alone(c.rate, a4 - band, 1, 1.0, 0.9f);
      alone.ComputeCoefficients(c.bandwidth, c.detune);
      SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bands << " bands, band " << band);
      EXPECT_EQ(bank.Omega(band), alone.Omega(0));
      for (int d = 0; d < bank.BlockLength(); ++d) {
        EXPECT_EQ(bank.CosKernel(band, d), alone.CosKernel(0, d));
        EXPECT_EQ(bank.SinKernel(band, d), alone.SinKernel(0, d));
      }
      const TResonatorBlocks::TBandCoefficients x = bank.Coefficients(band), y = alone.Coefficients(0);
      EXPECT_EQ(std::vector<float>({x.a11, x.a12, x.a21, x.a22, x.b11, x.b12, x.b21, x.b22}),
                std::vector<float>({y.a11, y.a12, y.a21, y.a22, y.b11, y.b12, y.b21, y.b22}));
    }
    for (int band = c.bands; band < bank.VectorCount() * 8; ++band)
      for (int d = 0; d < bank.BlockLength(); ++d) {
        EXPECT_EQ(bank.CosKernel(band, d), 0) << band;
        EXPECT_EQ(bank.SinKernel(band, d), 0) << band;
      }
  }
}
