// number × numerator / denominator as the Windows kernel computes it: the product in 64 bits, the quotient
// rounded to the nearest integer with halves away from zero; -1 when the denominator is 0 or the result
// does not fit in 32 bits.
#pragma once

#include <cstdint>
#include <limits>

namespace platform {

constexpr int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = int64_t(number) * numerator;
  int64_t quotient = product / denominator;
  const int64_t remainder = product % denominator;
  // |remainder| < |denominator| <= 2^31, so twice it cannot overflow.
  const int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
  const int64_t magnitude = denominator < 0 ? -int64_t(denominator) : int64_t(denominator);
  if (twice >= magnitude) quotient += (product < 0) != (denominator < 0) ? -1 : 1;
  if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) return -1;
  return int(quotient);
}

}  // namespace platform
