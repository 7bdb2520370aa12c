// Analysis method 1: one power spectrum per group of twelve semitone bands.
//
// Each GS row reads 16384 samples from its first sample on. Group g (bands 12g .. 12g+11, g = 1..6) sees its
// twelve semitones through the same bins: the block read is halved from group to group (summing 4 or 2
// consecutive samples into one point for the two lowest groups), so bin widths double with the octave.
// The transform is a radix-2 fast Hartley transform in single precision; the power of bin k is the sum of
// the squares of its two outputs, which is twice |X_k|^2 of the windowed points, and the levels keep that
// factor. Bands 0 to 11 are not analysed and read -5000.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognition/AnalysisFrame.h"
#include "recognition/AnalysisWorkers.h"
#include "recognition/SemitoneFrequency.h"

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

// The window values w(0) .. w(N - 1) for N = 512 .. 4096, computed once.
const float* FftWindow(int N);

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
//
// The rows are independent: they are computed in runs on AnalysisWorkers() cores, each exactly as on one
// core, from the samples the reader holds for the whole run (up to kFftRowsPerRun rows, as many as five
// blocks hold), into a buffer of the run's levels. Then, on the calling thread and in row order, each row is
// asked for, written and followed by its progress tick, as on one core: a cancel leaves the rows after the
// cancelling one unwritten.
inline constexpr int kFftRowsPerRun = 256;

template <class RowLevels>
void RunFftOctaves(IAnalysisSamples& samples, const TAnalysisGrid& grid, RowLevels&& rowLevels) {
  TBlockReader reader(samples, kFftBlockSamples);
  std::vector<float> work(kFftBlockSamples);
  // Rows per run: as many as the reader holds samples for.
  const double spare = static_cast<double>(reader.Capacity() - kFftBlockSamples - 1);
  const int perRun = static_cast<int>(std::clamp(spare / grid.step, 0.0, kFftRowsPerRun - 1.0)) + 1;
  const int workers = std::min(AnalysisWorkers(), (grid.rows + 1) / 2);
  if (workers <= 1 || perRun < 2) {
    for (int row = 0; row < grid.rows; ++row) {
      ComputeFftRow(reader.Block(grid.RowStart(row)), rowLevels(row), work.data());
      TickAnalysisProgress(grid, row);
    }
    return;
  }
  TWorkerTeam team(workers);
  std::vector<std::vector<float>> scratch(static_cast<size_t>(team.Size()));
  scratch[0].swap(work);
  for (std::vector<float>& s : scratch) s.resize(kFftBlockSamples);
  std::vector<int16_t> levels(static_cast<size_t>(perRun) * kBandCount);
  for (int first = 0; first < grid.rows; first += perRun) {
    const int count = std::min(perRun, grid.rows - first);
    const int start = grid.RowStart(first);
    const int* block = reader.Block(start, grid.RowStart(first + count - 1) - start + kFftBlockSamples);
    auto row = [&](int member, int i) {
      ComputeFftRow(block + (grid.RowStart(first + i) - start), levels.data() + static_cast<size_t>(i) * kBandCount,
                    scratch[static_cast<size_t>(member)].data());
    };
    team.Run(count, row);
    for (int i = 0; i < count; ++i) {
      const int16_t* computed = levels.data() + static_cast<size_t>(i) * kBandCount;
      std::copy(computed, computed + kBandCount, rowLevels(first + i));
      TickAnalysisProgress(grid, first + i);
    }
  }
}
