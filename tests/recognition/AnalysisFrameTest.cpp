// The row grid, progress totals and ticks, and the cancel hook of the analysis frame.
#include <gtest/gtest.h>

#include <stdexcept>

#include "recognition/AnalysisFrame.h"

namespace {

struct GridCase {
  int timeTick, from, to, length;
  bool accepted;
  int rows;
};

TEST(MakeAnalysisGrid, RoundsTheSelectionToRowsAndRefusesBadRanges) {
  const GridCase cases[] = {
      {10, 0, 0, 1000, false, 0},          // from = to
      {10, 0, 110, 1000, false, 0},        // under half a step of 220.5
      {10, 0, 111, 1000, true, 1},         // half a step gives one row
      {10, 0, 22050, 22050, true, 100},    // one second at 10 ms
      {10, 0, -1, 22050, true, 100},       // -1: to the end of the audio
      {10, 100, 22050, 22050, true, 100},  // (21950 / 220.5) + 0.5 = 100.04
      {10, -1, 500, 1000, false, 0},       // from before the audio
      {10, 1001, 1500, 1000, false, 0},    // from past the end
      {10, 0, 1001, 1000, false, 0},       // to past the end
      {10, 1000, 1000, 1000, false, 0},    // empty at the very end
      {10, 500, 100, 1000, false, 0},      // reversed
      {7, 0, 22050, 22050, true, 143},     // 154.35 samples a row
      {200, 0, 22050, 22050, true, 5},
      {200, 0, 2204, 22050, false, 0},     // under half of 4410
      {200, 0, 2205, 22050, true, 1},
  };
  for (const GridCase& c : cases) {
    TAnalysisGrid grid;
    const bool accepted = MakeAnalysisGrid(c.timeTick, c.from, c.to, c.length, grid);
    EXPECT_EQ(accepted, c.accepted) << c.timeTick << " ms, " << c.from << ".." << c.to;
    EXPECT_EQ(grid.rows, c.rows) << c.timeTick << " ms, " << c.from << ".." << c.to;
    EXPECT_DOUBLE_EQ(grid.step, c.timeTick * 22050 * 0.001);  // set even when refused
  }
}

TEST(MakeAnalysisGrid, RowsStartAtTruncatedMultiplesOfTheStep) {
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 7, -1, 22050, grid));
  EXPECT_DOUBLE_EQ(grid.step, 220.5);
  EXPECT_EQ(grid.RowStart(0), 7);
  EXPECT_EQ(grid.RowStart(1), 227);  // 227.5
  EXPECT_EQ(grid.RowStart(2), 448);
  EXPECT_EQ(grid.RowStart(3), 668);  // 668.5
}

// The longest audio the readers give holds 2^31 - 1 samples; rounding the last row up by half a step
// carried the grid's end past what an int holds (a float-to-int conversion out of range, read back as a
// negative sample). Every row starts where trunc(from + row * step) says, and the end stays in range.
TEST(MakeAnalysisGrid, TheLongestAudioKeepsEveryRowInRange) {
  constexpr int kLongest = 2147483647;
  const struct {
    int timeTick, from;
  } cases[] = {{7, 0}, {10, 0}, {10, 12345}, {200, 0}, {200, kLongest - 4000}, {13, kLongest / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.timeTick) + " ms from " + std::to_string(c.from));
    TAnalysisGrid grid;
    ASSERT_TRUE(MakeAnalysisGrid(c.timeTick, c.from, -1, kLongest, grid));
    for (const int row : {0, 1, grid.rows / 2, grid.rows - 2, grid.rows - 1}) {
      if (row < 0 || row >= grid.rows) continue;
      const long double exact = static_cast<long double>(c.from) + static_cast<long double>(row) * grid.step;
      EXPECT_EQ(grid.RowStart(row), static_cast<long long>(exact)) << "row " << row;
    }
    // The row past the last begins at the end of the audio at the latest, never before the last row.
    EXPECT_GE(grid.RowStart(grid.rows), grid.RowStart(grid.rows - 1));
    EXPECT_LE(grid.RowStart(grid.rows), kLongest);
    EXPECT_GE(grid.RowStart(grid.rows), kLongest - static_cast<int>(grid.step));
    // The grid of a stored analysis laid from its row count ends there too.
    const TAnalysisGrid stored = MakeRowGrid(c.from, grid.step, grid.rows);
    EXPECT_EQ(stored.to, grid.RowStart(grid.rows));
    EXPECT_GE(stored.to, stored.from);
  }
}

struct ProgressCase {
  int timeTick, samples;
  int total, ticks;
};

// total = trunc(1.1 * (seconds + 1)); a run of R rows ticks ceil(R / rows per second) times.
TEST(AnalysisProgress, TotalAndTicksFollowTheSecondsOfAudio) {
  const ProgressCase cases[] = {
      {10, 22050, 2, 1},       // 100 rows: one tick, at row 0
      {10, 22050 * 10, 12, 10},
      {10, 22050 + 221, 2, 2}, // 101 rows
      {8, 22050 * 3, 4, 3},    // 375 rows at 125 a second
      {200, 22050 * 2, 3, 2},
      {7, 111, 1, 1},          // a single row
  };
  for (const ProgressCase& c : cases) {
    TAnalysisGrid grid;
    ASSERT_TRUE(MakeAnalysisGrid(c.timeTick, 0, -1, c.samples, grid));
    AnalysisProgressCount = 77;
    StartAnalysisProgress(grid);
    EXPECT_EQ(AnalysisProgressCount, 0);
    EXPECT_EQ(AnalysisProgressTotal, c.total) << c.timeTick << " ms, " << c.samples << " samples";
    for (int row = 0; row < grid.rows; ++row) TickAnalysisProgress(grid, row);
    EXPECT_EQ(AnalysisProgressCount, c.ticks) << c.timeTick << " ms, " << c.samples << " samples";
    EXPECT_LE(AnalysisProgressCount, AnalysisProgressTotal);
  }
}

int g_hookCalls = 0;
void CountingHook() { ++g_hookCalls; }
void CancellingHook() { throw std::runtime_error("Действие было отменено пользователем."); }

TEST(AnalysisProgress, EveryTickCallsTheCancelHook) {
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, 22050 * 3, grid));
  AnalysisCancelHook = nullptr;
  TickAnalysisProgress(grid, 0);  // no hook: nothing to call
  AnalysisCancelHook = CountingHook;
  g_hookCalls = 0;
  for (int row = 0; row < grid.rows; ++row) TickAnalysisProgress(grid, row);
  EXPECT_EQ(g_hookCalls, 3);
  AnalysisCancelHook = CancellingHook;
  EXPECT_THROW(TickAnalysisProgress(grid, 100), std::runtime_error);
  EXPECT_NO_THROW(TickAnalysisProgress(grid, 101));  // not a tick row
  AnalysisCancelHook = nullptr;
}

TEST(TRowSampleReader, FeedsEverySampleOnceWithZerosPastTheEnd) {
  std::vector<int> audio(1000);
  for (int i = 0; i < 1000; ++i) audio[i] = i + 1;
  TMemorySamples samples(audio);
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 10, -1, 1000, grid));  // 990 / 220.5 + 0.5: 4 rows, to sample 892
  ASSERT_EQ(grid.rows, 4);
  TRowSampleReader reader(samples, grid);
  std::vector<int> fed;
  for (int row = 0; row < grid.rows; ++row) {
    const std::vector<int>& part = reader.Row(row);
    EXPECT_EQ(static_cast<int>(part.size()), grid.RowStart(row + 1) - grid.RowStart(row));
    fed.insert(fed.end(), part.begin(), part.end());
  }
  ASSERT_EQ(fed.size(), 882u);
  for (int i = 0; i < 882; ++i) ASSERT_EQ(fed[i], i + 11);

  // A last row that reaches past the audio reads zeros there.
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, -1, 1000, grid));  // 4.54 + 0.5: 5 rows, the last to sample 1102
  ASSERT_EQ(grid.rows, 5);
  TRowSampleReader tail(samples, grid);
  const std::vector<int>& last = tail.Row(4);
  EXPECT_EQ(last.front(), 883);
  EXPECT_EQ(last.back(), 0);
}

}  // namespace
