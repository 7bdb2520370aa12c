// CRC-32 against Python's zlib.crc32 over empty, short and large inputs, and the catalogue's check value.
#include "platform/base/Crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

uint32_t ZlibCrc32(const std::vector<uint8_t>& bytes) {
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "in", bytes);
  const rztest::RunResult r = rztest::Run(std::string(rztest::Python()) +
                                          " -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], \"rb\").read()))' " +
                                          rztest::ShellQuote(dir / "in"));
  EXPECT_EQ(r.status, 0) << r.output;
  return static_cast<uint32_t>(std::stoul(r.output));
}

TEST(Crc32, MatchesZlib) {
  // Sizes cover empty input, lengths below and at four bytes, both sides of 256, and large
  // buffers.
  for (const std::size_t size : {0, 1, 3, 4, 255, 256, 4097, 742392}) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 777 + static_cast<uint32_t>(size);
    for (uint8_t& b : bytes) {
      // A linear congruential generator seeded by the size fills the bytes, taking the top byte of
      // each state.
      state = state * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(state >> 24);
    }
    EXPECT_EQ(platform::Crc32(bytes.data(), bytes.size()), ZlibCrc32(bytes)) << size;
  }
  const std::string check = "123456789";
  EXPECT_EQ(platform::Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

}  // namespace
