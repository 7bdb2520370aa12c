#include "recognition/ResonatorBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "recognition/FlushDenormals.h"
#include "recognition/VectorClones.h"
#include "platform/base/Translation.h"

using platform::Tr;

namespace {

constexpr int kLanes = 8;
// Bands whose coefficients are computed at once (doubles in a vector).
constexpr int kBandLanes = 4;
// Kernel rows begin on cache lines, so that threads retuning whole lines of bands share none.
constexpr int kLineLanes = static_cast<int>(kCacheLine / sizeof(int32_t));
constexpr double kSemitoneLog = 0.057762265046662;  // ln 2 / 12
constexpr double kA4Radians = 2764.601535159018;    // 2 pi 440
constexpr double kInt32Max = 2147483647.0;

// Explicit vectors keep the block work at a handful of instructions per band whatever the optimiser
// decides; the AVX2 clones are picked at load time where the processor has it. Both clones do the same
// IEEE operations in the same order, so they give identical results.
typedef int32_t v8i __attribute__((vector_size(32)));
typedef float v8f __attribute__((vector_size(32)));
typedef double v4d __attribute__((vector_size(32)));
typedef int64_t v4l __attribute__((vector_size(32)));
typedef int32_t v4i __attribute__((vector_size(16)));
typedef float v4f __attribute__((vector_size(16)));


// Unaligned loads and stores; no vector is passed or returned by value, which keeps the calling
// convention the same whether or not the clone has AVX.
template <class V, class T>
inline void Load(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}

template <class V, class T>
inline void Store(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Block sums of samples within +-32767: the kernels' scale keeps every sum within 32 bits.
RZ_VECTOR_CLONES
void SumNarrow(const int* samples, int count, const int32_t* cosKernel, const int32_t* sinKernel, int padded,
               int stride, float* sum1, float* sum2) {
  for (int j = 0; j < padded; j += kLanes) {
    v8i acc1 = {};
    v8i acc2 = {};
    for (int d = 0; d < count; ++d) {
      const v8i x = v8i{} + samples[d];
      v8i k1, k2;
      Load(k1, cosKernel + d * stride + j);
      Load(k2, sinKernel + d * stride + j);
      acc1 += x * k1;
      acc2 += x * k2;
    }
    const v8f f1 = __builtin_convertvector(acc1, v8f);
    const v8f f2 = __builtin_convertvector(acc2, v8f);
    Store(sum1 + j, f1);
    Store(sum2 + j, f2);
  }
}

// x' = A x + b s, power = smoothing * power + |x'|^2, for every lane.
RZ_VECTOR_CLONES
void Advance(int padded, float smoothing, const float* a11, const float* a12, const float* a21, const float* a22,
             const float* b11, const float* b12, const float* b21, const float* b22, const float* sum1,
             const float* sum2, float* x1, float* x2, float* power) {
  const v8f decay = v8f{} + smoothing;
  for (int j = 0; j < padded; j += kLanes) {
    v8f s1, s2, y1, y2, c11, c12, c21, c22, d11, d12, d21, d22, p;
    Load(s1, sum1 + j);
    Load(s2, sum2 + j);
    Load(y1, x1 + j);
    Load(y2, x2 + j);
    Load(c11, a11 + j);
    Load(c12, a12 + j);
    Load(c21, a21 + j);
    Load(c22, a22 + j);
    Load(d11, b11 + j);
    Load(d12, b12 + j);
    Load(d21, b21 + j);
    Load(d22, b22 + j);
    Load(p, power + j);
    const v8f n1 = c11 * y1 + c12 * y2 + d11 * s1 + d12 * s2;
    const v8f n2 = c21 * y1 + c22 * y2 + d21 * s1 + d22 * s2;
    const v8f np = decay * p + n1 * n1 + n2 * n2;
    Store(x1 + j, n1);
    Store(x2 + j, n2);
    Store(power + j, np);
  }
}

// The fixed inputs of every lane and the state the run advances.
struct TLaneArrays {
  const int32_t* cosKernel;
  const int32_t* sinKernel;
  int stride;  // of the kernels' rows
  float smoothing;
  const float *a11, *a12, *a21, *a22, *b11, *b12, *b21, *b22;
  float *x1, *x2, *power;
};

// SumNarrow then Advance for every block of a run, one lane vector at a time with its state held in
// registers: the same operations on every lane as block by block. samples are in time order, so the
// sample at distance d from a block's last one is last[-d].
RZ_VECTOR_CLONES
void AdvanceNarrowBlocks(const TLaneArrays& a, const int* samples, int blockLength, int blocks, int firstLane,
                         int lastLane) {
  const v8f decay = v8f{} + a.smoothing;
  for (int j = firstLane; j < lastLane; j += kLanes) {
    v8f y1, y2, p, c11, c12, c21, c22, d11, d12, d21, d22;
    Load(y1, a.x1 + j);
    Load(y2, a.x2 + j);
    Load(p, a.power + j);
    Load(c11, a.a11 + j);
    Load(c12, a.a12 + j);
    Load(c21, a.a21 + j);
    Load(c22, a.a22 + j);
    Load(d11, a.b11 + j);
    Load(d12, a.b12 + j);
    Load(d21, a.b21 + j);
    Load(d22, a.b22 + j);
    for (int b = 0; b < blocks; ++b) {
      const int* last = samples + (b + 1) * blockLength - 1;
      v8i acc1 = {};
      v8i acc2 = {};
      for (int d = 0; d < blockLength; ++d) {
        const v8i x = v8i{} + last[-d];
        v8i k1, k2;
        Load(k1, a.cosKernel + d * a.stride + j);
        Load(k2, a.sinKernel + d * a.stride + j);
        acc1 += x * k1;
        acc2 += x * k2;
      }
      const v8f s1 = __builtin_convertvector(acc1, v8f);
      const v8f s2 = __builtin_convertvector(acc2, v8f);
      const v8f n1 = c11 * y1 + c12 * y2 + d11 * s1 + d12 * s2;
      const v8f n2 = c21 * y1 + c22 * y2 + d21 * s1 + d22 * s2;
      p = decay * p + n1 * n1 + n2 * n2;
      y1 = n1;
      y2 = n2;
    }
    Store(a.x1 + j, y1);
    Store(a.x2 + j, y2);
    Store(a.power + j, p);
  }
}

// What the coefficients of a band need besides its q = exp((-c + i h) omega).
struct TBandFormulas {
  double c, h, l, r, u, v;
  int blockLength;
  int stride;  // of the kernels' rows
};

struct TMatrixArrays {
  float *a11, *a12, *a21, *a22, *b11, *b12, *b21, *b22;
};

// Lanes of `v` into p[0..count): the lanes past a group's last band are never stored (padding lanes keep
// zero kernels).
template <class V, class T>
inline void StoreLanes(T* p, const V& v, int count) {
  if (count == kBandLanes) {
    Store(p, v);
    return;
  }
  for (int lane = 0; lane < count; ++lane) p[lane] = v[lane];
}

// sum += |x|, lane by lane (fabs: the sign bit cleared).
inline void AddAbs(v4d& sum, const v4d& x) {
  sum += reinterpret_cast<v4d>(reinterpret_cast<v4l>(x) & (v4l{} + 0x7FFFFFFFFFFFFFFF));
}

// The kernels and the state matrices of four bands (bands [first, first + count)) from their q: the powers
// q^k by repeated complex multiplication, twice (first for the kernels' scales, then for the kernels
// themselves: the same products, so the same values; after each pass p = q^B), lane by lane the same IEEE
// operations as one band at a time, a quarter of the instructions.
RZ_VECTOR_CLONES
void BandGroupCoefficients(const TBandFormulas& f, const double* qReIn, const double* qImIn, int count, int first,
                           int32_t* cosKernel, int32_t* sinKernel, const TMatrixArrays& m) {
  v4d qRe, qIm;
  Load(qRe, qReIn);
  Load(qIm, qImIn);
  v4d pRe = qRe, pIm = qIm;
  v4d sumRe = v4d{} + 1.0, sumIm = v4d{};
  auto next = [&] {
    const v4d nRe = pRe * qRe - pIm * qIm;
    const v4d nIm = pRe * qIm + pIm * qRe;
    pRe = nRe;
    pIm = nIm;
  };
  const int B = f.blockLength;
  for (int k = 1; k < B; ++k) {
    AddAbs(sumRe, pRe);
    AddAbs(sumIm, pIm);
    next();
  }
  const v4d M = kInt32Max / (32767.0 * sumRe);
  const v4d N = kInt32Max / (32767.0 * sumIm);  // infinite for a one-sample block: no sine kernel
  StoreLanes(cosKernel + first, __builtin_convertvector(M, v4i), count);
  StoreLanes(sinKernel + first, v4i{}, count);
  pRe = qRe;
  pIm = qIm;
  for (int k = 1; k < B; ++k) {
    StoreLanes(cosKernel + k * f.stride + first, __builtin_convertvector(M * pRe, v4i), count);
    StoreLanes(sinKernel + k * f.stride + first, __builtin_convertvector(N * pIm, v4i), count);
    next();
  }
  const v4d L = pRe;
  const v4d K = pIm / f.h;
  StoreLanes(m.a11 + first, __builtin_convertvector(L - f.c * K, v4f), count);
  StoreLanes(m.a12 + first, __builtin_convertvector(-f.l * K, v4f), count);
  StoreLanes(m.a21 + first, __builtin_convertvector(K, v4f), count);
  StoreLanes(m.a22 + first, __builtin_convertvector(L + f.c * K, v4f), count);
  const v4d G = qIm;
  const v4d H = 1.0 - qRe;
  StoreLanes(m.b11 + first, __builtin_convertvector(f.r * G / M, v4f), count);
  StoreLanes(m.b12 + first, __builtin_convertvector(-f.r * H / N, v4f), count);
  StoreLanes(m.b21 + first, __builtin_convertvector((H * f.v - G * f.u) / M, v4f), count);
  StoreLanes(m.b22 + first, __builtin_convertvector((G * f.v + H * f.u) / N, v4f), count);
}

[[noreturn]] void ThrowBadTuning() { throw std::invalid_argument(Tr("recognition", "Недопустимая полоса или расстройка резонаторов")); }

bool NarrowSample(int sample) { return sample >= -32767 && sample <= 32767; }

// Whether every sample is within +-32767: the smallest and largest of each lane, without a branch per
// sample (the reading checks every block of a stretch, and a test per sample cost it a twentieth of the bank).
RZ_VECTOR_CLONES
bool NarrowRun(const int* samples, long count) {
  v8i low = {}, high = {};
  long i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    v8i x;
    Load(x, samples + i);
    low = x < low ? x : low;
    high = x > high ? x : high;
  }
  int lowest = 0, highest = 0;
  for (int k = 0; k < kLanes; ++k) {
    lowest = std::min(lowest, static_cast<int>(low[k]));
    highest = std::max(highest, static_cast<int>(high[k]));
  }
  for (; i < count; ++i) {
    lowest = std::min(lowest, samples[i]);
    highest = std::max(highest, samples[i]);
  }
  return NarrowSample(lowest) && NarrowSample(highest);
}

}  // namespace

double TResonatorBlocks::BandOmega(int rate, int a4Index, int band, float detune) {
  return std::exp((band - a4Index + static_cast<double>(detune)) * kSemitoneLog) * (kA4Radians / rate);
}

TResonatorBlocks::TResonatorBlocks(int rate, int a4Index, int bands, double inputGain, float smoothing)
    : rate_(rate),
      a4Index_(a4Index),
      bands_(bands),
      padded_((bands + kLanes - 1) / kLanes * kLanes),
      kernelStride_((bands + kLineLanes - 1) / kLineLanes * kLineLanes),
      blockLength_(rate / 4000),
      inputGain_(inputGain),
      smoothing_(smoothing) {
  if (rate < 4000 || bands < 1 || bands > 4096)
    throw std::invalid_argument(Tr("recognition", "Недопустимые параметры банка резонаторов"));
  const size_t lanes = static_cast<size_t>(padded_);
  cosKernel_.assign(static_cast<size_t>(kernelStride_) * blockLength_, 0);
  sinKernel_.assign(static_cast<size_t>(kernelStride_) * blockLength_, 0);
  for (auto* v : {&a11_, &a12_, &a21_, &a22_, &b11_, &b12_, &b21_, &b22_, &x1_, &x2_, &power_, &sum1_, &sum2_})
    v->assign(lanes, 0.0f);
  carry1_.assign(lanes, 0);
  carry2_.assign(lanes, 0);
  omega_.assign(bands, 0.0);
  samples_.assign(blockLength_, 0);
  ClearState();
}

void TResonatorBlocks::SetTuning(float bandwidth, float detune) {
  // Past a bandwidth of 1 the pole's frequency factor has no real root; at 0 or below the resonators grow.
  if (!(bandwidth > 0.0f && bandwidth <= 1.0f) || !std::isfinite(detune)) ThrowBadTuning();
  FlushOpenBlock();
  bandwidth_ = bandwidth;
  detune_ = detune;
}

void TResonatorBlocks::ComputeVectorCoefficients(int firstVector, int lastVector, float detune) {
  if (!std::isfinite(detune)) ThrowBadTuning();
  TBandFormulas f;
  f.c = bandwidth_;
  const double d = f.c * f.c;
  const double e = std::sqrt(d + 1.0033401916124);
  const double h2 = 2.0 * e - (d + 1.0);
  f.h = std::sqrt(h2);
  f.l = h2 + d;
  f.r = std::sqrt(((f.l + 1.0) - 2.0 * f.h) * ((f.l + 1.0) + 2.0 * f.h)) * inputGain_ / f.h;
  f.u = f.c * f.r / f.l;
  f.v = f.h * f.r / f.l;
  f.blockLength = blockLength_;
  f.stride = kernelStride_;

  const int last = std::min(lastVector * kLanes, bands_);
  for (int i = firstVector * kLanes; i < last; i += kBandLanes) {
    // The transcendental functions band by band; a group past the last band repeats it in the lanes that
    // are not stored, so that every lane computes with ordinary numbers.
    const int count = std::min(kBandLanes, last - i);
    double qRe[kBandLanes], qIm[kBandLanes];
    for (int lane = 0; lane < kBandLanes; ++lane) {
      if (lane >= count) {
        qRe[lane] = qRe[count - 1];
        qIm[lane] = qIm[count - 1];
        continue;
      }
      const double omega = BandOmega(rate_, a4Index_, i + lane, detune);
      omega_[i + lane] = omega;
      const double decay = std::exp(-f.c * omega);
      qRe[lane] = decay * std::cos(f.h * omega);
      qIm[lane] = decay * std::sin(f.h * omega);
    }
    BandGroupCoefficients(f, qRe, qIm, count, i, cosKernel_.data(), sinKernel_.data(),
                          {a11_.data(), a12_.data(), a21_.data(), a22_.data(), b11_.data(), b12_.data(),
                           b21_.data(), b22_.data()});
  }
}

void TResonatorBlocks::ClearState() {
  counter_ = blockLength_;
  open_ = blockLength_;
  carried_ = false;
  std::fill(x1_.begin(), x1_.end(), 0.0f);
  std::fill(x2_.begin(), x2_.end(), 0.0f);
  std::fill(power_.begin(), power_.end(), 0.0f);
  std::fill(carry1_.begin(), carry1_.end(), 0);
  std::fill(carry2_.begin(), carry2_.end(), 0);
}

TResonatorBlocks::TBandCoefficients TResonatorBlocks::Coefficients(int band) const {
  return {a11_[band], a12_[band], a21_[band], a22_[band], b11_[band], b12_[band], b21_[band], b22_[band]};
}

void TResonatorBlocks::FlushOpenBlock() {
  if (counter_ == open_) return;
  for (int j = 0; j < bands_; ++j) {
    int64_t s1 = carry1_[j], s2 = carry2_[j];
    for (int dist = counter_; dist < open_; ++dist) {
      s1 += int64_t{samples_[dist]} * cosKernel_[dist * kernelStride_ + j];
      s2 += int64_t{samples_[dist]} * sinKernel_[dist * kernelStride_ + j];
    }
    carry1_[j] = s1;
    carry2_[j] = s2;
  }
  open_ = counter_;
  carried_ = true;
}

void TResonatorBlocks::SumBlockNarrow() {
  SumNarrow(samples_.data(), blockLength_, cosKernel_.data(), sinKernel_.data(), padded_, kernelStride_, sum1_.data(),
            sum2_.data());
}

void TResonatorBlocks::SumBlockWide() {
  for (int j = 0; j < bands_; ++j) {
    int64_t s1 = carry1_[j], s2 = carry2_[j];
    for (int dist = 0; dist < open_; ++dist) {
      s1 += int64_t{samples_[dist]} * cosKernel_[dist * kernelStride_ + j];
      s2 += int64_t{samples_[dist]} * sinKernel_[dist * kernelStride_ + j];
    }
    // The nearest float, as the conversion of a 32-bit sum gives it.
    sum1_[j] = static_cast<float>(s1);
    sum2_[j] = static_cast<float>(s2);
    carry1_[j] = 0;
    carry2_[j] = 0;
  }
  carried_ = false;
}

void TResonatorBlocks::EndBlock() {
  const TFlushDenormals flush;  // a ring-down in silence reaches zero instead of crawling through subnormals
  bool narrow = !carried_;
  for (int dist = 0; dist < open_ && narrow; ++dist) narrow = samples_[dist] >= -32767 && samples_[dist] <= 32767;
  if (narrow)
    SumBlockNarrow();
  else
    SumBlockWide();
  Advance(padded_, smoothing_, a11_.data(), a12_.data(), a21_.data(), a22_.data(), b11_.data(), b12_.data(),
          b21_.data(), b22_.data(), sum1_.data(), sum2_.data(), x1_.data(), x2_.data(), power_.data());
  counter_ = blockLength_;
  open_ = blockLength_;
}

void TResonatorBlocks::AddSamples(const int* samples, unsigned count) {
  // One scope of flushed subnormals for the run: each block's own scope then finds the mode set. Between
  // blocks only integers are gathered.
  const TFlushDenormals flush;
  for (unsigned i = 0; i < count; ++i)
    if (AddSample(samples[i])) EndBlock();
}

void TResonatorBlocks::AdvanceWideBlock(const int* block, int firstVector, int lastVector) {
  // SumBlockWide and Advance for the range's bands; sum1_ and sum2_ are touched only there.
  const int first = firstVector * kLanes, last = lastVector * kLanes;
  for (int j = first; j < last; ++j) {
    int64_t s1 = 0, s2 = 0;
    for (int dist = 0; dist < blockLength_; ++dist) {
      const int sample = block[blockLength_ - 1 - dist];
      s1 += int64_t{sample} * cosKernel_[dist * kernelStride_ + j];
      s2 += int64_t{sample} * sinKernel_[dist * kernelStride_ + j];
    }
    sum1_[j] = static_cast<float>(s1);
    sum2_[j] = static_cast<float>(s2);
  }
  Advance(last - first, smoothing_, a11_.data() + first, a12_.data() + first, a21_.data() + first, a22_.data() + first,
          b11_.data() + first, b12_.data() + first, b21_.data() + first, b22_.data() + first, sum1_.data() + first,
          sum2_.data() + first, x1_.data() + first, x2_.data() + first, power_.data() + first);
}

bool TResonatorBlocks::Narrow(const int* samples, long count) {
  return NarrowRun(samples, count);
}

void TResonatorBlocks::AdvanceBlocks(const int* samples, int blocks, int firstVector, int lastVector, bool narrow) {
  if (!AtBlockStart()) throw std::logic_error(Tr("recognition", "Блоки резонаторов начинаются не с начала блока"));
  const TFlushDenormals flush;
  const TLaneArrays arrays{cosKernel_.data(), sinKernel_.data(), kernelStride_, smoothing_,  a11_.data(),
                           a12_.data(),       a21_.data(),       a22_.data(),   b11_.data(), b12_.data(),
                           b21_.data(),       b22_.data(),       x1_.data(),    x2_.data(),  power_.data()};
  const int B = blockLength_;
  if (narrow) {
    AdvanceNarrowBlocks(arrays, samples, B, blocks, firstVector * kLanes, lastVector * kLanes);
    return;
  }
  // Runs of narrow blocks go through the vector kernel; a block holding a wide sample is summed in 64 bits.
  int b = 0;
  while (b < blocks) {
    int end = b;
    while (end < blocks && Narrow(samples + end * B, B)) ++end;
    AdvanceNarrowBlocks(arrays, samples + b * B, B, end - b, firstVector * kLanes, lastVector * kLanes);
    if (end < blocks) AdvanceWideBlock(samples + end * B, firstVector, lastVector);
    b = end + 1;
  }
}
