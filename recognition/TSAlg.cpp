/*
 * Wraps the resonator blocks with a power smoothing worked out from the rate, and maps bank powers
 * onto the GS integer level scale.
 */
#include "recognition/TSAlg.h"

#include <algorithm>
#include <cmath>

namespace {

float BankSmoothing(int rate) {
  // Integer division: at rate 44100 the block is 11 samples, and the smoothing is 0.01/(11/44100 +
  // 0.01) ≈ 0.9757.
  const float block = static_cast<float>(rate / 4000);
  return 0.01f / (block / static_cast<float>(rate) + 0.01f);
}

}  // namespace

TSAlg::TSAlg(int rate, int a4Index, int bands)
    : blocks_(rate, a4Index, bands, std::sqrt(1.0 - BankSmoothing(rate)), BankSmoothing(rate)) {
  blocks_.ComputeCoefficients(0.02f, 0.0f);
  blocks_.ClearState();
}

TSAlg::~TSAlg() = default;

void TSAlg::ComputeCoefficients(float bandwidth, float detune) { blocks_.ComputeCoefficients(bandwidth, detune); }

void TSAlg::ClearState() { blocks_.ClearState(); }

int16_t FilterBankLevel(float power) {
  const double level = std::trunc(500.0 * std::log(static_cast<double>(power) + 1e-10));
  // Clamped to the int16 range before the cast.
  return static_cast<int16_t>(std::clamp(level, -32768.0, 32767.0));
}
