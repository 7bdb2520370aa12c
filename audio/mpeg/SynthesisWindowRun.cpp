/*
 * Supplies the synthesis output stage: the window table in the order each run reads it, the
 * portable run, a pair made of two single runs, and the choice of variant. The table is built
 * during static initialisation; SelectedVariant chooses on its first call and keeps that choice,
 * which SelectedWindowRun and SelectedWindowRunPair hand out.
 */
#include "audio/mpeg/SynthesisWindowRun.h"

#include <cstring>

#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/SynthesisWindow.h"

namespace mpeg {

namespace {

struct WindowTable {
  alignas(64) double d[16][32];
  WindowTable() {
    // Row i holds D[k + 32 (15 - i)] rounded to float, so row 0 holds D[480..511] and row 15 holds
    // D[0..31]; the rounding keeps each product with a float history value exact in double.
    for (unsigned i = 0; i < 16; ++i)
      for (unsigned k = 0; k < 32; ++k) d[i][k] = static_cast<float>(SynthesisWindow(k + 32 * (15 - i)));
  }
};

// Built during static initialisation, before any stream can exist.
const WindowTable kWindow;

// A pair as two single runs whose outputs are then interleaved.
template <WindowRunFunction run>
void PairOfRuns(const double (*history)[32], unsigned first, double scale, const double (*otherHistory)[32],
                unsigned otherFirst, double otherScale, int16_t* pcm) {
  alignas(32) int16_t a[32], b[32];
  run(history, first, scale, a);
  run(otherHistory, otherFirst, otherScale, b);
  // Interleaved eight samples at a time.
  typedef int16_t S8 __attribute__((vector_size(16)));
  // Each pass takes eight outputs of each run; for k = 8, a[8..15] and b[8..15] become pcm[16..31]
  // as a8, b8, a9, b9 and so on.
  for (unsigned k = 0; k < 32; k += 8) {
    S8 x, y;
    std::memcpy(&x, a + k, sizeof x);
    std::memcpy(&y, b + k, sizeof y);
    const S8 low = __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
    const S8 high = __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(pcm + 2 * k, &low, sizeof low);
    std::memcpy(pcm + 2 * k + 8, &high, sizeof high);
  }
}

constexpr WindowRunVariant kVariants[] = {
    {"portable", WindowRunPortable, PairOfRuns<WindowRunPortable>},
#ifdef RZ_WINDOW_RUN_X86
    {"avx2", WindowRunAvx2, WindowRunPairAvx2},
    {"avx512", WindowRunAvx512, PairOfRuns<WindowRunAvx512>},
#endif
};

// The last variant of the list the processor can run: they are listed from the slowest to the fastest.
const WindowRunVariant& SelectedVariant() {
  static const WindowRunVariant& selected = [&]() -> const WindowRunVariant& {
    // Starts at the portable variant, for which CanRun is true in every build, so a variant is
    // always returned.
    const WindowRunVariant* best = &kVariants[0];
    for (const WindowRunVariant& variant : kVariants)
      if (CanRun(variant)) best = &variant;
    return *best;
  }();
  return selected;
}

}  // namespace

const double (&WindowInRunOrder())[16][32] { return kWindow.d; }

void WindowRunPortable(const double (*history)[32], unsigned first, double scale, int16_t* pcm) {
  double sum[32] = {};
  for (unsigned i = 0; i < 16; ++i) {
    // The position wraps round the 16 positions; first = 3 reads positions 3..15, then 0..2.
    const double* v = history[(first + i) & 15u];
    const double* w = kWindow.d[i];
    for (unsigned k = 0; k < 32; ++k) sum[k] += v[k] * w[k];
  }
  // The sum is scaled in double and rounded to float before ToPcm16.
  for (unsigned k = 0; k < 32; ++k) pcm[k] = ToPcm16(static_cast<float>(scale * sum[k]));
}

WindowRunVariants AllWindowRuns() { return {kVariants, sizeof kVariants / sizeof kVariants[0]}; }

bool CanRun(const WindowRunVariant& variant) {
#ifdef RZ_WINDOW_RUN_X86
  // The AVX2 variant uses fused multiply-adds, so it needs FMA as well.
  if (variant.run == WindowRunAvx2) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (variant.run == WindowRunAvx512) return __builtin_cpu_supports("avx512f");
#endif
  return variant.run == WindowRunPortable;
}

WindowRunFunction SelectedWindowRun() { return SelectedVariant().run; }

WindowRunPairFunction SelectedWindowRunPair() { return SelectedVariant().pair; }

}  // namespace mpeg
