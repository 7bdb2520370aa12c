// The output stage of one synthesis run: the 32 window sums over the 16 stored vectors, scaled, rounded
// to floats and converted to 16 bits. Built for every processor in plain C++, and on x86-64 also with
// AVX2 + FMA and with AVX-512; the one the processor can run is chosen once at start-up. All give the
// same bits: a product of two floats is exact in double precision, so a fused multiply-add rounds each
// term exactly as a multiply followed by an add, and every sum runs over i = 0..15 in the same order.
#pragma once

#include <cstdint>

namespace mpeg {

// history: 16 positions of 32 values (the floats of the V vectors, held as doubles); the run reads
// positions (first + i) mod 16 for i = 0..15 and weighs position i with window row i.
// pcm[k] = ToPcm16(float(scale * sum_i history[(first + i) mod 16][k] * D[k + 32 (15 - i)])).
using WindowRunFunction = void (*)(const double (*history)[32], unsigned first, double scale, int16_t* pcm);

// Two runs at once, of two filters with their own histories and scales (the two channels of a frame), the
// outputs interleaved: pcm[2k] is output k of the first run and pcm[2k + 1] output k of the second, each
// the bits the single run gives. Sharing the window's loads between the two runs is what makes it faster.
using WindowRunPairFunction = void (*)(const double (*history)[32], unsigned first, double scale,
                                       const double (*otherHistory)[32], unsigned otherFirst, double otherScale,
                                       int16_t* pcm);

struct WindowRunVariant {
  const char* name;
  WindowRunFunction run;
  WindowRunPairFunction pair;
};

// Every variant this build holds, the portable one first, with whether the processor can run it.
struct WindowRunVariants {
  const WindowRunVariant* list;
  unsigned count;
};
WindowRunVariants AllWindowRuns();
bool CanRun(const WindowRunVariant& variant);

// The fastest variant the processor can run.
WindowRunFunction SelectedWindowRun();
WindowRunPairFunction SelectedWindowRunPair();

// The window in the order a run reads it: row i, column k holds D[k + 32 (15 - i)] (64-byte aligned).
const double (&WindowInRunOrder())[16][32];

void WindowRunPortable(const double (*history)[32], unsigned first, double scale, int16_t* pcm);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RZ_WINDOW_RUN_X86 1
void WindowRunAvx2(const double (*history)[32], unsigned first, double scale, int16_t* pcm);
void WindowRunAvx512(const double (*history)[32], unsigned first, double scale, int16_t* pcm);
void WindowRunPairAvx2(const double (*history)[32], unsigned first, double scale, const double (*otherHistory)[32],
                       unsigned otherFirst, double otherScale, int16_t* pcm);
#endif

}  // namespace mpeg
