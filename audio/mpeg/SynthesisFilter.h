// The 32-band polyphase synthesis filter of the MPEG audio decoder: 32 subband samples in, 32 time
// samples out, converted to 16 bits and appended to an output buffer.
#pragma once

#include <cstdint>

#include "audio/mpeg/OutputBuffer.h"

class SynthesisFilter {
public:
  // channel: which cursor of the output buffer receives the samples; scale: the output factor
  // (32768 for 16-bit output).
  SynthesisFilter(unsigned channel, float scale);

  // Clears the history and the inputs.
  void Reset();

  // The 32 subband samples of the next run; cleared after each run.
  float* Input() { return input_; }
  void InputSample(unsigned subband, float value) { input_[subband] = value; }

  // One run: 32 samples to the output buffer.
  void CalculatePcmSamples(OutputBuffer& out);
  // One run on 32 subband samples held by the caller; the filter's own input is neither read nor cleared.
  void CalculatePcmSamples(const float* input, OutputBuffer& out);
  // The same with the 32 output samples put into pcm instead of the output buffer.
  void CalculatePcmSamples(const float* input, int16_t* pcm);

  // One run of each of two filters (the two channels of a frame), their samples interleaved into pcm
  // (64 samples: first[0], second[0], first[1], ...): the same samples as a run of each.
  static void CalculatePcmPair(SynthesisFilter& first, const float* firstInput, SynthesisFilter& second,
                               const float* secondInput, int16_t* pcm);

  unsigned Channel() const { return channel_; }

private:
  void ComputeNewV(const float* input);
  void ComputePcmSamples(int16_t* pcm);
  void Advance();

  // Two history buffers of 16 positions by 32 rows: position p, row k holds V_k (or V_32+k) of a past
  // vector. Within a position the 32 rows lie side by side, so the 32 outputs of a run are summed in
  // parallel. The values are floats, held as doubles because the window sums are formed in double
  // precision.
  alignas(64) double history_[2][16][32];
  alignas(32) float input_[32];
  unsigned current_ = 0;
  unsigned position_ = 15;
  unsigned channel_;
  float scale_;
};

namespace mpeg {
// Converts a scaled sample to 16 bits: clipped to the 16-bit range, otherwise truncated toward zero.
inline int16_t ToPcm16(float x) {
  if (x > 32767.0f) return 32767;
  if (x < -32768.0f) return -32768;
  return static_cast<int16_t>(static_cast<int>(x));
}
}  // namespace mpeg
