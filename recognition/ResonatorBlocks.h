// The resonator kernel shared by the resonator bank (TSAlg) and the resonator note detector.
//
// One damped two-pole resonator per semitone band, tuned to the band's frequency with a bandwidth
// proportional to it. Samples are gathered in blocks of rate / 4000 samples; at each block end every band
// sums the block through two fixed-point kernels (the real and imaginary parts of the pole's powers) and
// its two-value state is advanced by the exact block-step matrix. The smoothed power of the state is the
// band's output, so the output changes only at block ends.
//
// The kernels are scaled so that a block of samples within +-32767 cannot overflow 32 bits. A sample of
// -32768 (or anything wider) can: such a block is summed in 64 bits instead, which gives the same result
// wherever 32 bits would have sufficed and the exact sum where they would not.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/CacheLineAllocator.h"

class TResonatorBlocks {
public:
  // inputGain scales the block sums into the state; smoothing is the power's decay per block.
  TResonatorBlocks(int rate, int a4Index, int bands, double inputGain, float smoothing);

  // Rebuilds kernels, matrices and couplings for a bandwidth (a fraction of the band frequency) and a
  // detune (in semitones). Samples already gathered in the open block keep the kernels they came with.
  // Throws std::invalid_argument unless 0 < bandwidth <= 1 and the detune is finite.
  void ComputeCoefficients(float bandwidth, float detune) {
    SetTuning(bandwidth, detune);
    ComputeVectorCoefficients(0, VectorCount(), detune);
  }
  // ComputeCoefficients in two steps: SetTuning sets the bandwidth and detune (validated as above; the open
  // block is summed with the old kernels), ComputeVectorCoefficients builds the kernels, matrices and
  // couplings of a range of lane vectors for a detune at the bandwidth set, touching no other band and no
  // setting: threads that share the bank by ranges of vectors retune each its own range. Throws
  // std::invalid_argument unless the detune is finite.
  void SetTuning(float bandwidth, float detune);
  void ComputeVectorCoefficients(int firstVector, int lastVector, float detune);
  // Block restarts; states, powers and the open block's samples are forgotten.
  void ClearState();

  bool AtBlockStart() const { return counter_ == blockLength_; }
  // Gathers one sample; true when it completed a block, which EndBlock must then close.
  bool AddSample(int sample) {
    samples_[--counter_] = sample;
    return counter_ == 0;
  }
  // Advances every band by the completed block and restarts the block.
  void EndBlock();
  // Gathers a run of samples, closing every block it completes: AddSample and EndBlock one by one.
  void AddSamples(const int* samples, unsigned count);

  // Advances the bands of lane vectors [firstVector, lastVector) by `blocks` whole blocks of samples, in
  // time order, exactly as gathering them and closing each block would; the other bands are not touched,
  // so disjoint vector ranges may be advanced on different threads at once. The blocks must begin at a
  // block start (AtBlockStart()); no open block is kept. Each vector keeps its state in registers through
  // the run, where gathering costs a call per sample and a pass over every band per block.
  // `narrow`: the caller knows that every sample lies within +-32767 (Narrow), and the run is not checked
  // again: threads that share a run's bands check it once. Every array of the bank begins on a cache line,
  // and so does every kernel row: threads whose ranges are even numbers of vectors write no line in common.
  void AdvanceBlocks(const int* samples, int blocks, int firstVector, int lastVector, bool narrow = false);
  // Whether every sample lies within +-32767, so that no block needs 64-bit sums.
  static bool Narrow(const int* samples, long count);
  // Every band: AdvanceBlocks over all vectors.
  void AdvanceBlocks(const int* samples, int blocks) { AdvanceBlocks(samples, blocks, 0, VectorCount()); }
  // Lane vectors of eight bands (the last padded with bands of zero kernels).
  int VectorCount() const { return padded_ / 8; }

  // The angular frequency of a band at a detune, radians per sample: what ComputeCoefficients tunes to.
  static double BandOmega(int rate, int a4Index, int band, float detune);

  int BandCount() const { return bands_; }
  int BlockLength() const { return blockLength_; }
  int Rate() const { return rate_; }
  int A4Index() const { return a4Index_; }
  float Bandwidth() const { return bandwidth_; }
  float Detune() const { return detune_; }
  float Smoothing() const { return smoothing_; }
  double InputGain() const { return inputGain_; }

  // Angular frequency of a band in radians per sample, as used by the current coefficients.
  double Omega(int band) const { return omega_[band]; }
  // Smoothed power of every band (BandCount() entries, >= 0).
  const float* Power() const { return power_.data(); }
  // The two-value state of every band.
  const float* State1() const { return x1_.data(); }
  const float* State2() const { return x2_.data(); }

  // Kernel entries by distance from the block's last sample (0 = the last sample itself).
  int32_t CosKernel(int band, int distance) const { return cosKernel_[distance * kernelStride_ + band]; }
  int32_t SinKernel(int band, int distance) const { return sinKernel_[distance * kernelStride_ + band]; }
  struct TBandCoefficients {
    float a11, a12, a21, a22;  // block-step matrix
    float b11, b12, b21, b22;  // couplings of the two block sums into the state
  };
  TBandCoefficients Coefficients(int band) const;

private:
  void FlushOpenBlock();
  void SumBlockNarrow();
  void SumBlockWide();
  void AdvanceWideBlock(const int* block, int firstVector, int lastVector);

  int rate_;
  int a4Index_;
  int bands_;
  int padded_;  // bands rounded up to whole vector lanes; the extra lanes have zero kernels
  int kernelStride_;  // lanes a kernel row takes: bands rounded up to whole cache lines
  int blockLength_;
  double inputGain_;
  float smoothing_;
  float bandwidth_ = 0.0f;
  float detune_ = 0.0f;

  // Kernels, [distance][lane].
  TCacheLineVector<int32_t> cosKernel_;
  TCacheLineVector<int32_t> sinKernel_;
  TCacheLineVector<float> a11_, a12_, a21_, a22_, b11_, b12_, b21_, b22_;
  TCacheLineVector<double> omega_;

  TCacheLineVector<float> x1_, x2_, power_;
  // The block sums of the block being closed, as floats.
  TCacheLineVector<float> sum1_, sum2_;
  // Sums of samples already folded in with earlier kernels (after a mid-block coefficient change).
  std::vector<int64_t> carry1_, carry2_;
  bool carried_ = false;

  // samples_[d] is the sample at distance d from the block's last sample; those at distances
  // [counter_, open_) are gathered and not yet summed.
  std::vector<int> samples_;
  int counter_ = 0;
  int open_ = 0;
};
