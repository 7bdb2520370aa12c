// The sample types of the conversion chain.
#pragma once

#include <cstdint>

// A long sample: one audio sample at 16-bit scale held in a signed 32-bit integer. Every stage of the
// conversion chain works on long samples, frames interleaved by channel. The long streams deliver values in
// kLongSampleMin .. kLongSampleMax and every later stage averages or interpolates, so no stage clips.
using LongSample = int32_t;

inline constexpr LongSample kLongSampleMin = -32768;
inline constexpr LongSample kLongSampleMax = 32767;

// The sample widths of the chain's output.
enum TSampleFormat : uint8_t {
  sf8bits,   // unsigned byte, 128 is silence
  sf16bits,  // signed 16-bit little-endian
  sf32bits,  // signed 32-bit holding the long sample unchanged, at 16-bit scale
};

// 8 bits select sf8bits, 16 select sf16bits, any other width sf32bits.
constexpr TSampleFormat SampleFormatFromBits(unsigned bits) {
  return bits == 8 ? sf8bits : bits == 16 ? sf16bits : sf32bits;
}

// Bytes one sample takes in the given output width.
constexpr unsigned BytesPerSample(TSampleFormat format) {
  return format == sf8bits ? 1u : format == sf16bits ? 2u : 4u;
}
