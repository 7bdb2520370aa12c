#include "audio/mpeg/SynthesisFilter.h"

#include <cmath>
#include <cstring>

#include "audio/mpeg/CpuDispatch.h"
#include "audio/mpeg/SynthesisWindowRun.h"

#ifdef RZ_WINDOW_RUN_X86
// GCC 12's AVX-512 headers start some conversions from an undefined register and warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace {

// Constants of the fast matrixing: 1 / (2 cos((2k + 1) pi / 2N)) for the DCT stages N = 32, 16, 8, 4, 2.
struct CosineConstants {
  alignas(16) float c32[16];
  alignas(16) float c16[8];
  alignas(16) float c8[4];
  float c4[2], c2[1];
  CosineConstants() {
    Fill(c32, 32);
    Fill(c16, 16);
    Fill(c8, 8);
    Fill(c4, 4);
    Fill(c2, 2);
  }
  static void Fill(float* c, int n) {
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < n / 2; ++k) c[k] = static_cast<float>(1.0 / (2.0 * std::cos((2 * k + 1) * pi / (2 * n))));
  }
};

// Built during static initialisation, before any stream can exist.
const CosineConstants kCosines;

// Four floats; the 32 values of the matrixing are held as eight of them.
typedef float F4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline F4 Load(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline F4 Reverse(F4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// Unnormalised 32-point DCT-II, X_m = sum_k x_k cos(m (2k + 1) pi / 64), by the recursive factorisation
// that splits a DCT of N points into two of N / 2: a_k = x_k + x_(N-1-k) and b_k = (x_k - x_(N-1-k)) c_k
// go to the halves, and X_2m = A_m, X_2m+1 = B_m + B_m+1 (X_N-1 = B_N/2-1) come back. The stages run
// breadth first over all groups at once; every value is formed by the same operations as in the
// recursion, so the result has the same bits.
class Dct32 {
public:
  // Inlined, so that it is built for the target of its caller.
  [[gnu::always_inline]] static void Run(const float* x, F4 (&X)[8]) {
    F4 t[8];
#pragma GCC unroll 8
    for (unsigned n = 0; n < 8; ++n) t[n] = Load(x + 4 * n);
    Split<8>(t, kCosines.c32);
    Split<4>(t, kCosines.c16);
    Split<2>(t, kCosines.c8);
    FourPointDcts(t);
    Join<2>(t);
    Join<4>(t);
    Join<8>(t);
#pragma GCC unroll 8
    for (unsigned n = 0; n < 8; ++n) X[n] = t[n];
  }

private:
  // The split of groups of `vectors` x 4 values (N = 32, 16, 8).
  template <unsigned vectors>
  [[gnu::always_inline]] static void Split(F4 (&t)[8], const float* c) {
    constexpr unsigned half = vectors / 2;
    F4 out[8];
#pragma GCC unroll 8
    for (unsigned g = 0; g < 8; g += vectors)
#pragma GCC unroll 8
      for (unsigned k = 0; k < half; ++k) {
        const F4 lo = t[g + k], hi = Reverse(t[g + vectors - 1 - k]);
        out[g + k] = lo + hi;
        out[g + half + k] = (lo - hi) * Load(c + 4 * k);
      }
#pragma GCC unroll 8
    for (unsigned n = 0; n < 8; ++n) t[n] = out[n];
  }

  // Four vectors turned so that lane j of each becomes vector j.
  [[gnu::always_inline]] static void Transpose(F4& a, F4& b, F4& c, F4& d) {
    const F4 abLow = __builtin_shufflevector(a, b, 0, 4, 1, 5), cdLow = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const F4 abHigh = __builtin_shufflevector(a, b, 2, 6, 3, 7), cdHigh = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5);
    b = __builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7);
    c = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5);
    d = __builtin_shufflevector(abHigh, cdHigh, 2, 3, 6, 7);
  }

  // The 4-point DCT within each vector [x0, x1, x2, x3]: the split a = [x0 + x3, x1 + x2],
  // b = [(x0 - x3) c0, (x1 - x2) c1]; the 2-point DCTs A = [a0 + a1, (a0 - a1) c], B likewise; the join
  // [A0, B0 + B1, A1, B1]. Run on four vectors at a time turned on their side, where every step is one
  // operation across vectors instead of shuffles within each.
  [[gnu::always_inline]] static void FourPointDcts(F4 (&t)[8]) {
    const F4 c0 = {kCosines.c4[0], kCosines.c4[0], kCosines.c4[0], kCosines.c4[0]};
    const F4 c1 = {kCosines.c4[1], kCosines.c4[1], kCosines.c4[1], kCosines.c4[1]};
    const F4 c2 = {kCosines.c2[0], kCosines.c2[0], kCosines.c2[0], kCosines.c2[0]};
#pragma GCC unroll 2
    for (unsigned g = 0; g < 8; g += 4) {
      F4 x0 = t[g], x1 = t[g + 1], x2 = t[g + 2], x3 = t[g + 3];
      Transpose(x0, x1, x2, x3);
      const F4 a0 = x0 + x3, a1 = x1 + x2, b0 = (x0 - x3) * c0, b1 = (x1 - x2) * c1;
      F4 y0 = a0 + a1, y2 = (a0 - a1) * c2, y3 = (b0 - b1) * c2;
      F4 y1 = (b0 + b1) + y3;
      Transpose(y0, y1, y2, y3);
      t[g] = y0;
      t[g + 1] = y1;
      t[g + 2] = y2;
      t[g + 3] = y3;
    }
  }

  // N = 8, 16, 32: groups of `vectors` x 4 values, A in the first half, B in the second, interleaved as
  // A_m, B_m + B_m+1, with the last B kept as it is.
  template <unsigned vectors>
  [[gnu::always_inline]] static void Join(F4 (&t)[8]) {
    constexpr unsigned half = vectors / 2;
    F4 out[8];
#pragma GCC unroll 8
    for (unsigned g = 0; g < 8; g += vectors)
#pragma GCC unroll 8
      for (unsigned m = 0; m < half; ++m) {
        const F4 a = t[g + m], b = t[g + half + m];
        F4 s;
        if (m + 1 < half) {
          s = b + __builtin_shufflevector(b, t[g + half + m + 1], 1, 2, 3, 4);
        } else {
          s = b + __builtin_shufflevector(b, b, 1, 2, 3, 3);
          s = __builtin_shufflevector(s, b, 0, 1, 2, 7);
        }
        out[g + 2 * m] = __builtin_shufflevector(a, s, 0, 4, 1, 5);
        out[g + 2 * m + 1] = __builtin_shufflevector(a, s, 2, 6, 3, 7);
      }
#pragma GCC unroll 8
    for (unsigned n = 0; n < 8; ++n) t[n] = out[n];
  }
};

// The matrixing of one run as eight vectors of four floats each: cur holds V_0..V_31, oth V_32..V_63.
// Inlined, so that it is built for the target of its caller.
[[gnu::always_inline]] inline void MatrixingVectors(const float* input, F4 (&cur)[8], F4 (&oth)[8]) {
  F4 X[8];  // X_4n .. X_4n+3
  Dct32::Run(input, X);
  F4 R[8];  // the same reversed and negated: R[n] = -X_4n+3 .. -X_4n
#pragma GCC unroll 8
  for (unsigned n = 0; n < 8; ++n) R[n] = -Reverse(X[n]);
  const F4 zero = {};
  // cur: X_16..X_31, 0, -X_31..-X_17; oth: -X_16..-X_1, -X_0..-X_15. Lanes 3 of R[n] and 4..6 of
  // R[n - 1] make a run of four values that crosses from one vector of X to the next.
  cur[0] = X[4];
  cur[1] = X[5];
  cur[2] = X[6];
  cur[3] = X[7];
  cur[4] = __builtin_shufflevector(zero, R[7], 0, 4, 5, 6);
  cur[5] = __builtin_shufflevector(R[7], R[6], 3, 4, 5, 6);
  cur[6] = __builtin_shufflevector(R[6], R[5], 3, 4, 5, 6);
  cur[7] = __builtin_shufflevector(R[5], R[4], 3, 4, 5, 6);
  oth[0] = __builtin_shufflevector(-X[4], R[3], 0, 4, 5, 6);
  oth[1] = __builtin_shufflevector(R[3], R[2], 3, 4, 5, 6);
  oth[2] = __builtin_shufflevector(R[2], R[1], 3, 4, 5, 6);
  oth[3] = __builtin_shufflevector(R[1], R[0], 3, 4, 5, 6);
  oth[4] = -X[0];
  oth[5] = -X[1];
  oth[6] = -X[2];
  oth[7] = -X[3];
}

// The matrixing of one run, written as V_0..V_31 to `curRow` and V_32..V_63 to `othRow`. Built for plain
// x86-64 and for AVX2, whose blends and permutes the shuffles need (the same operations, so the same bits).
RZ_AVX2_CLONES
void Matrixing(const float* input, double* curRow, double* othRow) {
  F4 cur[8], oth[8];
  MatrixingVectors(input, cur, oth);
  typedef double D4 __attribute__((vector_size(32)));
#pragma GCC unroll 8
  for (unsigned n = 0; n < 8; ++n) {
    const D4 c = __builtin_convertvector(cur[n], D4), o = __builtin_convertvector(oth[n], D4);
    std::memcpy(curRow + 4 * n, &c, sizeof c);
    std::memcpy(othRow + 4 * n, &o, sizeof o);
  }
}

#ifdef RZ_WINDOW_RUN_X86
// The same on AVX2 with each vector widened to doubles by one instruction (GCC widens a converted vector
// half by half and joins the halves).
__attribute__((target("avx2"))) void MatrixingAvx2(const float* input, double* curRow, double* othRow) {
  F4 cur[8], oth[8];
  MatrixingVectors(input, cur, oth);
#pragma GCC unroll 8
  for (unsigned n = 0; n < 8; ++n) {
    _mm256_storeu_pd(curRow + 4 * n, _mm256_cvtps_pd(__m128(cur[n])));
    _mm256_storeu_pd(othRow + 4 * n, _mm256_cvtps_pd(__m128(oth[n])));
  }
}
#endif

using MatrixingFunction = void (*)(const float* input, double* curRow, double* othRow);

MatrixingFunction SelectedMatrixing() {
#ifdef RZ_WINDOW_RUN_X86
  if (__builtin_cpu_supports("avx2")) return MatrixingAvx2;
#endif
  return Matrixing;
}

}  // namespace

SynthesisFilter::SynthesisFilter(unsigned channel, float scale) : channel_(channel), scale_(scale) { Reset(); }

void SynthesisFilter::Reset() {
  std::memset(history_, 0, sizeof history_);
  std::memset(input_, 0, sizeof input_);
  current_ = 0;
  position_ = 15;
}

// V_i = sum_k cos((16 + i)(2k + 1) pi / 64) S_k for i = 0..63 is X_(i+16) of the 32-point DCT, continued
// by its symmetries: V_i = X_(16+i) for i < 16, V_16 = 0, V_i = -X_(48-i) for 16 < i < 48,
// V_i = -X_(i-48) for i >= 48. V_0..V_31 go to the current buffer, V_32..V_63 to the other one.
void SynthesisFilter::ComputeNewV(const float* input) {
  static const MatrixingFunction matrixing = SelectedMatrixing();
  matrixing(input, history_[current_][position_], history_[current_ ^ 1][position_]);
}

// Output k = scale * sum_{i=0..15} V(i runs ago)[k or 32 + k] * D[k + 32 i]: positions i even of the
// current buffer hold V_k of that run, positions i odd hold V_32+k, because the buffers change roles
// after every run.
void SynthesisFilter::ComputePcmSamples(int16_t* pcm) {
  static const mpeg::WindowRunFunction run = mpeg::SelectedWindowRun();
  run(history_[current_], (position_ + 1) & 15u, scale_, pcm);
}

void SynthesisFilter::CalculatePcmSamples(OutputBuffer& out) {
  CalculatePcmSamples(input_, out);
  std::memset(input_, 0, sizeof input_);
}

void SynthesisFilter::CalculatePcmSamples(const float* input, OutputBuffer& out) {
  alignas(32) int16_t pcm[32];
  CalculatePcmSamples(input, pcm);
  out.AppendRun(channel_, pcm, 32);
}

void SynthesisFilter::Advance() {
  position_ = (position_ + 1) & 15u;
  current_ ^= 1u;
}

void SynthesisFilter::CalculatePcmSamples(const float* input, int16_t* pcm) {
  ComputeNewV(input);
  ComputePcmSamples(pcm);
  Advance();
}

void SynthesisFilter::CalculatePcmPair(SynthesisFilter& first, const float* firstInput, SynthesisFilter& second,
                                       const float* secondInput, int16_t* pcm) {
  static const mpeg::WindowRunPairFunction run = mpeg::SelectedWindowRunPair();
  first.ComputeNewV(firstInput);
  second.ComputeNewV(secondInput);
  run(first.history_[first.current_], (first.position_ + 1) & 15u, first.scale_, second.history_[second.current_],
      (second.position_ + 1) & 15u, second.scale_, pcm);
  first.Advance();
  second.Advance();
}
