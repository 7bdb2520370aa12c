#include "audio/mpeg/SynthesisFilter.h"

#include <cmath>
#include <cstring>

#include "audio/mpeg/CpuDispatch.h"
#include "audio/mpeg/SynthesisWindow.h"

namespace {

// Constants of the fast matrixing: 1 / (2 cos((2k + 1) pi / 2N)) for the DCT stages N = 32, 16, 8, 4, 2.
struct CosineConstants {
  float c32[16], c16[8], c8[4], c4[2], c2[1];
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
  const float* For(int n) const {
    return n == 32 ? c32 : n == 16 ? c16 : n == 8 ? c8 : n == 4 ? c4 : c2;
  }
};

// Built during static initialisation, before any stream can exist.
const CosineConstants kCosines;

// The window in the order the output loop reads it: kWindow.w[j][k] = D[k + 32 (15 - j)].
// The values are floats; they are also held as doubles (exactly the same values) so that the products,
// formed in double precision, need no conversion of the window.
struct WindowTable {
  alignas(32) float w[16][32];
  alignas(32) double wd[16][32];
  WindowTable() {
    for (unsigned j = 0; j < 16; ++j)
      for (unsigned k = 0; k < 32; ++k) {
        w[j][k] = static_cast<float>(mpeg::SynthesisWindow(k + 32 * (15 - j)));
        wd[j][k] = w[j][k];
      }
  }
};
const WindowTable kWindow;

// Unnormalised DCT-II, X_m = sum_k x_k cos(m (2k + 1) pi / 2N), by the recursive factorisation that
// splits it into two DCTs of half the size.
template <int N>
struct Dct {
  static void Run(const float* x, float* X) {
    const float* c = kCosines.For(N);
    float a[N / 2], b[N / 2], A[N / 2], B[N / 2];
    Butterflies(x, c, a, b);
    Dct<N / 2>::Run(a, A);
    Dct<N / 2>::Run(b, B);
    for (int m = 0; m < N / 2 - 1; ++m) {
      X[2 * m] = A[m];
      X[2 * m + 1] = B[m] + B[m + 1];
    }
    X[N - 2] = A[N / 2 - 1];
    X[N - 1] = B[N / 2 - 1];
  }

  // a[k] = x[k] + x[N - 1 - k], b[k] = (x[k] - x[N - 1 - k]) c[k] for k < N / 2; from N = 8 up four at a
  // time in vectors, the mirrored half read backwards (the same operations, so the same bits).
  static void Butterflies(const float* x, const float* c, float* a, float* b) {
    if constexpr (N >= 8) {
      typedef float F4 __attribute__((vector_size(16)));
      for (int k = 0; k < N / 2; k += 4) {
        F4 lo, hi, ck;
        std::memcpy(&lo, x + k, sizeof lo);
        std::memcpy(&hi, x + N - 4 - k, sizeof hi);
        std::memcpy(&ck, c + k, sizeof ck);
        hi = __builtin_shufflevector(hi, hi, 3, 2, 1, 0);
        const F4 sum = lo + hi, difference = (lo - hi) * ck;
        std::memcpy(a + k, &sum, sizeof sum);
        std::memcpy(b + k, &difference, sizeof difference);
      }
    } else {
      for (int k = 0; k < N / 2; ++k) {
        a[k] = x[k] + x[N - 1 - k];
        b[k] = (x[k] - x[N - 1 - k]) * c[k];
      }
    }
  }
};
template <>
struct Dct<1> {
  static void Run(const float* x, float* X) { X[0] = x[0]; }
};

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
void SynthesisFilter::ComputeNewV() {
  float X[32];
  Dct<32>::Run(input_, X);
  float* cur = history_[current_][position_];
  float* curTwin = history_[current_][position_ + 16];
  float* oth = history_[current_ ^ 1][position_];
  float* othTwin = history_[current_ ^ 1][position_ + 16];
  // The same values as the rule above, written segment by segment without a test per element.
  float v[64];
  for (unsigned i = 0; i < 16; ++i) v[i] = X[16 + i];
  v[16] = 0.0f;
  for (unsigned i = 17; i < 48; ++i) v[i] = -X[48 - i];
  for (unsigned i = 48; i < 64; ++i) v[i] = -X[i - 48];
  std::memcpy(cur, v, 32 * sizeof(float));
  std::memcpy(curTwin, v, 32 * sizeof(float));
  std::memcpy(oth, v + 32, 32 * sizeof(float));
  std::memcpy(othTwin, v + 32, 32 * sizeof(float));
}

// Output k = scale * sum_{i=0..15} V(i runs ago)[k or 32 + k] * D[k + 32 i]: positions i even of the
// current buffer hold V_k of that run, positions i odd hold V_32+k, because the buffers change roles
// after every run.
namespace {

// The window sums of one run. Built for plain x86-64 and, chosen at run time where the processor has it,
// for AVX2, which sums four doubles at a time; both give the same bits (no fused multiply-add).
RZ_AVX2_CLONES
void WindowSums(const float (*history)[32], unsigned first, double (&sum)[32]) {
  typedef float F4 __attribute__((vector_size(16)));
  typedef double D4 __attribute__((vector_size(32)));
  // One accumulator per four outputs, kept in registers (written out: a loop over an array of them, or a
  // helper returning a vector, costs memory traffic or an ABI warning).
#define RZ_WINDOW_TERM(acc, at)                                   \
  {                                                               \
    F4 x;                                                         \
    D4 y;                                                         \
    std::memcpy(&x, v + (at), sizeof x);                          \
    std::memcpy(&y, w + (at), sizeof y);                          \
    acc += __builtin_convertvector(x, D4) * y;                    \
  }
  D4 a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
  for (unsigned j = 0; j < 16; ++j) {
    const float* v = history[first + j];
    const double* w = kWindow.wd[j];
    RZ_WINDOW_TERM(a0, 0)
    RZ_WINDOW_TERM(a1, 4)
    RZ_WINDOW_TERM(a2, 8)
    RZ_WINDOW_TERM(a3, 12)
    RZ_WINDOW_TERM(a4, 16)
    RZ_WINDOW_TERM(a5, 20)
    RZ_WINDOW_TERM(a6, 24)
    RZ_WINDOW_TERM(a7, 28)
  }
#undef RZ_WINDOW_TERM
  const D4 acc[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  std::memcpy(sum, acc, sizeof sum);
}

}  // namespace

void SynthesisFilter::ComputePcmSamples(OutputBuffer& out) {
  double sum[32];
  WindowSums(history_[current_], position_ + 1, sum);
  int16_t pcm[32];
  for (unsigned k = 0; k < 32; ++k) {
    // mpeg::ToPcm16 written as a clamp, which the compiler can run on vectors: the same results.
    float x = static_cast<float>(scale_ * sum[k]);
    x = x > 32767.0f ? 32767.0f : x;
    x = x < -32768.0f ? -32768.0f : x;
    pcm[k] = static_cast<int16_t>(static_cast<int>(x));
  }
  out.AppendRun(channel_, pcm, 32);
}

void SynthesisFilter::CalculatePcmSamples(OutputBuffer& out) {
  ComputeNewV();
  ComputePcmSamples(out);
  position_ = (position_ + 1) & 15u;
  current_ ^= 1u;
  std::memset(input_, 0, sizeof input_);
}
