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

namespace {

// Four sums of a run scaled and converted to 16 bits as ToPcm16 converts (see WindowRunAvx2), as the low
// 16 bits of four 32-bit lanes.
__attribute__((target("avx2,fma"))) inline __m128i ToPcm16Lanes(__m256d sum, __m256d scale) {
  __m128 x = _mm256_cvtpd_ps(_mm256_mul_pd(sum, scale));
  x = _mm_min_ps(_mm_set1_ps(32767.0f), x);
  x = _mm_max_ps(_mm_set1_ps(-32768.0f), x);
  return _mm_and_si128(_mm_cvttps_epi32(x), _mm_set1_epi32(0xFFFF));
}

}  // namespace

// Half the columns of both runs at a time: eight accumulators, four per run, and each window vector loaded
// once for the two runs (384 loads of four doubles instead of 512). Each sum runs over i = 0..15 in the
// single run's order, so every output has its bits.
__attribute__((target("avx2,fma"))) void WindowRunPairAvx2(const double (*history)[32], unsigned first, double scale,
                                                           const double (*otherHistory)[32], unsigned otherFirst,
                                                           double otherScale, int16_t* pcm) {
  const double(*w)[32] = WindowInRunOrder();
  const __m256d s = _mm256_set1_pd(scale), t = _mm256_set1_pd(otherScale);
  for (unsigned half = 0; half < 32; half += 16) {
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    for (unsigned i = 0; i < 16; ++i) {
      const double* v = history[(first + i) & 15u] + half;
      const double* u = otherHistory[(otherFirst + i) & 15u] + half;
      const double* d = w[i] + half;
      __m256d d0 = _mm256_load_pd(d), d1 = _mm256_load_pd(d + 4), d2 = _mm256_load_pd(d + 8),
              d3 = _mm256_load_pd(d + 12);
      // Held in registers: left to itself, the compiler folds the window's loads into both runs' products
      // and loads every vector twice.
      asm("" : "+x"(d0), "+x"(d1), "+x"(d2), "+x"(d3));
      a0 = _mm256_fmadd_pd(_mm256_load_pd(v), d0, a0);
      a1 = _mm256_fmadd_pd(_mm256_load_pd(v + 4), d1, a1);
      a2 = _mm256_fmadd_pd(_mm256_load_pd(v + 8), d2, a2);
      a3 = _mm256_fmadd_pd(_mm256_load_pd(v + 12), d3, a3);
      b0 = _mm256_fmadd_pd(_mm256_load_pd(u), d0, b0);
      b1 = _mm256_fmadd_pd(_mm256_load_pd(u + 4), d1, b1);
      b2 = _mm256_fmadd_pd(_mm256_load_pd(u + 8), d2, b2);
      b3 = _mm256_fmadd_pd(_mm256_load_pd(u + 12), d3, b3);
    }
    // Outputs half .. half + 7 of each run, then half + 8 .. half + 15, interleaved a sample at a time.
    const __m128i a01 = _mm_packus_epi32(ToPcm16Lanes(a0, s), ToPcm16Lanes(a1, s));
    const __m128i b01 = _mm_packus_epi32(ToPcm16Lanes(b0, t), ToPcm16Lanes(b1, t));
    const __m128i a23 = _mm_packus_epi32(ToPcm16Lanes(a2, s), ToPcm16Lanes(a3, s));
    const __m128i b23 = _mm_packus_epi32(ToPcm16Lanes(b2, t), ToPcm16Lanes(b3, t));
    auto* out = reinterpret_cast<__m128i*>(pcm + 2 * half);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(a01, b01));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(a01, b01));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(a23, b23));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(a23, b23));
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
