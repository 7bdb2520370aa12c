/*
 * Renders an analysis as a fixed-size picture of pixel words, sampling one row per column and
 * giving one pixel to each band, and formats the line with its length and time step.
 */
#include "appmodel/GSPicture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "appmodel/ColorRamp.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace gspicture {

namespace {

int ClampToInt(double value) {
  // NaN gives 0, and values at or beyond either end of the int range saturate.
  if (!(value > INT_MIN)) return value != value ? 0 : INT_MIN;
  if (!(value < INT_MAX)) return INT_MAX;
  return static_cast<int>(value);  // truncates toward zero
}

}  // namespace

std::string TimeText(int rows, double step) {
  const int seconds = ClampToInt(std::trunc(double(rows) * step / kSampleRate));
  // Example: a step of 441 samples is exactly 20 ms, and 442 samples give 21.
  const int ms = ClampToInt(std::trunc(std::ceil(step * 1000.0 / kSampleRate)));
  char text[128];
  std::snprintf(text, sizeof text, Tr("appmodel", "Длина: %d с   Временной шаг: %d мс"), seconds, ms);
  return text;
}

// The product is taken in 64 bits, so a large row count times a column does not overflow int.
int RowOfColumn(int rows, int column) { return static_cast<int>(int64_t(rows) * column / kWidth); }

int Shade(int level, int maximum) { return std::max((level - maximum) / 5 + 999, 0); }

uint32_t PixelWord(int shade) {
  // The form colour keeps red in its low byte: 0x8080FF is red 255, green 128, blue 128.
  return BlendColor(0x000000, 0x8080FF, shade, 1000);
}

TPicture Draw(hfguess& analysis) {
  TPicture picture;
  picture.maximum = analysis.UpdateMax();
  // Every pixel starts as the shade-0 word, which is black, so an analysis without rows returns an
  // all-black picture.
  picture.words.assign(size_t(kWidth) * kHeight, PixelWord(0));
  // The row count is capped at INT_MAX for the int arithmetic below.
  const int rows = static_cast<int>(std::min<size_t>(analysis.rows.size(), INT_MAX));
  if (rows == 0) return picture;
  TGsRows::TReader reader(analysis.rows);
  for (int column = 0; column < kWidth; ++column) {
    const hguess& row = reader.Row(size_t(RowOfColumn(rows, column)));
    // Picture row 0 reads the highest band, so high pitches appear at the top.
    for (int r = 0; r < kHeight; ++r)
      picture.words[size_t(r) * kWidth + size_t(column)] =
          PixelWord(Shade(row.level[kBands - 1 - r], picture.maximum));
  }
  return picture;
}

}  // namespace gspicture
