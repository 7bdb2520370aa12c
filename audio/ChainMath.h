// Small helpers of the conversion chain's integer arithmetic.
#pragma once

#include <cstdint>

// a × b, saturated to the 32-bit range: a frame index scaled past 32 bits is past the end of any stream,
// and the saturated value keeps it there instead of wrapping back into the data.
constexpr uint32_t SaturatingMul(uint32_t a, uint32_t b) {
  const uint64_t p = uint64_t(a) * b;
  return p > UINT32_MAX ? UINT32_MAX : uint32_t(p);
}

// The largest frame count whose samples (count × frameSize) still fit in 32 bits.
constexpr uint32_t MaxFramesFor(uint32_t count, uint32_t frameSize) {
  return frameSize == 0 || count <= UINT32_MAX / frameSize ? count : UINT32_MAX / frameSize;
}
