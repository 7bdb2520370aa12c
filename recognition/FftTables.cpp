/*
 * Builds the tables shared by the FFT analysis once, on first use from any thread: powers of two,
 * sine and cosine over half a turn, and bit reversals of 14, 13 and 12 bits. Every reader goes
 * through BuildFftTables first.
 */
#include "recognition/FftTables.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace {

TFftTables g_tables;
std::once_flag g_built;

// Bit b of value becomes bit bits - 1 - b; for example, value 1 with 3 bits gives 4.
uint16_t ReverseBits(unsigned value, int bits) {
  unsigned result = 0;
  for (int b = 0; b < bits; ++b) {
    result = (result << 1) | ((value >> b) & 1u);
  }
  return static_cast<uint16_t>(result);
}

void Fill() {
  for (int i = 0; i <= 30; ++i) {
    g_tables.powerOfTwo[i] = int32_t{1} << i;
  }
  // The angle is accumulated step by step in double precision, as the analysis has always built it.
  const double delta = 2.0 * std::numbers::pi / kFftTableSize;
  double angle = 0.0;
  // Entries 0 to 8192 span angles 0 to pi. The summed angle can differ from k * delta by rounding.
  for (int k = 0; k < kFftTrigEntries; ++k) {
    g_tables.sine[k] = static_cast<float>(std::sin(angle));
    g_tables.cosine[k] = static_cast<float>(std::cos(angle));
    angle += delta;
  }
  g_tables.sine[0] = 0.0f;
  g_tables.cosine[0] = 1.0f;
  for (unsigned m = 0; m < 16384; ++m) g_tables.bitReverse14[m] = ReverseBits(m, 14);
  for (unsigned m = 0; m < 8192; ++m) g_tables.bitReverse13[m] = ReverseBits(m, 13);
  for (unsigned m = 0; m < 4096; ++m) g_tables.bitReverse12[m] = ReverseBits(m, 12);
}

}  // namespace

// std::call_once makes concurrent first callers wait until Fill has finished.
void BuildFftTables() { std::call_once(g_built, Fill); }

void InitAnalysisTables() { BuildFftTables(); }

const TFftTables& FftTables() {
  BuildFftTables();
  return g_tables;
}
