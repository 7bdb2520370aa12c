// Analysis method 2: the resonator bank read once per GS row.
//
// Row i's samples (from the start of row i up to the start of row i + 1) go through the bank, which is
// never cleared between rows; then each of the 84 levels is trunc(500 ln(power + 1e-10)).
#pragma once

#include <cstdint>
#include <functional>

#include "recognition/AnalysisFrame.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TSAlg.h"

// The rows of the resonator bank over a grid, with a progress tick after each row. rowLevels(i) gives the
// 84 levels of row i to write; it is called on the calling thread, in row order.
//
// The bands are independent, so on AnalysisWorkers() cores the rows are read in runs shared by every
// worker, and each worker runs a group of whole lane vectors of the bank over the run's blocks and makes
// their levels; the rows are then written and ticked in order. Each band does the same operations whatever
// the grouping, so the levels do not depend on the number of workers.
void RunFilterBank(IAnalysisSamples& samples, const TAnalysisGrid& grid,
                   const std::function<int16_t*(int row)>& rowLevels);
