// Analysis method 1: one power spectrum per group of twelve semitone bands.
//
// Each GS row reads 16384 samples from its first sample on. Group g (bands 12g .. 12g+11, g = 1..6) sees its
// twelve semitones through the same bins: the block read is halved from group to group (summing 4 or 2
// consecutive samples into one point for the two lowest groups), so bin widths double with the octave.
// The transform is a radix-2 fast Hartley transform in single precision; the power of bin k is the sum of
// the squares of its two outputs, which is twice |X_k|^2 of the windowed points, and the levels keep that
// factor. Bands 0 to 11 are not analysed and read -5000.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/AnalysisFrame.h"

constexpr int kFftBlockSamples = 16384;  // samples read for each row
constexpr int kFftLowBandLevel = -5000;  // level of bands 0 to 11 in every row

// The bins of one band: its power is the sum of bins lo to hi of its group's spectrum.
struct TFftBandBins {
  int lo = 0;
  int hi = -1;
};

// Per-group transform: points, load type (bits of the bit-reversal, 14 and 13 meaning summed samples) and
// the divisor of the summed powers (the square of the number of samples read).
struct TFftGroup {
  int points;
  int bits;
  int loadType;
  int samplesRead;
  float divisor;
};

// Group g = 1..6; group 0 has no transform.
const TFftGroup& FftGroup(int group);

// lo = ceil(0.98 f / w), hi = floor(1.02 f / w) with w the bin width of the band's group.
TFftBandBins FftBandBins(int band);

// Loads N windowed points into work in bit-reversed order. Type 14: point n is the sum of samples 4n..4n+3;
// 13: the sum of 2n and 2n+1; 12: sample n; below 12: sample n, with N = 2^type. The window is
// w(n) = 1 - cos(2 pi n / N), a Hann window with peak 2.
void FftLoad(const int* samples, float* work, int N, int type);

// In-place bit-reversal permutation of N = 2^bits values.
void FftPermute(float* work, int N, int bits);

// In-place Hartley transform of N = 2^bits bit-reversed points; afterwards element k (1 <= k < N/2) holds
// the power of bin k, H_k^2 + H_(N-k)^2. The other elements hold transform outputs.
void FftPowerSpectrum(float* work, int N, int bits);

// One GS row: 84 levels from the 16384 samples of block (the row's first sample first).
// work must hold 16384 floats; it is scratch.
void ComputeFftRow(const int* block, int16_t* levels, float* work);

// The level of a band (0..83) in a row without sound: the power floor alone, -13157 for bands 12-23 up to
// -9692 for bands 72-83; bands 0 to 11 always read kFftLowBandLevel.
int16_t FftSilenceLevel(int band);

// The rows of the FFT method over a grid: row i from the 16384 samples at RowStart(i), zeros outside the
// audio, with a progress tick after each row. rowLevels(i) gives the 84 levels of row i to write.
template <class RowLevels>
void RunFftOctaves(IAnalysisSamples& samples, const TAnalysisGrid& grid, RowLevels&& rowLevels) {
  TBlockReader reader(samples, kFftBlockSamples);
  std::vector<float> work(kFftBlockSamples);
  for (int row = 0; row < grid.rows; ++row) {
    ComputeFftRow(reader.Block(grid.RowStart(row)), rowLevels(row), work.data());
    TickAnalysisProgress(grid, row);
  }
}
