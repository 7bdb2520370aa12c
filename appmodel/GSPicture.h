// The GS window's picture apart from its widgets (no Qt): the length and step line and the 450 x 84 pixels
// of an analysis, loudest band near RGB (127, 127, 254), everything 4995 or more below the maximum black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/hguess.h"

namespace gspicture {

inline constexpr int kWidth = 450;
inline constexpr int kHeight = kBands;  // one pixel row per band, the highest band on top
inline constexpr int kSampleRate = 22050;

// "Длина: %d с   Временной шаг: %d мс": whole seconds of rows x step samples, and the step in
// milliseconds rounded up (220 samples are 10 ms, 221 samples 11 ms).
std::string TimeText(int rows, double step);

// The row a picture column samples: rows x column / 450, so fewer than 450 rows repeat across columns.
int RowOfColumn(int rows, int column);

// The shade of a level against the analysis' maximum: (level - maximum) / 5 + 999, negative as 0.
int Shade(int level, int maximum);

// The pixel word of a shade as it is written into a 32-bit bitmap: BlendColor from black to the form
// colour red 255, green 128, blue 128, which exchanges red and blue; the bitmap's low byte is the red on
// screen, so the pixel shows (c x 128 / 1000, c x 128 / 1000, c x 255 / 1000).
uint32_t PixelWord(int shade);

struct TPicture {
  // kHeight rows of kWidth pixel words, the top row first.
  std::vector<uint32_t> words;
  int maximum = 0;  // hfguess::UpdateMax of the analysis
};

// Draws the analysis (and refreshes its maxLevel). An analysis without rows has nothing to sample: its
// picture is black.
TPicture Draw(hfguess& analysis);

}  // namespace gspicture
