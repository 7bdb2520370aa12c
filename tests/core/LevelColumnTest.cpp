// The note map's band storage against a plain level per row: random columns, mostly one level or varied,
// written row by row and cell by cell, transformed, moved in time and read in every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/TMemStream.h"
#include "core/hnmap.h"

namespace {

using TModel = std::vector<int16_t>;

// A column of `rows` rows: with `share` of them (0..1) away from a usual level, in runs and alone.
TModel RandomLevels(std::mt19937& rng, int rows, double share) {
  std::uniform_int_distribution<int> level(-32000, 2000);
  std::bernoulli_distribution differs(share), run(0.5);
  const int16_t usual = static_cast<int16_t>(level(rng));
  TModel out(static_cast<size_t>(rows), usual);
  for (int r = 0; r < rows; ++r) {
    if (!differs(rng)) continue;
    const int16_t v = static_cast<int16_t>(level(rng));
    const int length = run(rng) ? std::uniform_int_distribution<int>(1, 12)(rng) : 1;
    for (int i = r; i < std::min(rows, r + length); ++i) out[static_cast<size_t>(i)] = v;
  }
  return out;
}

TLevelColumn WrittenColumn(const TModel& model, int16_t usual) {
  TLevelColumn column;
  TLevelColumn::TWriter writer(column, static_cast<int>(model.size()), usual);
  for (int16_t v : model) writer.Append(v);
  writer.Finish();
  return column;
}

void ExpectSame(const TLevelColumn& column, const TModel& model, std::mt19937& rng, const char* what) {
  ASSERT_EQ(column.Rows(), static_cast<int>(model.size())) << what;
  const int rows = column.Rows();
  TLevelColumn::TCursor up(column), down(column), anywhere(column);
  for (int r = 0; r < rows; ++r) {
    ASSERT_EQ(column.At(r), model[static_cast<size_t>(r)]) << what << " row " << r;
    ASSERT_EQ(up.At(r), model[static_cast<size_t>(r)]) << what << " rising, row " << r;
    ASSERT_EQ(down.At(rows - 1 - r), model[static_cast<size_t>(rows - 1 - r)]) << what << " falling";
  }
  // Jumps of every size, back and forth, as the note search's traces make them.
  std::uniform_int_distribution<int> jump(-20, 20), far(0, std::max(rows - 1, 0));
  int r = 0;
  for (int i = 0; i < 4 * rows; ++i) {
    r = i % 7 == 0 ? far(rng) : std::clamp(r + jump(rng), 0, rows - 1);
    ASSERT_EQ(anywhere.At(r), model[static_cast<size_t>(r)]) << what << " jump to " << r;
  }
}

// Written, set cell by cell, transformed and moved, the column reads as the plain levels after each step.
void CheckEveryChange(TModel model, int16_t usual, std::mt19937& rng, int sets) {
  const int rows = static_cast<int>(model.size());
  TLevelColumn column = WrittenColumn(model, usual);
  ExpectSame(column, model, rng, "written");

  // Cell by cell, over rows set before and rows at the usual level.
  std::uniform_int_distribution<int> row(0, rows - 1), level(-32000, 2000);
  for (int i = 0; i < sets; ++i) {
    const int r = row(rng);
    const int16_t v = i % 3 == 0 ? model[0] : static_cast<int16_t>(level(rng));
    column.Set(r, v);
    model[static_cast<size_t>(r)] = v;
  }
  ExpectSame(column, model, rng, "set");

  // A map of the levels, one that sends many to one level (a floor) and one that shifts all.
  const auto floor = [](int16_t v) { return static_cast<int16_t>(std::max<int>(v + 5000, -6000)); };
  column.Transform(floor);
  std::transform(model.begin(), model.end(), model.begin(), floor);
  ExpectSame(column, model, rng, "transformed");

  // Moved later and earlier in time, the rows beyond the ends taking -6000.
  for (int shift : {3, -5, rows + 1}) {
    const auto source = [&](int r) {
      const int from = r - shift;
      return from >= 0 && from < rows ? from : -1;
    };
    TModel moved(model.size());
    for (int r = 0; r < rows; ++r) {
      const int from = source(r);
      moved[static_cast<size_t>(r)] = from < 0 ? int16_t{-6000} : model[static_cast<size_t>(from)];
    }
    column.Remap(source, -6000);
    model = moved;
    ExpectSame(column, model, rng, "moved");
  }
}

TEST(TLevelColumn, KeepsEveryLevelWhateverItsForm) {
  std::mt19937 rng(35);
  for (double share : {0.0, 0.02, 0.1, 0.3, 0.6, 1.0}) {
    for (int rows : {1, 2, 7, 300, 2000}) {
      TModel model = RandomLevels(rng, rows, share);
      // Written with the right usual level, and with one that no row holds.
      for (int16_t usual : {model[0], int16_t{-32768}}) CheckEveryChange(model, usual, rng, rows / 3 + 3);
    }
  }
}

// A sparse column keeps its rows in 16 bits within runs of 65,536 rows: columns that end at, just past and
// far past a run's end, with differing rows on both sides of each end.
TEST(TLevelColumn, KeepsEveryLevelPastRow65535) {
  std::mt19937 rng(65536);
  for (double share : {0.02, 0.3}) {
    for (int rows : {65536, 65537, 140000}) {
      TModel model = RandomLevels(rng, rows, share);
      for (int r : {65534, 65535, 65536, 131071, 131072})
        if (r < rows) model[static_cast<size_t>(r)] = static_cast<int16_t>(r % 1000);
      CheckEveryChange(model, model[0], rng, 2000);
    }
  }
}

TEST(TLevelColumn, TakesTheSmallerForm) {
  std::mt19937 rng(7);
  const struct {
    double share;
    bool dense;
  } cases[] = {{0.0, false}, {0.05, false}, {0.9, true}, {1.0, true}};
  for (const auto& c : cases) {
    const TModel model = RandomLevels(rng, 3000, c.share);
    EXPECT_EQ(WrittenColumn(model, model[0]).IsDense(), c.dense) << c.share;
    TLevelColumn set;
    set.Reset(3000, model[0]);
    for (int r = 0; r < 3000; ++r) set.Set(r, model[static_cast<size_t>(r)]);
    EXPECT_EQ(set.IsDense(), c.dense) << c.share << " cell by cell";
  }
  // A column that turns to one level keeps only that.
  TModel varied = RandomLevels(rng, 3000, 1.0);
  TLevelColumn column = WrittenColumn(varied, varied[0]);
  ASSERT_TRUE(column.IsDense());
  TLevelColumn sparse = WrittenColumn(TModel(3000, -6000), -6000);
  sparse.Set(17, 5);
  sparse.Transform([](int16_t) { return int16_t{-6000}; });
  EXPECT_FALSE(sparse.IsDense());
  EXPECT_EQ(sparse.At(17), -6000);
}

// A map whose bands are mostly one level and one whose every cell differs read, normalise and store alike.
TEST(hfnmap, SparseAndDenseBandsGiveTheSameMap) {
  std::mt19937 rng(11);
  const int rows = 500;
  std::vector<TModel> bands;
  for (int k = 0; k < kBands; ++k) bands.push_back(RandomLevels(rng, rows, k % 3 == 0 ? 0.9 : 0.03));
  hfnmap byRows, byCells;
  byRows.step = byCells.step = 220.5;
  byRows.Resize(rows);
  byCells.Resize(rows);
  for (int k = 0; k < kBands; ++k) {
    byRows.Column(k) = WrittenColumn(bands[static_cast<size_t>(k)], bands[static_cast<size_t>(k)][0]);
    for (int r = 0; r < rows; ++r) byCells.SetLevel(r, k, bands[static_cast<size_t>(k)][static_cast<size_t>(r)]);
  }
  for (hfnmap* m : {&byRows, &byCells}) m->Normalize();
  for (int r = 0; r < rows; ++r) {
    const hnmap a = byRows.Row(r), b = byCells.Row(r);
    for (int k = 0; k < kBands; ++k) ASSERT_EQ(a.level[k], b.level[k]) << r << " " << k;
    EXPECT_EQ(a.maxBand, b.maxBand);
    EXPECT_EQ(a.energy, b.energy);
    EXPECT_EQ(a.mean, b.mean);
  }
  EXPECT_EQ(SaveToBytes(byRows), SaveToBytes(byCells));
}

}  // namespace
