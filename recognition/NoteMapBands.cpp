/*
 * Computes per-band figures for the note map: each method's silence level, the resonators' share
 * of leakage between neighbouring bands and its subtraction, the equalizer's level offsets, and
 * the FFT delays and resonator advances that shift bands in time.
 */
#include "recognition/NoteMapBands.h"

#include <cmath>

#include "core/hguess.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/FftOctaves.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TSAlg.h"

int SilenceLevel(uint32_t method, int band) {
  switch (method) {
    case pmFFT: return FftSilenceLevel(band);
    case pmSensors: return FilterBankLevel(0.0f);
    case pmImprovedSensors:
    case pmCorrelators: return DetectorLevel(0.0f);
    default: return kEmptyLevel;
  }
}

double NeighbourLeakage() {
  // Computed once, on the first call, and reused afterwards.
  static const double leakage = 0.00152 / (4.0 * std::pow(std::pow(2.0, 1.0 / 12.0) - 1.0, 2) + 0.0016);
  return leakage;
}

void SubtractNeighbourLeakage(int16_t* levels) {
  const double leakage = NeighbourLeakage();
  // The zero slots at both ends give bands 0 and 83 leakage from their single neighbour only.
  double power[kBandCount + 2] = {};  // the bands below 0 and above 83 have no power
  for (int k = 0; k < kBandCount; ++k) power[k + 1] = std::exp(levels[k] / 500.0);
  for (int k = 0; k < kBandCount; ++k) {
    double own = power[k + 1] - leakage * (power[k] + power[k + 2]);
    if (own < 0) own = 0;
    levels[k] = static_cast<int16_t>(static_cast<int>(500.0 * std::log(own + 1e-10)));
  }
}

// Gain 1000 gives trunc(1000 ln 1.00001) = 0, and gain 0 gives trunc(1000 ln 0.00001) = -11512
// rather than an infinite log.
int SemitoneGainOffset(int gain) { return static_cast<int>(1000.0 * std::log(gain * 0.001 + 0.00001)); }

void FftBandDelays(int fftBass, int delay[84]) {
  int d = fftBass * 65536 / 100;
  for (int group = 0; group < 7; ++group) {
    // Halving comes before the first group is filled, so the lowest group already gets half the
    // scaled value.
    d /= 2;
    for (int k = 12 * group; k < 12 * group + 12; ++k) delay[k] = d;
  }
}

int ResonatorBandAdvance(int value, int band) {
  const double t = value * 0.04;
  // The advance falls as frequency rises, so the lowest bands move furthest.
  return static_cast<int>(t * 22050 / (SemitoneFrequency[band] * 0.25132));
}
