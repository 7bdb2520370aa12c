#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/base/LargeBlocks.h"
#include "tests/support/Sanitizers.h"

namespace {

constexpr bool kOwnAllocator = rztest::kAddressSanitizer || rztest::kThreadSanitizer;

// A block of a megabyte freed and taken again is mapped anew each time, not carved from the heap, where
// its hole would stay resident.
TEST(LargeBlocksTest, ABlockFreedAndTakenAgainIsMappedEachTime) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own blocks";
  platform::KeepLargeBlocksMapped();
  constexpr size_t kSize = 1 << 20;
  for (int round = 0; round < 3; ++round) {
    const size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(kSize);
    ASSERT_NE(block, nullptr);
    std::memset(block, round, kSize);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + kSize) << "round " << round;
    std::free(block);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "round " << round;
  }
}

}  // namespace
