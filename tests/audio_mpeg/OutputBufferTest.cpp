// Two channels appended as interleaved pairs in one call give the samples of appending each channel on its
// own, up to the last sample that fits the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/mpeg/OutputBuffer.h"

TEST(OutputBuffer, PairsAreTheTwoRunsInterleavedUpToTheCapacity) {
  int16_t first[32], second[32], interleaved[64];
  for (int i = 0; i < 32; ++i) {
    first[i] = static_cast<int16_t>(100 + i);
    second[i] = static_cast<int16_t>(-100 - i);
    interleaved[2 * i] = first[i];
    interleaved[2 * i + 1] = second[i];
  }
  for (size_t capacity = 0; capacity <= 140; ++capacity) {
    SCOPED_TRACE(capacity);
    std::vector<int16_t> pairs(capacity + 8, 7), runs(capacity + 8, 7);
    OutputBuffer a, b;
    a.Reset(pairs.data(), 2, capacity);
    b.Reset(runs.data(), 2, capacity);
    for (int round = 0; round < 3; ++round) {
      a.AppendInterleaved(interleaved, 32);
      b.AppendRun(0, first, 32);
      b.AppendRun(1, second, 32);
    }
    EXPECT_EQ(pairs, runs);
  }
  std::vector<int16_t> block(64);
  OutputBuffer out;
  out.Reset(block.data(), 2, block.size());
  out.AppendInterleaved(interleaved, 32);
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(block[2 * i], first[i]);
    ASSERT_EQ(block[2 * i + 1], second[i]);
  }
}
