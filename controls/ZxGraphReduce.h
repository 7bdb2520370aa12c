// Colour reduction of true-colour pictures to 8-bit palettes: the six mapping methods of ZxGraph, on
// device-independent bitmaps in memory, without Qt.
#pragma once

#include <array>
#include <cstdint>

#include "controls/Dib.h"

namespace controls {

enum TMappingMethod {
  mmHistogram = 0,
  mmQuantize = 1,
  mmTrunc784 = 2,
  mmTrunc666 = 3,
  mmTripel = 4,
  mmGrayscale = 5
};

// For every channel value, the index of the nearest of n evenly chosen levels (ties go to the lower one):
// 4 levels 0, 85, 170, 255; 6 levels 0, 51, ... 255; 7 levels 0, 43, 85, 128, 170, 213, 255; 8 levels 0, 36,
// 73, 109, 146, 182, 219, 255.
struct TLevelTable {
  std::array<uint8_t, 8> levels{};
  int count = 0;
  std::array<uint8_t, 256> nearest{};
};
const TLevelTable& Levels4();
const TLevelTable& Levels6();
const TLevelTable& Levels7();
const TLevelTable& Levels8();

// Reduces a 24-bit picture to 8-bit indices and a table of 256 colours by the method; rows keep their stored
// order. The colours-used field is the number of boxes for mmQuantize, 224 for mmTrunc784, 216 for
// mmTrunc666 and 0 otherwise. wanted is the number of colours mmHistogram may choose (256 for 8 bits).
TDib ReduceTo8Bit(const TDib& rgb, TMappingMethod method, int wanted = 256);

}  // namespace controls
