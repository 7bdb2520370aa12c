// The x86-64 variants of the synthesis output stage. Each accumulator holds the sums of neighbouring
// outputs, four (AVX2) or eight (AVX-512) at a time; the conversion to 16 bits follows ToPcm16: round
// to float, clamp to the 16-bit range, truncate toward zero, keep the low 16 bits.
#include "audio/mpeg/SynthesisWindowRun.h"

#ifdef RZ_WINDOW_RUN_X86

// GCC 12's AVX-512 headers start some conversions from an undefined register and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace mpeg {

__attribute__((target("avx2,fma"))) void WindowRunAvx2(const double (*history)[32], unsigned first, double scale,
                                                       int16_t* pcm) {
  const double (*w)[32] = WindowInRunOrder();
  // Accumulators by name, so that they stay in registers.
  __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
  for (unsigned i = 0; i < 16; ++i) {
    const double* v = history[(first + i) & 15u];
    const double* d = w[i];
    a0 = _mm256_fmadd_pd(_mm256_load_pd(v), _mm256_load_pd(d), a0);
    a1 = _mm256_fmadd_pd(_mm256_load_pd(v + 4), _mm256_load_pd(d + 4), a1);
    a2 = _mm256_fmadd_pd(_mm256_load_pd(v + 8), _mm256_load_pd(d + 8), a2);
    a3 = _mm256_fmadd_pd(_mm256_load_pd(v + 12), _mm256_load_pd(d + 12), a3);
    a4 = _mm256_fmadd_pd(_mm256_load_pd(v + 16), _mm256_load_pd(d + 16), a4);
    a5 = _mm256_fmadd_pd(_mm256_load_pd(v + 20), _mm256_load_pd(d + 20), a5);
    a6 = _mm256_fmadd_pd(_mm256_load_pd(v + 24), _mm256_load_pd(d + 24), a6);
    a7 = _mm256_fmadd_pd(_mm256_load_pd(v + 28), _mm256_load_pd(d + 28), a7);
  }
  const __m256d a[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  const __m256d s = _mm256_set1_pd(scale);
  const __m128 high = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f);
  const __m128i lowBits = _mm_set1_epi32(0xFFFF);
  for (unsigned n = 0; n < 8; n += 2) {
    __m128i q[2];
    for (unsigned h = 0; h < 2; ++h) {
      __m128 x = _mm256_cvtpd_ps(_mm256_mul_pd(a[n + h], s));
      // The bound as the first operand, so that a NaN passes through as in ToPcm16.
      x = _mm_min_ps(high, x);
      x = _mm_max_ps(low, x);
      q[h] = _mm_and_si128(_mm_cvttps_epi32(x), lowBits);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 4 * n), _mm_packus_epi32(q[0], q[1]));
  }
}

__attribute__((target("avx512f"))) void WindowRunAvx512(const double (*history)[32], unsigned first, double scale,
                                                        int16_t* pcm) {
  const double (*w)[32] = WindowInRunOrder();
  __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
  for (unsigned i = 0; i < 16; ++i) {
    const double* v = history[(first + i) & 15u];
    const double* d = w[i];
    a0 = _mm512_fmadd_pd(_mm512_load_pd(v), _mm512_load_pd(d), a0);
    a1 = _mm512_fmadd_pd(_mm512_load_pd(v + 8), _mm512_load_pd(d + 8), a1);
    a2 = _mm512_fmadd_pd(_mm512_load_pd(v + 16), _mm512_load_pd(d + 16), a2);
    a3 = _mm512_fmadd_pd(_mm512_load_pd(v + 24), _mm512_load_pd(d + 24), a3);
  }
  const __m512d a[4] = {a0, a1, a2, a3};
  const __m512d s = _mm512_set1_pd(scale);
  const __m512 high = _mm512_set1_ps(32767.0f), low = _mm512_set1_ps(-32768.0f);
  for (unsigned n = 0; n < 4; n += 2) {
    const __m256 lo = _mm512_cvtpd_ps(_mm512_mul_pd(a[n], s));
    const __m256 hi = _mm512_cvtpd_ps(_mm512_mul_pd(a[n + 1], s));
    __m512 x = _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
    x = _mm512_min_ps(high, x);
    x = _mm512_max_ps(low, x);
    // vpmovdw keeps the low 16 bits of each value.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pcm + 8 * n), _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(x)));
  }
}

}  // namespace mpeg

#endif
