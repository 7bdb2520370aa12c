// Analysis method 2 over the row grid: which band leads each row, what each row holds, silence.
#include "recognition/AnalysisWorkers.h"
#include "recognition/FilterBankAnalysis.h"
#include "tests/recognition/RecognitionTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rztest::SoxSamples;

std::vector<std::vector<int16_t>> Analyze(const std::vector<int>& audio, int timeTick, int from, int to,
                                          TAnalysisGrid& grid) {
  TMemorySamples samples(audio);
  EXPECT_TRUE(MakeAnalysisGrid(timeTick, from, to, static_cast<int>(audio.size()), grid));
  std::vector<std::vector<int16_t>> rows(grid.rows, std::vector<int16_t>(kBandCount, -32000));
  StartAnalysisProgress(grid);
  RunFilterBank(samples, grid, [&](int row) { return rows[row].data(); });
  return rows;
}

// A sox sine at the centre of every band, 0.6 s each: by the end of its tone the band leads its row.
TEST(RunFilterBank, EachBandLeadsTheRowsOfItsTone) {
  std::string chains;
  for (int band = 0; band < kBandCount; ++band)
    chains += (band ? " : " : "") + std::string("synth 0.6 sine ") + std::to_string(SemitoneFrequency[band]) +
              " vol 0.5";
  const std::vector<int> audio = SoxSamples(chains);
  TAnalysisGrid grid;
  const auto rows = Analyze(audio, 10, 0, -1, grid);
  ASSERT_EQ(grid.rows, static_cast<int>(std::lround(kBandCount * 0.6 * AnalysisRate / grid.step)));
  for (int band = 0; band < kBandCount; ++band) {
    const int row = static_cast<int>((band + 1) * 0.6 * 100) - 2;  // 20 ms before the tone ends
    const auto& levels = rows[row];
    EXPECT_EQ(std::max_element(levels.begin(), levels.end()) - levels.begin(), band) << "row " << row;
  }
  EXPECT_EQ(AnalysisProgressCount.load(), (grid.rows + grid.rowsPerTick - 1) / grid.rowsPerTick);
}

// Row i holds the levels of a bank fed, without a break, from the selection's start up to the start of row
// i + 1, whatever the number of workers that share the bands; the last row reads zeros past the end of the
// audio. The audio runs over several runs of rows and holds a stretch clipped at -32768, whose blocks the
// bank sums in 64 bits.
TEST(RunFilterBank, RowsHoldTheBankAtEachRowEndOnEveryNumberOfWorkers) {
  std::vector<int> audio = SoxSamples("synth 26 pluck 110 pluck 440 pluck 1500 channels 1 gain -3");
  ASSERT_GT(audio.size(), 1u << 19) << "more than one run of rows";
  for (int i = 30000; i < 33000; ++i) audio[i] = (i / 29) % 2 ? 32767 : -32768;
  bool pastTheEnd = false;
  for (int timeTick : {7, 10, 23}) {
    std::vector<std::vector<int16_t>> expected;
    for (int workers : {1, 2, 3, 8}) {
      SetAnalysisWorkers(workers);
      TAnalysisGrid grid;
      const int from = 1003;
      const auto rows = Analyze(audio, timeTick, from, -1, grid);
      SetAnalysisWorkers(0);
      EXPECT_EQ(AnalysisProgressCount.load(), (grid.rows + grid.rowsPerTick - 1) / grid.rowsPerTick);
      if (expected.empty()) {
        pastTheEnd = pastTheEnd || grid.RowStart(grid.rows) > static_cast<int>(audio.size());
        TSAlg bank(AnalysisRate, kA4Band, kBandCount);
        int fed = from;
        for (int row = 0; row < grid.rows; ++row) {
          for (; fed < grid.RowStart(row + 1); ++fed)
            bank.ProcessSample(fed < static_cast<int>(audio.size()) ? audio[fed] : 0);
          expected.emplace_back(kBandCount);
          for (int band = 0; band < kBandCount; ++band) expected[row][band] = FilterBankLevel(bank.Power()[band]);
        }
      }
      ASSERT_EQ(rows.size(), expected.size());
      for (int row = 0; row < grid.rows; ++row)
        ASSERT_EQ(rows[row], expected[row]) << "tick " << timeTick << ", " << workers << " workers, row " << row;
    }
  }
  EXPECT_TRUE(pastTheEnd);
}

// A cancel check that throws ends the analysis there on several workers as on one: the exception reaches
// the caller, the workers stop, and no row after the cancelling one is written.
TEST(RunFilterBank, CancellingOnSeveralWorkersStopsAtTheSameRow) {
  const std::vector<int> audio(22050 * 5, 100);
  TMemorySamples samples(audio);
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, static_cast<int>(audio.size()), grid));
  for (int workers : {1, 4}) {
    SetAnalysisWorkers(workers);
    static int checks;
    checks = 0;
    AnalysisCancelHook = [] {
      if (++checks == 2) throw std::runtime_error("cancelled");
    };
    std::vector<int16_t> row(kBandCount);
    int asked = 0;
    EXPECT_THROW(RunFilterBank(samples, grid,
                               [&](int) {
                                 ++asked;
                                 return row.data();
                               }),
                 std::runtime_error);
    AnalysisCancelHook = nullptr;
    SetAnalysisWorkers(0);
    EXPECT_EQ(asked, 101) << workers << " workers: the second check follows row 100";
  }
}

TEST(RunFilterBank, SilenceIsTheFloorLevel) {
  TAnalysisGrid grid;
  const auto rows = Analyze(std::vector<int>(22050), 10, 0, -1, grid);
  ASSERT_EQ(grid.rows, 100);
  for (const auto& row : rows)
    for (int16_t level : row) ASSERT_EQ(level, -11512);
}

}  // namespace
