// The FFT octave analysis against FFTW, sox-made tones and the band layout.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "recognition/AnalysisWorkers.h"
#include "recognition/FftBandTransform.h"
#include "recognition/FftOctaves.h"
#include "recognition/FftTables.h"
#include "recognition/SemitoneFrequency.h"
#include "tests/recognition/RecognitionTestUtil.h"

namespace {

using rztest::Noise;
using rztest::SoxSamples;

// The points of group g for a block, windowed in double precision, in natural order.
std::vector<double> WindowedPoints(const std::vector<int>& block, int group) {
  const TFftGroup& g = FftGroup(group);
  const int per = g.loadType == 14 ? 4 : g.loadType == 13 ? 2 : 1;
  std::vector<double> points(g.points);
  for (int n = 0; n < g.points; ++n) {
    double p = 0;
    for (int j = 0; j < per; ++j) p += block[per * n + j];
    points[n] = p * (1.0 - std::cos(2.0 * std::numbers::pi * n / g.points));
  }
  return points;
}

// 2 |X_k|^2 for k = 0 .. N/2 computed by FFTW in double precision.
std::vector<double> FftwPowers(std::vector<double> points) {
  const int n = static_cast<int>(points.size());
  std::vector<fftw_complex> out(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, points.data(), out.data(), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  std::vector<double> power(n / 2 + 1);
  for (int k = 0; k <= n / 2; ++k) power[k] = 2.0 * (out[k][0] * out[k][0] + out[k][1] * out[k][1]);
  return power;
}

std::vector<float> OurPowers(const std::vector<int>& block, int group) {
  const TFftGroup& g = FftGroup(group);
  std::vector<float> work(kFftBlockSamples);
  FftLoad(block.data(), work.data(), g.points, g.loadType);
  FftPowerSpectrum(work.data(), g.points, g.bits);
  return work;
}

std::vector<int16_t> Row(const std::vector<int>& block) {
  std::vector<int16_t> levels(kBandCount);
  std::vector<float> work(kFftBlockSamples);
  ComputeFftRow(block.data(), levels.data(), work.data());
  return levels;
}

std::vector<int> Block(std::vector<int> samples, size_t offset = 0) {
  std::vector<int> block(kFftBlockSamples, 0);
  for (size_t i = 0; i < block.size() && offset + i < samples.size(); ++i) block[i] = samples[offset + i];
  return block;
}

TEST(SemitoneFrequency, IsTheEqualTemperedScaleToTwoDecimals) {
  EXPECT_DOUBLE_EQ(SemitoneFrequency[0], 32.70);
  EXPECT_DOUBLE_EQ(SemitoneFrequency[kA4Band], 440.00);
  EXPECT_DOUBLE_EQ(SemitoneFrequency[83], 3951.07);
  for (int i = 0; i < kBandCount; ++i) {
    const double exact = 440.0 * std::pow(2.0, (i - 45) / 12.0);
    EXPECT_NEAR(SemitoneFrequency[i], exact, 0.005 + 1e-9) << "band " << i;
    EXPECT_DOUBLE_EQ(SemitoneFrequency[i], std::round(exact * 100) / 100) << "band " << i;
  }
}

TEST(FftTables, HoldTrigonometryAndBitReversal) {
  BuildFftTables();
  BuildFftTables();  // idempotent
  const TFftTables& t = FftTables();
  EXPECT_EQ(t.powerOfTwo[0], 1);
  EXPECT_EQ(t.powerOfTwo[30], 1 << 30);
  EXPECT_EQ(t.sine[0], 0.0f);
  EXPECT_EQ(t.cosine[0], 1.0f);
  for (int k = 0; k < kFftTrigEntries; k += 97) {
    const double a = 2.0 * std::numbers::pi * k / kFftTableSize;
    EXPECT_NEAR(t.sine[k], std::sin(a), 1e-6);
    EXPECT_NEAR(t.cosine[k], std::cos(a), 1e-6);
  }
  EXPECT_NEAR(t.sine[8192], 0.0, 1e-6);
  EXPECT_NEAR(t.cosine[8192], -1.0, 1e-7);
  EXPECT_EQ(t.bitReverse12[1], 2048);
  EXPECT_EQ(t.bitReverse13[1], 4096);
  EXPECT_EQ(t.bitReverse14[3], 12288);
  for (unsigned m = 0; m < 4096; ++m) ASSERT_EQ(t.bitReverse12[t.bitReverse12[m]], m);
  for (unsigned m = 0; m < 16384; ++m) ASSERT_EQ(t.bitReverse14[t.bitReverse14[m]], m);
}

// Each band's bins depend only on its place in its octave.
TEST(FftBandBins, FollowThePositionTable) {
  const int lo[12] = {48, 51, 54, 57, 61, 64, 68, 72, 76, 81, 85, 90};
  const int hi[12] = {49, 52, 55, 58, 62, 66, 70, 74, 78, 83, 88, 93};
  for (int band = 12; band < kBandCount; ++band) {
    const TFftBandBins bins = FftBandBins(band);
    EXPECT_EQ(bins.lo, lo[band % 12]) << "band " << band;
    EXPECT_EQ(bins.hi, hi[band % 12]) << "band " << band;
  }
}

TEST(FftPermute, MatchesBitReversalForEverySize) {
  for (int bits = 9; bits <= 14; ++bits) {
    const int n = 1 << bits;
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    FftPermute(v.data(), n, bits);
    for (int i = 0; i < n; ++i) {
      unsigned r = 0;
      for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
      ASSERT_EQ(v[i], static_cast<float>(r)) << "bits " << bits << " index " << i;
    }
  }
}

struct PowerCase {
  const char* name;
  std::vector<int> block;
};

// Every bin of every group's power spectrum, against FFTW in double precision.
TEST(FftPowerSpectrum, AgreesWithFftwOnEveryBin) {
  const std::vector<PowerCase> cases = {
      {"noise", Block(Noise(kFftBlockSamples, 1))},
      {"quiet noise", Block(Noise(kFftBlockSamples, 2, 300))},
      {"chord", Block(SoxSamples("synth 1 sine 110 sine 440 sine 1661.22 sine 3000 gain -12 channels 1"))},
      {"square", Block(SoxSamples("synth 1 square 261.63 gain -1"))},
  };
  for (const PowerCase& c : cases) {
    for (int group = 1; group <= 6; ++group) {
      const TFftGroup& g = FftGroup(group);
      const std::vector<float> ours = OurPowers(c.block, group);
      const std::vector<double> oracle = FftwPowers(WindowedPoints(c.block, group));
      const double peak = *std::max_element(oracle.begin() + 1, oracle.end() - 1);
      ASSERT_GT(peak, 0.0);
      for (int k = 1; k < g.points / 2; ++k) {
        ASSERT_NEAR(ours[k], oracle[k], 2e-6 * peak + 1e-3 * oracle[k])
            << c.name << ", group " << group << ", bin " << k;
      }
    }
  }
}

// Band levels computed from FFTW's spectrum agree with the row's levels to a unit or two.
TEST(ComputeFftRow, LevelsAgreeWithFftw) {
  for (unsigned seed : {3u, 4u}) {
    const std::vector<int> block = Block(Noise(kFftBlockSamples, seed, 5000));
    const std::vector<int16_t> levels = Row(block);
    for (int group = 1; group <= 6; ++group) {
      const std::vector<double> oracle = FftwPowers(WindowedPoints(block, group));
      for (int band = 12 * group; band < 12 * group + 12; ++band) {
        const TFftBandBins bins = FftBandBins(band);
        double sum = 0.001;
        for (int k = bins.lo; k <= bins.hi; ++k) sum += oracle[k];
        const double expected = 500.0 * std::log(sum / FftGroup(group).divisor);
        EXPECT_NEAR(levels[band], expected, 1.5) << "seed " << seed << ", band " << band;
      }
    }
  }
}

// The row kernel computes only the bins the bands read, eight lanes at a time: its levels must be those of
// the whole spectrum (FftLoad, FftPowerSpectrum, the bins summed from the power floor up, 500 ln of the
// sum over the divisor) bit for bit, and so must the powers of the bins, on quiet and loud noise, tones, full-scale extremes and silence.
TEST(ComputeFftRow, LevelsAreThoseOfTheWholeSpectrumBitForBit) {
  std::vector<std::vector<int>> blocks;
  for (unsigned seed = 10; seed < 16; ++seed)
    for (int amplitude : {1, 40, 3000, 32767}) blocks.push_back(Block(Noise(kFftBlockSamples, seed, amplitude)));
  blocks.push_back(Block(SoxSamples("synth 1 sine 110 sine 440 sine 1661.22 sine 3000 gain -12 channels 1")));
  blocks.push_back(Block(SoxSamples("synth 1 square 261.63 gain -1")));
  blocks.push_back(Block(SoxSamples("synth 1 pluck 98 pluck 1318.51 channels 1 gain -3"), 2000));
  std::vector<int> extremes(kFftBlockSamples);
  for (size_t i = 0; i < extremes.size(); ++i) extremes[i] = (i * 7919 % 13) < 6 ? -32768 : 32767;
  blocks.push_back(extremes);
  blocks.push_back(std::vector<int>(kFftBlockSamples, -32768));
  std::vector<int> click(kFftBlockSamples, 0);
  click[5000] = 20000;
  blocks.push_back(click);
  blocks.push_back(std::vector<int>(kFftBlockSamples, 0));
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::vector<int16_t> levels = Row(blocks[b]);
    for (int group = 1; group <= 6; ++group) {
      const std::vector<float> spectrum = OurPowers(blocks[b], group);
      std::vector<float> work(kFftBlockSamples), power(kFftPowerBins);
      FftGroupPowers(blocks[b].data(), group, work.data(), power.data());
      for (int k = FftReadBins().lo; k <= FftReadBins().hi; ++k)
        ASSERT_EQ(std::bit_cast<uint32_t>(power[k]), std::bit_cast<uint32_t>(spectrum[k]))
            << "block " << b << ", group " << group << ", bin " << k;
      for (int band = 12 * group; band < 12 * group + 12; ++band) {
        const TFftBandBins bins = FftBandBins(band);
        float sum = 0.001f;
        for (int k = bins.lo; k <= bins.hi; ++k) sum += spectrum[k];
        const float x = sum / FftGroup(group).divisor;
        const auto expected = static_cast<int16_t>(static_cast<int>(500.0 * std::log(static_cast<double>(x))));
        ASSERT_EQ(levels[band], expected) << "block " << b << ", band " << band;
      }
    }
  }
}

TEST(ComputeFftRow, SilenceGivesTheFloorOfEachGroup) {
  const std::vector<int16_t> levels = Row(std::vector<int>(kFftBlockSamples, 0));
  const int floor[7] = {-5000, -13157, -12464, -11771, -11078, -10385, -9692};
  for (int band = 0; band < kBandCount; ++band) EXPECT_EQ(levels[band], floor[band / 12]) << "band " << band;
}

// A sox sine at the centre of each analysed band is the strongest band of the row; the lowest group stays
// at its fixed level whatever the sound.
TEST(ComputeFftRow, SineAtEachBandCentreIsTheStrongestBand) {
  // One run of sox makes every tone, one effects chain each: 0.8 s apiece, one after the other.
  constexpr size_t kToneSamples = 17640;
  std::string chains;
  for (int band = 12; band < kBandCount; ++band) {
    const double f = 440.0 * std::pow(2.0, (band - 45) / 12.0);
    chains += (chains.empty() ? "" : " : ") + std::string("synth 0.8 sine ") + std::to_string(f) + " gain -6";
  }
  const std::vector<int> tones = SoxSamples(chains);
  ASSERT_EQ(tones.size(), kToneSamples * (kBandCount - 12));
  for (int band = 12; band < kBandCount; ++band) {
    const double f = 440.0 * std::pow(2.0, (band - 45) / 12.0);
    const auto first = tones.begin() + static_cast<ptrdiff_t>(kToneSamples * (band - 12));
    const std::vector<int> tone(first, first + kToneSamples);
    const std::vector<int16_t> levels = Row(Block(tone));
    const int strongest = static_cast<int>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    EXPECT_EQ(strongest, band) << "tone " << f << " Hz";
    for (int low = 0; low < 12; ++low) EXPECT_EQ(levels[low], kFftLowBandLevel);
  }
}

}  // namespace

namespace {

// Every row of a run over a grid equals the row kernel on that row's own zero-padded block.
TEST(RunFftOctaves, EachRowReadsItsOwnBlockWithZerosOutside) {
  const std::vector<int> audio = SoxSamples("synth 1.5 pluck 220 pluck 330 pluck 1320 channels 1 gain -3");
  TMemorySamples samples(audio);
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 1000, -1, static_cast<int>(audio.size()), grid));
  std::vector<std::vector<int16_t>> rows(grid.rows, std::vector<int16_t>(kBandCount, -32000));
  RunFftOctaves(samples, grid, [&](int row) { return rows[row].data(); });
  for (int row = 0; row < grid.rows; row += 7) {
    std::vector<int> block(kFftBlockSamples, 0);
    samples.ReadInto(block.data(), grid.RowStart(row), kFftBlockSamples);
    ASSERT_EQ(rows[row], Row(block)) << "row " << row;
  }
  ASSERT_EQ(rows.back(), Row(Block(audio, grid.RowStart(grid.rows - 1))));
  for (const auto& row : rows) {
    for (int band = 0; band < 12; ++band) ASSERT_EQ(row[band], kFftLowBandLevel);
  }
}

// The rows computed on several cores are those of one core, byte for byte, and the progress ticks and the
// cancel checks come in the same number and order: at the usual step (runs of 256 rows) and at a long one
// (runs of as many rows as five blocks hold).
TEST(RunFftOctaves, EveryNumberOfWorkerThreadsGivesTheRowsOfOneCore) {
  const std::vector<int> audio = SoxSamples("synth 8 pluck 110 pluck 440 pluck 1760 channels 1 gain -6");
  TMemorySamples samples(audio);
  for (int tick : {10, 300}) {
    TAnalysisGrid grid;
    ASSERT_TRUE(MakeAnalysisGrid(tick, 333, -1, static_cast<int>(audio.size()), grid));
    if (tick == 10) {
      ASSERT_GT(grid.rows, 2 * kFftRowsPerRun) << "more than one run of rows";
    }
    std::vector<std::vector<int16_t>> expected;
    for (int workers : {1, 2, 3, 8}) {
      SetAnalysisWorkers(workers);
      std::vector<std::vector<int16_t>> rows(grid.rows, std::vector<int16_t>(kBandCount, 0));
      std::vector<int> asked;
      AnalysisProgressCount = 0;
      RunFftOctaves(samples, grid, [&](int row) {
        asked.push_back(row);
        return rows[row].data();
      });
      EXPECT_EQ(AnalysisProgressCount.load(), (grid.rows + grid.rowsPerTick - 1) / grid.rowsPerTick) << workers;
      ASSERT_EQ(asked.size(), static_cast<size_t>(grid.rows));
      for (int i = 0; i < grid.rows; ++i) ASSERT_EQ(asked[i], i) << "the rows are asked for in order";
      if (expected.empty()) expected = rows;
      for (int row = 0; row < grid.rows; ++row)
        ASSERT_EQ(rows[row], expected[row]) << tick << " ms, " << workers << " workers, row " << row;
    }
  }
  SetAnalysisWorkers(0);
}

// A cancel check that throws during an analysis on several threads ends it there, as on one core: the
// exception reaches the caller, the threads are stopped, and no row after the cancelling one is written.
TEST(RunFftOctaves, CancellingOnSeveralThreadsStopsAfterTheRun) {
  const std::vector<int> audio(22050 * 10, 0);
  TMemorySamples samples(audio);
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, static_cast<int>(audio.size()), grid));
  SetAnalysisWorkers(4);
  static int checks;
  checks = 0;
  AnalysisCancelHook = [] {
    if (++checks == 2) throw std::runtime_error("cancelled");
  };
  std::vector<std::vector<int16_t>> rows(grid.rows, std::vector<int16_t>(kBandCount, 0));
  int asked = 0;
  EXPECT_THROW(RunFftOctaves(samples, grid,
                             [&](int row) {
                               ++asked;
                               return rows[row].data();
                             }),
               std::runtime_error);
  AnalysisCancelHook = nullptr;
  SetAnalysisWorkers(0);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(asked, 101) << "the second check follows row 100";
}

TEST(TBlockReader, HandsOutEveryBlockAsTheSourceHasIt) {
  std::vector<int> audio(100000);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<int>(i % 30011) - 15000;
  TMemorySamples samples(audio);
  TBlockReader reader(samples, 1000);
  std::vector<int> expected(1000);
  for (int first : {-500, -500, 0, 1, 220, 5000, 5001, 9999, 60000, 98999, 99500, 120000}) {
    samples.ReadInto(expected.data(), first, 1000);
    const int* block = reader.Block(first);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), block)) << "first " << first;
  }
}

TEST(TMemorySamples, ReadsZerosOutsideTheAudio) {
  TMemorySamples samples({1, 2, 3, 4, 5});
  std::vector<int> out(9, 99);
  samples.ReadInto(out.data(), -2, 9);
  EXPECT_EQ(out, (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 0, 0}));
  samples.ReadInto(out.data(), 7, 3);
  EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 3), (std::vector<int>{0, 0, 0}));
  samples.ReadInto(out.data(), -20, 3);
  EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 3), (std::vector<int>{0, 0, 0}));
}

}  // namespace
