// MulDiv: the 64-bit product, halves rounded away from zero, -1 for a zero denominator or a result beyond 32 bits.
#include <gtest/gtest.h>

#include <climits>

#include "platform/base/MulDiv.h"

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroOverA64BitProduct) {
  const struct {
    int number, numerator, denominator, result;
  } cases[] = {
      {1, 10, 3, 3},
      {2, 10, 3, 7},
      {1, -10, 3, -3},
      {2, -10, 3, -7},
      {1, 5, 2, 3},
      {1, -5, 2, -3},
      {-1, 5, 2, -3},
      {-1, -5, 2, 3},
      {1, 5, -2, -3},
      {-1, 5, -2, 3},
      {3, 1, 4, 1},
      {1, 1, 4, 0},
      {0, 7, 5, 0},
      {7, 0, 0, -1},
      {0, 0, 0, -1},
      {46341, 46341, 46341, 46341},  // the product exceeds 32 bits
      {2000000000, 3, 4, 1500000000},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MAX, 2, 1, -1},
      {INT_MIN, -1, 1, -1},
      {INT_MIN, 1, 1, INT_MIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::MulDiv(c.number, c.numerator, c.denominator), c.result)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

}  // namespace
