// Leakage, equalizer offsets and band delays of the note map.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recognition/NoteMapBands.h"
#include "recognition/SemitoneFrequency.h"

namespace {

// The level each analysis writes for silence; the FFT's by group, the lowest group at its fixed level.
TEST(NoteMapBands, SilenceLevelOfEachMethod) {
  const int fft[7] = {-5000, -13157, -12464, -11771, -11078, -10385, -9692};
  for (int k = 0; k < 84; ++k) {
    EXPECT_EQ(SilenceLevel(1, k), fft[k / 12]) << "band " << k;
    for (uint32_t method : {2u, 3u, 5u}) EXPECT_EQ(SilenceLevel(method, k), -11512) << "method " << method;
    for (uint32_t method : {0u, 4u, 6u, 0xFFFFFFFFu}) EXPECT_EQ(SilenceLevel(method, k), -32000) << "method " << method;
  }
}

TEST(NoteMapBands, LeakageConstant) { EXPECT_NEAR(NeighbourLeakage(), 0.0965482, 5e-8); }

TEST(NoteMapBands, EqualizerOffsets) {
  const struct {
    int gain, offset;
  } cases[] = {{1000, 0}, {500, -693}, {100, -2302}, {0, -11512}, {1, -6897}};
  for (const auto& c : cases) EXPECT_EQ(SemitoneGainOffset(c.gain), c.offset) << "gain " << c.gain;
}

TEST(NoteMapBands, FftDelaysHalvePerGroup) {
  int delay[84];
  FftBandDelays(60, delay);
  const int expected[7] = {19660, 9830, 4915, 2457, 1228, 614, 307};
  for (int k = 0; k < 84; ++k) EXPECT_EQ(delay[k], expected[k / 12]) << "band " << k;
  // At 100 each group from 1 on is late by the length of its block.
  FftBandDelays(100, delay);
  const int blocks[7] = {32768, 16384, 8192, 4096, 2048, 1024, 512};
  for (int k = 0; k < 84; ++k) EXPECT_EQ(delay[k], blocks[k / 12]) << "band " << k;
  FftBandDelays(0, delay);
  for (int k = 0; k < 84; ++k) EXPECT_EQ(delay[k], 0);
}

TEST(NoteMapBands, ResonatorAdvanceGrowsTowardsTheBass) {
  EXPECT_EQ(ResonatorBandAdvance(100, 0), 10732);
  EXPECT_EQ(ResonatorBandAdvance(100, 45), 797);
  EXPECT_EQ(ResonatorBandAdvance(100, 83), 88);
  for (int k = 0; k < 84; ++k) EXPECT_EQ(ResonatorBandAdvance(0, k), 0);
  for (int k = 1; k < 84; ++k) EXPECT_LE(ResonatorBandAdvance(50, k), ResonatorBandAdvance(50, k - 1));
}

TEST(NoteMapBands, LeakageSubtraction) {
  // Empty bands: a vanishing power gives trunc(500 ln 1e-10).
  std::vector<int16_t> empty(84, -32000);
  SubtractNeighbourLeakage(empty.data());
  for (int16_t level : empty) EXPECT_EQ(level, -11512);

  // A lone strong band keeps its level; its neighbours lose their share of its power, computed here
  // independently from the power sums.
  std::vector<int16_t> levels(84, -4000);
  levels[40] = 2000;
  const std::vector<int16_t> before = levels;
  SubtractNeighbourLeakage(levels.data());
  const double L = NeighbourLeakage();
  for (int k = 0; k < 84; ++k) {
    const double left = k > 0 ? std::exp(before[k - 1] / 500.0) : 0.0;
    const double right = k < 83 ? std::exp(before[k + 1] / 500.0) : 0.0;
    const double own = std::max(0.0, std::exp(before[k] / 500.0) - L * (left + right));
    EXPECT_EQ(levels[k], static_cast<int16_t>(static_cast<int>(500.0 * std::log(own + 1e-10)))) << "band " << k;
  }
  EXPECT_EQ(levels[39], -11512);  // the skirt of band 40 exceeds band 39's own power
  EXPECT_EQ(levels[40], 1999);    // 2000 less twice a tiny share
  EXPECT_LT(levels[0], -4000);    // band 0 has one neighbour only
  EXPECT_GT(levels[0], levels[20]);
}

}  // namespace
