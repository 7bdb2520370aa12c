// The resonator bank: 84 damped resonators, one per semitone band, read once per GS row by analysis
// method 2 and used for the levels of method 5.
#pragma once

#include "recognition/ResonatorBlocks.h"

#include <cstdint>

class TSAlg {
public:
  // Bandwidth 0.02 of the band frequency, no detune, silent state.
  TSAlg(int rate, int a4Index, int bands);
  virtual ~TSAlg();

  // Rebuilds every band's kernels and matrices (see TResonatorBlocks::ComputeCoefficients).
  void ComputeCoefficients(float bandwidth, float detune);
  // Block restarts; states and powers return to 0.
  void ClearState();

  // One 16-bit sample value. The powers change only when it completes a block.
  void ProcessSample(int sample) {
    if (blocks_.AddSample(sample)) blocks_.EndBlock();
  }
  void ProcessSamples(const short* samples, unsigned count) {
    for (unsigned i = 0; i < count; ++i) ProcessSample(samples[i]);
  }
  void ProcessSamples(const int* samples, unsigned count) { blocks_.AddSamples(samples, count); }
  // Whole blocks for the bands of a range of lane vectors (see TResonatorBlocks::AdvanceBlocks); disjoint
  // ranges may run on different threads at once.
  void AdvanceBlocks(const int* samples, int blocks, int firstVector, int lastVector) {
    blocks_.AdvanceBlocks(samples, blocks, firstVector, lastVector);
  }

  // Smoothed power per band, >= 0.
  const float* Power() const { return blocks_.Power(); }
  int BandCount() const { return blocks_.BandCount(); }
  int BlockLength() const { return blocks_.BlockLength(); }
  // Power decay per block: 0.01 / (B / rate + 0.01) in single precision.
  float Smoothing() const { return blocks_.Smoothing(); }
  // sqrt(1 - smoothing): the input gain, so that a steady tone's power does not depend on the smoothing.
  double InputGain() const { return blocks_.InputGain(); }
  const TResonatorBlocks& Blocks() const { return blocks_; }

private:
  TResonatorBlocks blocks_;
};

// The GS level of a bank power: trunc(500 ln(power + 1e-10)); silence gives -11512.
int16_t FilterBankLevel(float power);
