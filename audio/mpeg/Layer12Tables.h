// Constant tables of layers I and II: scale factors, layer I requantisation, the layer II allocation
// tables with their quantisation classes, and the grouped-sample tables.
#pragma once

#include <array>
#include <cstdint>

namespace mpeg {

// 2 x 2^(-i/3) for i = 0 to 62; entry 63, which the format leaves undefined, is 0.
extern const std::array<float, 64> kScaleFactors;

// Layer I requantisation of an allocation a = 1 to 14 (sample length a + 1 bits): a code x becomes
// x * factor + offset. Entry 0 and the forbidden allocation 15 hold zeros.
struct Layer1Quantiser {
  float factor, offset;
};
extern const std::array<Layer1Quantiser, 16> kLayer1Quantisers;

// One quantisation class of layer II.
struct Layer2Class {
  unsigned steps;
  unsigned bits;          // bits of one code word; for grouped classes the bits of a whole triplet
  const float* grouping;  // grouped classes (3, 5, 9 steps): three requantised values per code word
  float factor;           // ungrouped classes: 2^(1 - bits)
  float c, d;
};

// The class of allocation value `allocation` in subband `subband`, or nullptr for allocation 0.
// table: the allocation table chosen by the frame (see Layer2AllocationTable).
enum class Layer2Table { kHighRate, kLowRate, kLowSamplingRate };
const Layer2Class* Layer2ClassFor(Layer2Table table, unsigned subband, unsigned allocation);

// Width of the allocation field of a subband.
unsigned Layer2AllocationBits(Layer2Table table, unsigned subband);

}  // namespace mpeg
