#include "audio/mpeg/SynthesisWindowRun.h"

#include "audio/mpeg/SynthesisFilter.h"
#include "audio/mpeg/SynthesisWindow.h"

namespace mpeg {

namespace {

struct WindowTable {
  alignas(64) double d[16][32];
  WindowTable() {
    for (unsigned i = 0; i < 16; ++i)
      for (unsigned k = 0; k < 32; ++k) d[i][k] = static_cast<float>(SynthesisWindow(k + 32 * (15 - i)));
  }
};

// Built during static initialisation, before any stream can exist.
const WindowTable kWindow;

constexpr WindowRunVariant kVariants[] = {
    {"portable", WindowRunPortable},
#ifdef RZ_WINDOW_RUN_X86
    {"avx2", WindowRunAvx2},
    {"avx512", WindowRunAvx512},
#endif
};

}  // namespace

const double (&WindowInRunOrder())[16][32] { return kWindow.d; }

void WindowRunPortable(const double (*history)[32], unsigned first, double scale, int16_t* pcm) {
  double sum[32] = {};
  for (unsigned i = 0; i < 16; ++i) {
    const double* v = history[(first + i) & 15u];
    const double* w = kWindow.d[i];
    for (unsigned k = 0; k < 32; ++k) sum[k] += v[k] * w[k];
  }
  for (unsigned k = 0; k < 32; ++k) pcm[k] = ToPcm16(static_cast<float>(scale * sum[k]));
}

WindowRunVariants AllWindowRuns() { return {kVariants, sizeof kVariants / sizeof kVariants[0]}; }

bool CanRun(const WindowRunVariant& variant) {
#ifdef RZ_WINDOW_RUN_X86
  if (variant.run == WindowRunAvx2) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (variant.run == WindowRunAvx512) return __builtin_cpu_supports("avx512f");
#endif
  return variant.run == WindowRunPortable;
}

WindowRunFunction SelectedWindowRun() {
  static const WindowRunFunction selected = [] {
    const WindowRunVariants all = AllWindowRuns();
    WindowRunFunction best = WindowRunPortable;
    for (unsigned n = 0; n < all.count; ++n)
      if (CanRun(all.list[n])) best = all.list[n].run;  // listed from the slowest to the fastest
    return best;
  }();
  return selected;
}

}  // namespace mpeg
