// SHA-256 against coreutils' sha256sum over the lengths where the padding changes (55, 56, 63, 64 bytes and
// around) and a large input, each added in one piece and in uneven pieces.
#include "platform/base/Sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

std::string Sha256Sum(const std::string& bytes) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "in", bytes);
  const rztest::RunResult r = rztest::Run("sha256sum " + rztest::ShellQuote(dir / "in"));
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output.substr(0, 64);
}

TEST(Sha256, MatchesSha256sum) {
  for (const std::size_t size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 742392}) {
    std::string bytes(size, '\0');
    uint32_t state = 12345 + static_cast<uint32_t>(size);
    for (char& c : bytes) {
      state = state * 1664525u + 1013904223u;
      c = static_cast<char>(state >> 24);
    }
    const std::string expected = Sha256Sum(bytes);
    EXPECT_EQ(platform::HexDigest(platform::Sha256Of(bytes)), expected) << size;
    platform::Sha256 pieces;
    for (std::size_t at = 0, step = 1; at < size; at += step, step = step * 3 % 97 + 1)
      pieces.Add(std::string_view(bytes).substr(at, step));
    EXPECT_EQ(platform::HexDigest(pieces.Finish()), expected) << size << " in pieces";
  }
  EXPECT_EQ(platform::HexDigest(platform::Sha256Of("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
