// Analysis method 2: the resonator bank read once per GS row.
//
// Row i's samples (from the start of row i up to the start of row i + 1) go through the bank, which is
// never cleared between rows; then each of the 84 levels is trunc(500 ln(power + 1e-10)).
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/AnalysisFrame.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TSAlg.h"

// The rows of the resonator bank over a grid, with a progress tick after each row. rowLevels(i) gives the
// 84 levels of row i to write.
template <class RowLevels>
void RunFilterBank(IAnalysisSamples& samples, const TAnalysisGrid& grid, RowLevels&& rowLevels) {
  TSAlg bank(AnalysisRate, kA4Band, kBandCount);
  TRowSampleReader reader(samples, grid);
  for (int row = 0; row < grid.rows; ++row) {
    const std::vector<int>& run = reader.Row(row);
    bank.ProcessSamples(run.data(), static_cast<unsigned>(run.size()));
    int16_t* levels = rowLevels(row);
    for (int band = 0; band < kBandCount; ++band) levels[band] = FilterBankLevel(bank.Power()[band]);
    TickAnalysisProgress(grid, row);
  }
}
