#include "recognition/FilterBankAnalysis.h"

#include <algorithm>
#include <vector>

#include "recognition/AnalysisWorkers.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TSAlg.h"

namespace {

// Samples read and computed at once (about 24 s): a run is long against handing it to the workers and
// waiting for the last of them (on a busy machine a worker can wait for a core for milliseconds), and short
// enough for the progress and a cancel to follow.
constexpr double kSamplesPerRun = 1 << 19;

}  // namespace

void RunFilterBank(IAnalysisSamples& samples, const TAnalysisGrid& grid,
                   const std::function<int16_t*(int row)>& rowLevels) {
  TSAlg bank(AnalysisRate, kA4Band, kBandCount);
  const int B = bank.BlockLength();
  const int vectors = bank.Blocks().VectorCount();
  TWorkerTeam team(std::min(AnalysisWorkers(), vectors));
  const int groups = team.Size();

  // The samples from the first block not yet fed on; a row's end falls inside a block, whose samples wait
  // for the next run.
  std::vector<int> staged;
  long fedBlocks = 0;
  const int rowsPerRun = std::max(1, static_cast<int>(kSamplesPerRun / grid.step));
  std::vector<long> rowEnd(rowsPerRun);  // per row of the run: its whole blocks, counted from the run's start
  // The run's levels band by band ([band][row]), so that each group writes memory of its own.
  std::vector<int16_t> levels(static_cast<size_t>(rowsPerRun) * kBandCount);
  for (int first = 0; first < grid.rows; first += rowsPerRun) {
    const int rows = std::min(rowsPerRun, grid.rows - first);
    const size_t kept = staged.size();
    const int start = grid.RowStart(first), end = grid.RowStart(first + rows);
    staged.resize(kept + static_cast<size_t>(end - start));
    samples.ReadInto(staged.data() + kept, start, end - start);
    for (int r = 0; r < rows; ++r) rowEnd[r] = (grid.RowStart(first + r + 1) - grid.from) / B - fedBlocks;

    auto group = [&](int, int g) {
      const int v0 = g * vectors / groups, v1 = (g + 1) * vectors / groups;
      const int bandEnd = std::min(v1 * 8, kBandCount);
      long done = 0;
      for (int r = 0; r < rows; ++r) {
        bank.AdvanceBlocks(staged.data() + done * B, static_cast<int>(rowEnd[r] - done), v0, v1);
        done = rowEnd[r];
        for (int band = v0 * 8; band < bandEnd; ++band)
          levels[static_cast<size_t>(band) * rowsPerRun + r] = FilterBankLevel(bank.Power()[band]);
      }
    };
    team.Run(groups, group);

    for (int r = 0; r < rows; ++r) {
      int16_t* row = rowLevels(first + r);
      for (int band = 0; band < kBandCount; ++band) row[band] = levels[static_cast<size_t>(band) * rowsPerRun + r];
      TickAnalysisProgress(grid, first + r);
    }
    const long fed = rowEnd[rows - 1];
    staged.erase(staged.begin(), staged.begin() + fed * B);
    fedBlocks += fed;
  }
}
