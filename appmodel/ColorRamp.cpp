/*
 * Builds colour tables by stepping each byte channel linearly between end colours; every result
 * has its red and blue bytes exchanged.
 */
#include "appmodel/ColorRamp.h"

#include <algorithm>

// The low byte moves up two places and the third byte moves down, and the top byte is dropped, so
// 0x123456 gives 0x563412.
uint32_t SwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

uint32_t BlendColor(uint32_t a, uint32_t b, int i, int n) {
  // An empty ramp has no step to divide by: it stays at its first colour.
  if (n <= 0) return SwapRedBlue(a);
  const int k = std::max(i, 0);
  auto channel = [&](int shift) {
    const int xa = static_cast<int>((a >> shift) & 0xFF);
    const int xb = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<uint32_t>(xa + k * (xb - xa) / n) & 0xFF;
  };
  const uint32_t red = channel(0), green = channel(8), blue = channel(16);
  return (red << 16) | (green << 8) | blue;
}

void MakeGradient(int table[], uint32_t a, uint32_t b, int n) {
  // Entry i lies i/n of the way from a, so the last entry stops one step short of b.
  for (int i = 0; i < n; ++i) table[i] = static_cast<int>(BlendColor(a, b, i, n));
}

void MakeGradient3(int table[], uint32_t a, uint32_t b, uint32_t c, int n) {
  const int m = n / 2;
  MakeGradient(table, a, b, m);
  // With n = 501, m = 250: entries 0 to 249 run from a toward b, and entry 250 starts exactly at
  // b.
  MakeGradient(table + m, b, c, n - m);
}
