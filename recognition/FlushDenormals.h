// Flushes subnormal floats to zero in the arithmetic of one scope (the SSE control word's FTZ and DAZ bits)
// and restores the caller's mode at its end.
//
// A resonator left ringing in digital silence decays through the subnormal range, where many processors
// take a slow path for every operation, and its smoothed power can settle on a subnormal fixed point
// (p * decay rounding back to p) instead of reaching zero. Results of normal operands that are themselves
// normal do not change; what would have been smaller than FLT_MIN becomes zero.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class TFlushDenormals {
public:
#if defined(__SSE__)
  static constexpr unsigned kBits = 0x8040;   // flush to zero (bit 15), denormals are zero (bit 6)
  static constexpr unsigned kFlags = 0x003F;  // the sticky exception flags, which are not part of the mode
  TFlushDenormals() : saved_(_mm_getcsr()) {
    if ((saved_ & kBits) != kBits) _mm_setcsr(saved_ | kBits);
  }
  // The caller's mode comes back; flags raised in the scope stay raised.
  ~TFlushDenormals() {
    if ((saved_ & kBits) != kBits) _mm_setcsr((saved_ & ~kFlags) | (_mm_getcsr() & kFlags));
  }

private:
  unsigned saved_;
#endif
public:
  TFlushDenormals(const TFlushDenormals&) = delete;
  TFlushDenormals& operator=(const TFlushDenormals&) = delete;
};
