#include "recognition/FilterBankAnalysis.h"

#include <algorithm>
#include <vector>

#include "recognition/AnalysisWorkers.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TSAlg.h"

namespace {

// Rows read and computed at once: about 2.5 s at the usual step, so that a run is long against handing it
// to the workers, and short enough for the progress and a cancel to follow.
constexpr int kRowsPerRun = 256;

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
  std::vector<long> rowEnd(kRowsPerRun);  // per row of the run: its whole blocks, counted from the run's start
  std::vector<int16_t> levels(static_cast<size_t>(kRowsPerRun) * kBandCount);
  for (int first = 0; first < grid.rows; first += kRowsPerRun) {
    const int rows = std::min(kRowsPerRun, grid.rows - first);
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
        int16_t* row = levels.data() + static_cast<size_t>(r) * kBandCount;
        for (int band = v0 * 8; band < bandEnd; ++band) row[band] = FilterBankLevel(bank.Power()[band]);
      }
    };
    team.Run(groups, group);

    for (int r = 0; r < rows; ++r) {
      std::copy_n(levels.data() + static_cast<size_t>(r) * kBandCount, kBandCount, rowLevels(first + r));
      TickAnalysisProgress(grid, first + r);
    }
    const long fed = rowEnd[rows - 1];
    staged.erase(staged.begin(), staged.begin() + fed * B);
    fedBlocks += fed;
  }
}
