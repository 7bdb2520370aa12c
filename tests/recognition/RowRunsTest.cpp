// The runs of rows that the Peak search's notes hold, against a flag per row: runs added inside, across,
// around and beside earlier ones, of every length.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "recognition/RowRuns.h"

namespace {

// The number of maximal runs of set flags.
size_t RunsOf(const std::vector<bool>& rows) {
  size_t count = 0;
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r] && (r == 0 || !rows[r - 1])) ++count;
  return count;
}

TEST(TRowRuns, HoldsTheRowsOfEveryRunAddedAsFewestRuns) {
  std::mt19937 rng(35);
  for (int rows : {1, 5, 40, 400}) {
    for (int maxLength : {1, 3, 30}) {
      TRowRuns runs;
      std::vector<bool> model(static_cast<size_t>(rows), false);
      std::uniform_int_distribution<int> row(0, rows - 1), length(1, maxLength);
      for (int i = 0; i < rows; ++i) {
        const int first = row(rng);
        const int last = std::min(rows - 1, first + length(rng) - 1);
        runs.Add(first, last);
        std::fill(model.begin() + first, model.begin() + last + 1, true);
        for (int r = 0; r < rows; ++r)
          ASSERT_EQ(runs.Contains(r), model[static_cast<size_t>(r)])
              << "row " << r << " after " << first << ".." << last;
        ASSERT_FALSE(runs.Contains(-1));
        ASSERT_FALSE(runs.Contains(rows));
        // Runs that overlap or touch are one.
        ASSERT_EQ(runs.RunCount(), RunsOf(model));
      }
    }
  }
}

}  // namespace
