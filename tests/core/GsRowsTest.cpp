// The GS rows' coded store against plain rows: every kind of level (smooth, noisy, extreme, empty), block
// boundaries and part blocks, rows written in order, out of order and cell by cell, read by index, in turn
// and in any order, and handed between threads as the analysis's stages do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/GsRows.h"

namespace {

using TPlain = std::vector<hguess>;

// Levels of every kind a store must give back exactly.
struct TForm {
  const char* name;
  std::function<int16_t(std::mt19937&, size_t row, int band)> level;
};

const std::vector<TForm>& Forms() {
  static const std::vector<TForm> forms = {
      {"empty", [](std::mt19937&, size_t, int) { return kEmptyLevel; }},
      {"one level", [](std::mt19937&, size_t, int) { return int16_t{-4321}; }},
      // Tones that strike and decay, with a few noisy low bits: what an analysis makes.
      {"decaying tones",
       [](std::mt19937& rng, size_t row, int band) {
         const double since = static_cast<double>((row + static_cast<size_t>(band) * 7) % 40);
         const double level = -2000.0 - 120.0 * since - 30.0 * std::abs(band - 42) +
                              std::uniform_int_distribution<int>(-40, 40)(rng);
         return static_cast<int16_t>(level);
       }},
      {"noise over the whole range",
       [](std::mt19937& rng, size_t, int) {
         return static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng));
       }},
      // The largest changes there are: every level swings between the extremes against its neighbours.
      {"extremes",
       [](std::mt19937&, size_t row, int band) {
         return static_cast<int16_t>((row + static_cast<size_t>(band)) % 2 ? 32767 : -32768);
       }},
      // A lone extreme cell among quiet ones: the codes of its band stay narrow and it must escape them.
      {"rare extremes",
       [](std::mt19937& rng, size_t, int) {
         return std::bernoulli_distribution(0.01)(rng) ? int16_t{32767} : int16_t{-32768};
       }},
      // The largest residual: a band steps from the lowest level to the highest as the band below steps down,
      // within a block whose other changes are nil.
      {"steps against the band below",
       [](std::mt19937&, size_t row, int band) {
         const bool after = row % TGsRows::kBlockRows >= 5;
         if (band == 40) return after ? int16_t{32767} : int16_t{-32768};
         if (band == 39) return after ? int16_t{-32768} : int16_t{32767};
         return int16_t{-32768};
       }},
      {"empty and loud cells",
       [](std::mt19937& rng, size_t, int) {
         return std::bernoulli_distribution(0.3)(rng) ? int16_t{1200} : kEmptyLevel;
       }},
  };
  return forms;
}

TPlain MakePlain(const TForm& form, size_t rows, std::mt19937& rng) {
  TPlain plain(rows);
  for (size_t r = 0; r < rows; ++r)
    for (int b = 0; b < kBands; ++b) plain[r].level[b] = form.level(rng, r, b);
  return plain;
}

void WriteInOrder(TGsRows& store, const TPlain& plain, size_t first, size_t end) {
  for (size_t r = first; r < end; ++r) std::copy_n(plain[r].level, kBands, store.Edit(r).level);
}

bool Same(const hguess& a, const hguess& b) { return std::equal(a.level, a.level + kBands, b.level); }

void ExpectSame(const TGsRows& store, const TPlain& plain, std::mt19937& rng, const std::string& what) {
  ASSERT_EQ(store.size(), plain.size()) << what;
  // In turn, through the iterators.
  size_t r = 0;
  for (const hguess& row : store) ASSERT_TRUE(Same(row, plain[r++])) << what << ", in turn, row " << r - 1;
  ASSERT_EQ(r, plain.size()) << what;
  // By index and through one reader, in a random order.
  std::vector<size_t> order(plain.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::shuffle(order.begin(), order.end(), rng);
  TGsRows::TReader reader(store);
  for (size_t row : order) {
    ASSERT_TRUE(Same(store[row], plain[row])) << what << ", by index, row " << row;
    ASSERT_TRUE(Same(reader.Row(row), plain[row])) << what << ", by a reader, row " << row;
  }
}

TEST(GsRows, EveryFormAndLengthReadsBackAsWritten) {
  std::mt19937 rng(42);
  for (const TForm& form : Forms()) {
    for (size_t rows : {size_t{0}, size_t{1}, size_t{2}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{250}}) {
      const std::string what = std::string(form.name) + ", " + std::to_string(rows) + " rows";
      const TPlain plain = MakePlain(form, rows, rng);
      TGsRows store;
      store.Resize(rows);
      WriteInOrder(store, plain, 0, rows);
      ExpectSame(store, plain, rng, what);
      // A copy keeps the rows and the open block apart from the original's.
      TGsRows copy = store;
      if (rows > 0) copy.Edit(rows - 1).level[0] = 77;
      ExpectSame(store, plain, rng, what + ", beside an edited copy");
    }
  }
}

TEST(GsRows, ResizedRowsAreEmptyAndHoldNoCodes) {
  TGsRows store;
  store.Resize(1000);
  for (const hguess& row : store) ASSERT_TRUE(Same(row, hguess()));
  EXPECT_LT(store.HeldBytes(), 1000u * 2);
  store.Edit(999).level[5] = 3;
  store.Resize(40);
  ASSERT_EQ(store.size(), 40u);
  for (const hguess& row : store) ASSERT_TRUE(Same(row, hguess()));
}

TEST(GsRows, RowsWrittenOutOfOrderAndCellByCell) {
  std::mt19937 rng(7);
  for (const TForm& form : Forms()) {
    const size_t rows = 100;
    TPlain plain = MakePlain(form, rows, rng);
    TGsRows store;
    store.Resize(rows);
    // Whole rows in a random order: blocks open, close and open again.
    std::vector<size_t> order(rows);
    std::iota(order.begin(), order.end(), size_t{0});
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t r : order) std::copy_n(plain[r].level, kBands, store.Edit(r).level);
    ExpectSame(store, plain, rng, std::string(form.name) + ", rows out of order");
    // Single cells changed anywhere, each read back at once and at the end.
    for (int i = 0; i < 300; ++i) {
      const size_t r = std::uniform_int_distribution<size_t>(0, rows - 1)(rng);
      const int b = std::uniform_int_distribution<int>(0, kBands - 1)(rng);
      const int16_t v = static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(rng));
      store.Edit(r).level[b] = v;
      plain[r].level[b] = v;
      ASSERT_EQ(store[r].level[b], v) << form.name << ", cell " << r << " " << b;
    }
    ExpectSame(store, plain, rng, std::string(form.name) + ", cells changed");
  }
}

TEST(GsRows, AnalysedLevelsTakeFarLessThanPlainRows) {
  std::mt19937 rng(3);
  const size_t rows = 6000;  // a minute of rows
  const TPlain plain = MakePlain(Forms()[2], rows, rng);
  TGsRows store;
  store.Resize(rows);
  WriteInOrder(store, plain, 0, rows);
  EXPECT_LT(store.HeldBytes(), rows * sizeof(hguess) * 2 / 3);
  ExpectSame(store, plain, rng, "decaying tones");
}

// The analysis writes rows in order from one stage's thread, which hands over to the next; afterwards
// the rows are read from several threads at once (the GS window, the note editor, a save).
TEST(GsRows, RowsWrittenByThreadsInTurnAndReadByManyAtOnce) {
  std::mt19937 rng(11);
  const size_t rows = 777;
  const TPlain plain = MakePlain(Forms()[2], rows, rng);
  TGsRows store;
  store.Resize(rows);
  const size_t parts[] = {0, 100, 101, 450, rows};
  for (size_t i = 0; i + 1 < std::size(parts); ++i) {
    std::thread writer([&] { WriteInOrder(store, plain, parts[i], parts[i + 1]); });
    writer.join();
  }
  std::vector<std::thread> readers;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      std::mt19937 own(static_cast<unsigned>(t));
      TGsRows::TReader reader(store);
      for (int i = 0; i < 2000; ++i) {
        const size_t r = std::uniform_int_distribution<size_t>(0, rows - 1)(own);
        if (!Same(i % 2 ? store[r] : reader.Row(r), plain[r])) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "reader " << t;
  ExpectSame(store, plain, rng, "after the threads");
}

}  // namespace
