// The GS analysis and the note map: records, rescaling, band ranges, statistics, normalisation, marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>
#include <cstring>
#include <random>

#include "core/TMemStream.h"
#include "core/halgdat.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "tests/core/ArchiveTestUtil.h"

using coretest::Append;
using coretest::BE;
using coretest::Bytes;
using coretest::Chars;
using coretest::Concat;
using coretest::ThrownText;
using coretest::Written;
using rztest::Hex;
using rztest::ToHex;

namespace {

// Whatever width WriteDouble uses, these bytes match it; the offsets patched below put the row
// count right after it, at 33 behind the seven-byte hfguess name and at 32 behind hfnmap.
std::vector<uint8_t> DoubleBytes(double v) {
  return Written([&](TBaseStream& s) { s.WriteDouble(v); });
}

struct Event {
  uint32_t row;
  uint8_t storedBand;
  int16_t level;
};

// Name, four zero bytes, rate, step and event count, then per event a 4-byte row, a 1-byte band as
// stored and a 2-byte level, all big-endian; the high byte of the event count lands at offset 26.
std::vector<uint8_t> SelSpecRecord(uint32_t rate, double step, const std::vector<Event>& events) {
  std::vector<uint8_t> r = Concat({Bytes("TSelSpec"), BE(0, 4), BE(rate, 4), DoubleBytes(step), BE(events.size(), 4)});
  for (const Event& e : events) Append(r, {BE(e.row, 4), {e.storedBand}, BE(static_cast<uint16_t>(e.level), 2)});
  return r;
}

// An hfguess record whose row r, value j holds level(r, j).
template <class Level>
std::vector<uint8_t> GuessRecord(uint32_t rate, int first, int count, double step, int rows, Level level,
                                 const std::vector<uint8_t>& selSpec = SelSpecRecord(22050, 1.0, {})) {
  // Name, four zero bytes, method 3, rate, first stored band and band count as 16-bit values, step
  // and row count; then count levels per row, row by row, and the TSelSpec record last. A negative
  // first or count is written as its 16-bit pattern, so -1 becomes 0xFFFF.
  std::vector<uint8_t> r = Concat({Bytes("hfguess"), BE(0, 4), BE(3, 4), BE(rate, 4), BE(static_cast<uint16_t>(first), 2),
                                   BE(static_cast<uint16_t>(count), 2), DoubleBytes(step), BE(static_cast<uint32_t>(rows), 4)});
  for (int row = 0; row < rows; ++row)
    for (int j = 0; j < count; ++j) Append(r, {BE(static_cast<uint16_t>(level(row, j)), 2)});
  return Concat({r, selSpec});
}

template <class Record>
std::string Load(Record& record, const std::vector<uint8_t>& bytes) {
  // Returns the text of the exception that Load throws, or "" when it succeeds, so each case
  // compares with one EXPECT_EQ.
  std::vector<char> data = Chars(bytes);
  TMemStream s(data);
  return ThrownText([&] { record.Load(s); });
}

TEST(hfguess, NewAnalysisAndMaximum) {
  TPtr<hfguess> g = TPtr<hfguess>::New();
  EXPECT_TRUE(g->rows.empty());
  EXPECT_EQ(g->method, 0u);
  EXPECT_EQ(g->step, 1.0);
  EXPECT_EQ(g->maxLevel, 0);
  EXPECT_TRUE(g->selSpec.items.empty());
  EXPECT_EQ(g->selSpec.step, 1.0);
  // With no rows the maximum stays at the floor level -32000, which is also the value Resize fills
  // new rows with.
  EXPECT_EQ(g->UpdateMax(), -32000);
  g->Resize(3);
  for (const hguess& row : g->rows)
    for (int16_t v : row.level) EXPECT_EQ(v, -32000);
  g->rows.Edit(2).level[83] = -5;
  g->rows.Edit(0).level[0] = -7;
  // -5 at row 2, band 83 beats -7 and the -32000 fill; UpdateMax both returns it and stores it in
  // maxLevel.
  EXPECT_EQ(g->UpdateMax(), -5);
  EXPECT_EQ(g->maxLevel, -5);
}

TEST(hfguess, GoldenRecordAndRoundTrip) {
  hfguess g;
  g.method = 5;
  g.step = 220.5;
  g.Resize(2);
  for (int b = 0; b < kBands; ++b) {
    g.rows.Edit(0).level[b] = static_cast<int16_t>(b * 10 - 400);
    g.rows.Edit(1).level[b] = static_cast<int16_t>(-b);
  }
  g.selSpec.step = 220.5;
  g.selSpec.items = {{0, 0, -3}, {1, 83, 1200}};
  const auto bytes = Written([&](TBaseStream& s) { g.Save(s); });
  // Bands are saved as 84 stored bands from 24 onward, at the rate 22050.
  std::vector<uint8_t> expected = Concat({Bytes("hfguess"), BE(0, 4), BE(5, 4), BE(22050, 4), BE(24, 2), BE(84, 2),
                                          DoubleBytes(220.5), BE(2, 4)});
  for (int r = 0; r < 2; ++r)
    for (int b = 0; b < kBands; ++b) Append(expected, {BE(static_cast<uint16_t>(g.rows[r].level[b]), 2)});
  // Event bands are written 24 higher than they are held: band 0 as 24, band 83 as 107.
  Append(expected, {SelSpecRecord(22050, 220.5, {{0, 24, -3}, {1, 107, 1200}})});
  EXPECT_EQ(ToHex(bytes), ToHex(expected));

  hfguess back;
  ASSERT_EQ(Load(back, bytes), "");
  EXPECT_EQ(back.method, 5u);
  EXPECT_EQ(back.step, 220.5);
  ASSERT_EQ(back.rows.size(), 2u);
  for (int r = 0; r < 2; ++r)
    for (int b = 0; b < kBands; ++b) EXPECT_EQ(back.rows[r].level[b], g.rows[r].level[b]);
  // Loading recomputes the maximum: row 0, band 83 holds 83*10-400 = 430, the largest value.
  EXPECT_EQ(back.maxLevel, 430);
  ASSERT_EQ(back.selSpec.items.size(), 2u);
  EXPECT_EQ(back.selSpec.items[1].band, 83);
  EXPECT_EQ(back.selSpec.items[1].level, 1200);
  EXPECT_EQ(back.selSpec.step, 220.5);
}

TEST(hfguess, OtherRatesAndBandRanges) {
  hfguess g;
  ASSERT_EQ(Load(g, GuessRecord(44100, 24, 84, 441.0, 3, [](int r, int j) { return r * 100 + j; },
                                SelSpecRecord(44100, 441.0, {{2, 30, 5}}))),
            "");
  // Both steps are rescaled to 22050 Hz: 441 * 22050 / 44100 = 220.5.
  EXPECT_EQ(g.step, 220.5);
  EXPECT_EQ(g.selSpec.step, 220.5);
  ASSERT_EQ(g.rows.size(), 3u);
  // 2*100 + 5 = 205: the stored first band 24 puts value j at band j.
  EXPECT_EQ(g.rows[2].level[5], 205);  // rows keep their numbers
  EXPECT_EQ(g.selSpec.items[0].row, 2);

  const struct {
    int first, count;
    int from, to, offset;  // bands from..to get stored value band - from + offset
  } cases[] = {{36, 48, 12, 59, 0}, {12, 96, 0, 83, 12}, {24, 84, 0, 83, 0}, {120, 4, -1, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "/" << c.count);
    hfguess h;
    ASSERT_EQ(Load(h, GuessRecord(22050, c.first, c.count, 10.0, 2, [](int r, int j) { return 1 + j + r * 1000; })), "");
    for (int r = 0; r < 2; ++r)
      for (int b = 0; b < kBands; ++b) {
        const bool covered = b >= c.from && b <= c.to;
        ASSERT_EQ(h.rows[r].level[b], covered ? 1 + b - c.from + c.offset + r * 1000 : 0) << "band " << b;
      }
  }
  hfguess empty;
  ASSERT_EQ(Load(empty, GuessRecord(22050, 24, 84, 10.0, 0, [](int, int) { return 0; })), "");
  EXPECT_TRUE(empty.rows.empty());
  // There are no rows to scan, so the loaded maximum is the -32000 floor.
  EXPECT_EQ(empty.maxLevel, -32000);
}

// Steps are rescaled to 22050 Hz before the time limit, so 2^30 at 11025 Hz becomes 2^31. The end
// is the step times the row count, and a step past 2^31-1 fails even with no rows. The accepted
// edges end at exactly 2147483647 samples: 2147483647 over one row, 1073741823.5 over two. Event
// bands 10 and 108 become -14 and 84 after subtracting 24, outside 0..83; rows 1 and 0xFFFFFFFF
// lie past the single row.
TEST(hfguess, BadHeadersAndEvents) {
  auto level = [](int, int) { return 1; };
  std::vector<uint8_t> negativeRows = GuessRecord(22050, 24, 84, 10.0, 0, level);
  negativeRows[33] = 0x80;  // row count 0x80000000
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {GuessRecord(0, 24, 84, 10.0, 1, level), kBadDataFormatText},
      {GuessRecord(22050, -1, 84, 10.0, 1, level), kBadDataFormatText},
      {GuessRecord(22050, 24, 0, 10.0, 1, level), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 0.0, 1, level), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, -1.0, 1, level), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, std::nan(""), 1, level), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, INFINITY, 1, level), kBadDataFormatText},
      // Times are signed 32-bit sample counts (about 27 hours): a step, or rows that end, past them make a
      // length no window can show.
      {GuessRecord(22050, 24, 84, 1e300, 1, level), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 1e300, 0, level), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 2147483648.0, 0, level), kBadDataFormatText},
      {GuessRecord(11025, 24, 84, 1073741824.0, 0, level), kBadDataFormatText},  // 2^31 at 22050 Hz
      {GuessRecord(22050, 24, 84, 1073741824.0, 2, level), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 2147483647.0, 1, level), ""},
      {GuessRecord(22050, 24, 84, 1073741823.5, 2, level), ""},
      {negativeRows, kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 10.0, 1, level, SelSpecRecord(0, 1.0, {})), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 10.0, 1, level, SelSpecRecord(22050, 0.0, {})), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 10.0, 1, level, SelSpecRecord(22050, 1e300, {})), kBadDataFormatText},
      // Events must name a band and a row of the analysis.
      {GuessRecord(22050, 24, 84, 10.0, 1, level, SelSpecRecord(22050, 1.0, {{0, 10, 0}})), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 10.0, 1, level, SelSpecRecord(22050, 1.0, {{0, 108, 0}})), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 10.0, 1, level, SelSpecRecord(22050, 1.0, {{1, 30, 0}})), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 10.0, 1, level, SelSpecRecord(22050, 1.0, {{0xFFFFFFFFu, 30, 0}})), kBadDataFormatText},
      {GuessRecord(22050, 24, 84, 10.0, 1, level, SelSpecRecord(22050, 1.0, {{0, 107, 0}})), ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    hfguess g;
    EXPECT_EQ(Load(g, cases[i].bytes), cases[i].text) << "case " << i;
  }
}

// Stored counts far beyond the data fail as short reads before anything is sized by them.
TEST(hfguess, HugeCountsFailWithoutAllocating) {
  // 32767 bands at 2 bytes each, and the record ends right after the row count.
  std::vector<uint8_t> rows = GuessRecord(22050, 24, 32767, 1.0, 0, [](int, int) { return 0; });
  rows[33] = 0x7F;  // 0x7F000000 rows of 32767 bands (one sample each, so that they end within the times)
  hfguess g;
  // The load ends at the missing level data as a short read, and rows is left empty.
  EXPECT_EQ(Load(g, rows), kStreamReadErrorText);
  EXPECT_TRUE(g.rows.empty());

  std::vector<uint8_t> items = SelSpecRecord(22050, 1.0, {});
  // Offset 26 is the high byte of the event count: 0x7F000000 events announced, none present.
  items[26] = 0x7F;
  TSelSpec spec;
  EXPECT_EQ(Load(spec, items), kStreamReadErrorText);
  EXPECT_TRUE(spec.items.empty());
}

TEST(TSelSpec, BandsWrapInEightBits) {
  TSelSpec spec;
  ASSERT_EQ(Load(spec, SelSpecRecord(22050, 2.0, {{7, 10, -1}, {8, 24, 2}})), "");
  // Stored band 10 less 24 is -14, which wraps to 242 in eight bits; stored band 24 gives 0.
  EXPECT_EQ(spec.items[0].band, 242);
  EXPECT_EQ(spec.items[0].row, 7);
  EXPECT_EQ(spec.items[1].band, 0);
  const auto bytes = Written([&](TBaseStream& s) { spec.Save(s); });
  // Saving adds 24 back modulo 256 (242 + 24 = 266, which gives 10), so the bytes are the ones
  // that were loaded.
  EXPECT_EQ(ToHex(bytes), ToHex(SelSpecRecord(22050, 2.0, {{7, 10, -1}, {8, 24, 2}})));
}

// ---- Note map ---------------------------------------------------------------------------------------------

// The events hold what was put in, in that order, whatever the rows: runs of one row, rows out of order,
// a row again after others, negative and huge rows; read by index and in turn alike.
TEST(TSelSpec, EventsKeepEveryRowInTheirOrder) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> runLength(1, 9), band(0, 255), level(-32768, 32767);
  // The rows include the int32 extremes, runs of equal rows, returns to earlier rows and
  // descending steps.
  const int32_t rows[] = {0, 0, 5, 3, 3, -1, 2147483647, -2147483647 - 1, 7, 5, 6, 6, 1000000};
  std::vector<TSelSpec::TSelSpecItem> plain;
  for (int32_t row : rows)
    for (int i = runLength(rng); i > 0; --i)
      plain.push_back({row, static_cast<uint8_t>(band(rng)), static_cast<int16_t>(level(rng))});
  TSelSpec::TItems items;
  for (const auto& item : plain) items.push_back(item);
  auto same = [](const TSelSpec::TSelSpecItem& a, const TSelSpec::TSelSpecItem& b) {
    return a.row == b.row && a.band == b.band && a.level == b.level;
  };
  ASSERT_EQ(items.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(same(items[i], plain[i])) << i;
  size_t i = 0;
  for (const auto& item : items) EXPECT_TRUE(same(item, plain[i++])) << i;
  EXPECT_EQ(i, plain.size());
  // shrink_to_fit, assign, initializer-list assignment and clear must keep or replace the content
  // as a vector would.
  items.shrink_to_fit();
  EXPECT_TRUE(std::equal(items.begin(), items.end(), plain.begin(), plain.end(), same));
  TSelSpec::TItems copy;
  copy.assign(items.begin(), items.end());
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), plain.begin(), plain.end(), same));
  copy = {{4, 1, 2}};
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_TRUE(same(copy[0], {4, 1, 2}));
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.begin(), copy.end());
}

TEST(hfnmap, NewMapAndRows) {
  TPtr<hfnmap> m = TPtr<hfnmap>::New();
  EXPECT_FALSE(m->notes);
  EXPECT_EQ(m->RowCount(), 0);
  EXPECT_EQ(m->step, 1.0);
  EXPECT_EQ(m->method, 0u);
  EXPECT_EQ(m->maxLevel, 0);
  EXPECT_EQ(m->maxEnergy, 0.0f);
  EXPECT_EQ(m->maxMean, 0.0f);
  hguess g;
  g.level[3] = 77;
  // An hnmap takes its levels from the hguess; untouched bands keep the -32000 fill, and maxBand
  // is 0 until FindMaxBand is called.
  hnmap row(g);
  EXPECT_EQ(row.level[3], 77);
  EXPECT_EQ(row.level[4], -32000);
  EXPECT_EQ(row.maxBand, 0);
  row.level[10] = 77;
  EXPECT_EQ(row.FindMaxBand(), 3);  // ties go to the lowest band
}

TEST(hfnmap, StatisticsAndNormalisation) {
  hfnmap m;
  m.Resize(2);
  m.UpdateStats();
  // Each of the 84 bands adds exp(-32000/500) = e^-64, so the energy is 500 * ln(84 e^-64) = 500 *
  // (ln 84 - 64).
  const double emptyEnergy = 500.0 * (std::log(84.0) - 64.0);
  EXPECT_EQ(m.MaxBand(0), 0);
  EXPECT_FLOAT_EQ(m.Mean(0), -32000.0f);
  EXPECT_NEAR(m.Energy(0), emptyEnergy, 0.01);
  // Normalize shifts the levels so that the maximum becomes 0: every -32000 turns to 0, and the
  // recomputed energy is 500 ln 84 ≈ 2215.4.
  m.Normalize();
  for (int i = 0; i < m.RowCount(); ++i) {
    const hnmap row = m.Row(i);
    for (int16_t v : row.level) EXPECT_EQ(v, 0);
    EXPECT_NEAR(row.energy, 500.0 * std::log(84.0), 0.01);
    EXPECT_NEAR(row.energy, 2215.4, 0.05);
    EXPECT_FLOAT_EQ(row.mean, 0.0f);
  }
  EXPECT_EQ(m.maxLevel, 0);

  // Floors and the statistics of varied rows, against a direct computation in double precision.
  hfnmap v;
  v.Resize(3);
  for (int b = 0; b < kBands; ++b) {
    v.SetLevel(0, b, static_cast<int16_t>(-20 * b));
    // Row 1 sits at -6000 and row 2 at -4999, on either side of 6000 below the 1000 peaks set
    // next.
    v.SetLevel(1, b, static_cast<int16_t>(1000 - 7000));
    v.SetLevel(2, b, static_cast<int16_t>(1000 - 5999));
  }
  v.SetLevel(1, 40, 1000);
  v.SetLevel(1, 50, 1000);
  v.UpdateStats();
  EXPECT_EQ(v.maxLevel, 1000);
  // Bands 40 and 50 tie at 1000; the lower one wins.
  EXPECT_EQ(v.MaxBand(1), 40);
  for (int i = 0; i < v.RowCount(); ++i) {
    const hnmap row = v.Row(i);
    double sum = 0, total = 0;
    for (int16_t l : row.level) {
      sum += std::exp(l / 500.0);
      total += l;
    }
    EXPECT_NEAR(row.energy, 500.0 * std::log(sum), 0.05);
    EXPECT_NEAR(row.mean, total / 84, 0.01);
  }
  const float energyBefore = v.maxEnergy;
  v.Normalize();
  EXPECT_EQ(v.Level(1, 40), 0);
  EXPECT_EQ(v.Level(1, 0), -6000);  // 7000 below: floored
  EXPECT_EQ(v.Level(2, 0), -5999);  // 5999 below: kept
  EXPECT_EQ(v.maxLevel, 0);
  // Normalize leaves maxEnergy as it was, though the levels moved.
  EXPECT_EQ(v.maxEnergy, energyBefore);
}

TEST(hfnmap, EnergiesAreBitForBitThoseOfTheExtendedPrecisionRule) {
  // Each term exp(level / 500) in extended precision, the running sum rounded to single precision after
  // every addition, the energy 500 ln(sum): rows over every level a 16-bit value can hold, silence, floors,
  // the loudest, and random rows.
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> any(-32768, 32767), usual(-13000, 4000);
  hfnmap m;
  // 65536 / 84 = 780, so 781 rows hold every 16-bit level once, level v at row (v+32768)/84, band
  // (v+32768)%84, and the last row's remaining bands keep the fill. 200 random rows follow: odd
  // rows over the full range, even rows over -13000..4000.
  m.Resize(65536 / kBands + 1 + 200);
  size_t r = 0;
  for (int v = -32768; v <= 32767; ++v)
    m.SetLevel(static_cast<int>(r + static_cast<size_t>(v + 32768) / kBands), (v + 32768) % kBands,
               static_cast<int16_t>(v));
  r += 65536 / kBands + 1;
  for (; r < static_cast<size_t>(m.RowCount()); ++r)
    for (int k = 0; k < kBands; ++k)
      m.SetLevel(static_cast<int>(r), k, static_cast<int16_t>(r % 2 ? any(rng) : usual(rng)));
  m.UpdateStats();
  for (int i = 0; i < m.RowCount(); ++i) {
    const hnmap row = m.Row(i);
    float sum = 0;
    // The reference is exp(v * 2 * 0.001) in long double, with the sum rounded to float after each
    // term.
    for (int16_t v : row.level) sum = static_cast<float>(sum + std::exp(static_cast<long double>(v) * 2.0L * 0.001L));
    const float energy = static_cast<float>(std::log(static_cast<long double>(sum)) * 0.5L * 1000.0L);
    // Compared by bytes, so a difference in the last bit fails the test, not just one beyond a
    // tolerance.
    ASSERT_EQ(std::memcmp(&row.energy, &energy, sizeof energy), 0) << row.energy << " " << energy;
  }
}

TEST(hfnmap, DrawNoteMarks) {
  hfnmap m;
  m.step = 220.5;
  m.Resize(10);
  TNotes doc;
  // With step 220.5, the span 0..441 covers rows 0 and 1. The first row gets 0x200 more than the
  // rest: 888 = 376 + 512. Volume -3000 lowers the values to 256 and 768; the provisional or
  // excluded flag gives 1024 and 1536. Start 221 is 221 / 220.5 ≈ 1.002, so that note begins at
  // row 1 and leaves row 0 unmarked. The span 100..200 lies within row 0, which gets 0x200 alone.
  const struct {
    int32_t start, end, volume;
    uint32_t flags;
    std::vector<int16_t> rows;  // marks of rows 0..3 at band 5
  } cases[] = {
      {0, 441, 0, nfAudible, {888, 376, 0, 0}},
      {100, 200, 0, nfAudible, {0x200, 0, 0, 0}},
      {0, 441, -3000, nfAudible, {768, 256, 0, 0}},
      {0, 441, 0, nfAudible | nfProvisional, {1536, 1024, 0, 0}},
      {221, 900, 0, nfAudible | nfExcluded, {0, 1536, 1024, 1024}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    m.ClearMarks();
    TNote* n = doc.NewNote(c.start, c.end, 5, c.volume, 0, 1, 1);
    n->flags = c.flags;
    m.DrawNote(*n);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(m.Mark(r, 5), c.rows[r]) << "row " << r;
    m.DrawNote(*n);  // drawing twice keeps the first row's value
    // start / 220 names each note's first row: 0 for every case but 221, which gives 1.
    EXPECT_EQ(m.Mark(c.start / 220, 5), c.rows[c.start / 220]);
    for (int b = 0; b < kBands; ++b) {
      if (b != 5) {
        EXPECT_EQ(m.Mark(0, b), 0);
      }
    }
  }
}

// Notes reaching outside the map, or keys outside the bands, write nothing out of place.
TEST(hfnmap, DrawNoteStaysInsideTheMap) {
  hfnmap m;
  // At this step the sample times map to rows far outside int range; the note with key 200 lies
  // outside the 84 bands.
  m.step = 1e-300;
  m.Resize(4);
  TNotes doc;
  m.DrawNote(*doc.NewNote(-100, 100, 5, 0, 0, 1, 1));
  m.DrawNote(*doc.NewNote(INT32_MAX - 1, INT32_MAX, 6, 0, 0, 1, 1));
  m.DrawNote(*doc.NewNote(0, 10, 200, 0, 0, 1, 1));
  m.step = 2.0;
  m.DrawNote(*doc.NewNote(-3, 5, 7, 0, 0, 1, 1));  // rows -1..2: rows 0..2 written, no first-row bit
  EXPECT_EQ(m.Mark(0, 7), 376);
  EXPECT_EQ(m.Mark(2, 7), 376);
  EXPECT_EQ(m.Mark(3, 7), 0);
  m.DrawNote(*doc.NewNote(6, 100, 8, 0, 0, 1, 1));
  // 6 / 2 is row 3, the map's last; the rows past it are cut off, but the first row is inside the
  // map, so it carries 888.
  EXPECT_EQ(m.Mark(3, 8), 888);
}

TEST(hfnmap, AddNoteMakesTheDocument) {
  hfnmap m;
  m.step = 100;
  m.Resize(5);
  // With step 100, the span 100..350 covers rows 1 to 3.5.
  TNote* n = m.AddNote(100, 350, 12, 0, 0, 1, 1);
  ASSERT_TRUE(m.notes);
  // The map is the only holder of the document it created.
  EXPECT_EQ(m.notes.UseCount(), 1);
  EXPECT_EQ(n->owner, m.notes.Get());
  EXPECT_EQ(n->flags.load(), nfAudible | nfProvisional);
  EXPECT_EQ(m.Mark(1, 12), 1536);
  EXPECT_EQ(m.Mark(2, 12), 1024);
  EXPECT_EQ(m.Mark(3, 12), 0);  // trunc(1 + 2.5) = 3
  TNotes* same = m.notes.Get();
  m.AddNote(0, 0, 0, 0, 0, 1, 1);
  // A later AddNote reuses the document instead of making a new one.
  EXPECT_EQ(m.notes.Get(), same);
  EXPECT_EQ(same->notes.size(), 2u);
}

// The same header as hfguess, but named hfnmap and with method 2; each row stores count levels,
// then count marks. The default tail is the notes part that a map with no notes writes, as the
// golden record checks.
std::vector<uint8_t> MapRecord(uint32_t rate, int first, int count, double step, int rows,
                               const std::function<int(int, int)>& level, const std::function<int(int, int)>& mark,
                               const std::vector<uint8_t>& notes = Concat({Bytes("TPtr<TNotes>"), Hex("01")})) {
  std::vector<uint8_t> r = Concat({Bytes("hfnmap"), BE(0, 4), BE(2, 4), BE(rate, 4), BE(static_cast<uint16_t>(first), 2),
                                   BE(static_cast<uint16_t>(count), 2), DoubleBytes(step), BE(static_cast<uint32_t>(rows), 4)});
  for (int row = 0; row < rows; ++row) {
    for (int j = 0; j < count; ++j) Append(r, {BE(static_cast<uint16_t>(level(row, j)), 2)});
    for (int j = 0; j < count; ++j) Append(r, {BE(static_cast<uint16_t>(mark(row, j)), 2)});
  }
  return Concat({r, notes});
}

// The marks are kept as runs: every overwrite of a stretch of rows (inside, across and around earlier
// runs, at the map's ends, with the value already there) leaves each cell as a mark per cell would hold it,
// and a saved and loaded map carries every cell's mark.
TEST(hfnmap, MarksAreThoseOfOneMarkPerCell) {
  // cells is the dense model: one mark per band and row, set for each call over the rows
  // from..to-1, clipped to the map.
  constexpr int kRows = 300;
  hfnmap m;
  m.step = 100.0;
  m.Resize(kRows);
  std::vector<std::vector<int16_t>> cells(kBands, std::vector<int16_t>(kRows, 0));
  std::mt19937 rng(7);
  const int16_t values[] = {0, 256, 376, 1024, 1536, 0x200, -1};
  for (int i = 0; i < 3000; ++i) {
    // Five bands (3, 23, 43, 63, 83), so runs in one band overlap often; from reaches 10 rows past
    // each end.
    const int band = static_cast<int>(rng() % 5) * 20 + 3;
    const int from = static_cast<int>(rng() % (kRows + 20)) - 10;
    const int to = from + static_cast<int>(rng() % 40);
    // The values include 0, which every cell starts with, and -1.
    const int16_t value = values[rng() % std::size(values)];
    m.SetMarks(band, from, to, value);
    for (int r = std::max(from, 0); r < std::min(to, kRows); ++r) cells[band][r] = value;
    // A full comparison runs every 100 calls and after the last one.
    if (i % 100 == 0 || i == 2999) {
      for (int b = 0; b < kBands; ++b)
        for (int r = 0; r < kRows; ++r) ASSERT_EQ(m.Mark(r, b), cells[b][r]) << "step " << i << " band " << b << " row " << r;
    }
  }
  const auto bytes = Written([&](TBaseStream& s) { m.Save(s); });
  hfnmap back;
  ASSERT_EQ(Load(back, bytes), "");
  for (int b = 0; b < kBands; ++b)
    for (int r = 0; r < kRows; ++r) ASSERT_EQ(back.Mark(r, b), cells[b][r]) << "band " << b << " row " << r;
  // Resize drops the marks as well as sizing the rows.
  back.Resize(kRows);
  for (int b = 0; b < kBands; ++b) EXPECT_EQ(back.Mark(5, b), 0) << "a resized map has no marks";
  // Reads outside the rows or the bands give 0.
  EXPECT_EQ(m.Mark(-1, 3), 0);
  EXPECT_EQ(m.Mark(0, 84), 0);
}

TEST(hfnmap, GoldenRecordAndRoundTrip) {
  hfnmap m;
  m.method = 2;
  m.step = 10.0;
  m.Resize(2);
  for (int b = 0; b < kBands; ++b) {
    m.SetLevel(0, b, static_cast<int16_t>(-b));
    m.SetLevel(1, b, static_cast<int16_t>(-2 * b));
    // SetMarks(b, 1, 2, b) marks row 1 only, so the mark of row r, band j is r*j; the levels are
    // -(r+1)*j.
    m.SetMarks(b, 1, 2, static_cast<int16_t>(b));
  }
  const auto bytes = Written([&](TBaseStream& s) { m.Save(s); });
  EXPECT_EQ(ToHex(bytes),
            ToHex(MapRecord(22050, 24, 84, 10.0, 2, [](int r, int j) { return -(r + 1) * j; },
                            [](int r, int j) { return r * j; })));

  m.AddNote(0, 15, 3, -100, 4, 2, 3);
  // Key 200 lies outside the bands, yet it is saved with the document.
  m.AddNote(5, 9, 200, 0, 0, 1, 1)->flags = nfAudible;
  const auto withNotes = Written([&](TBaseStream& s) { m.Save(s); });
  hfnmap back;
  ASSERT_EQ(Load(back, withNotes), "");
  EXPECT_EQ(back.step, 10.0);
  ASSERT_EQ(back.RowCount(), 2);
  EXPECT_EQ(back.Level(1, 10), -20);
  EXPECT_EQ(back.Mark(1, 10), 10);
  // Band 0 of row 0 holds 0, the largest level.
  EXPECT_EQ(back.maxLevel, 0);
  ASSERT_TRUE(back.notes);
  ASSERT_EQ(back.notes->notes.size(), 2u);
  EXPECT_EQ(back.notes->notes[0]->flags.load(), nfAudible | nfProvisional);
  EXPECT_EQ(back.notes->notes[1]->key, 200);
  EXPECT_EQ(back.notes.UseCount(), 1);  // the reading stream is gone
}

TEST(hfnmap, StoredBandRangesAndRates) {
  hfnmap m;
  // Rate 44100 halves the step to 220.5; the stored first band 36 puts the 48 values at bands
  // 12..59.
  ASSERT_EQ(Load(m, MapRecord(44100, 36, 48, 441.0, 2, [](int, int j) { return -j; }, [](int, int) { return 9; })), "");
  EXPECT_EQ(m.step, 220.5);
  for (int b = 0; b < kBands; ++b) {
    const bool covered = b >= 12 && b < 60;
    EXPECT_EQ(m.Mark(0, b), covered ? 9 : 0) << b;
    // Bands without stored values get level -6000 and mark 0, unlike hfguess, which leaves them at
    // 0.
    EXPECT_EQ(m.Level(0, b), covered ? -(b - 12) : -6000) << b;
  }
  // Count -3 is stored as 0xFFFD; a step of 2^30 over two rows ends at 2^31 samples; the last
  // record's notes part fails with kPtrNotFoundText.
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } bad[] = {
      {MapRecord(0, 24, 84, 1.0, 1, [](int, int) { return 0; }, [](int, int) { return 0; }), kBadDataFormatText},
      {MapRecord(22050, 24, -3, 1.0, 1, [](int, int) { return 0; }, [](int, int) { return 0; }), kBadDataFormatText},
      {MapRecord(22050, 24, 84, 0.0, 1, [](int, int) { return 0; }, [](int, int) { return 0; }), kBadDataFormatText},
      {MapRecord(22050, 24, 84, 1e300, 1, [](int, int) { return 0; }, [](int, int) { return 0; }), kBadDataFormatText},
      {MapRecord(22050, 24, 84, 1073741824.0, 2, [](int, int) { return 0; }, [](int, int) { return 0; }),
       kBadDataFormatText},
      {MapRecord(22050, 24, 84, 1.0, 1, [](int, int) { return 0; }, [](int, int) { return 0; },
                 Concat({Bytes("TPtr<TNotes>"), Hex("00 01 00 00 00 00")})),
       kPtrNotFoundText},
  };
  for (const auto& c : bad) {
    hfnmap h;
    EXPECT_EQ(Load(h, c.bytes), c.text);
  }
  std::vector<uint8_t> huge = MapRecord(22050, 24, 84, 1.0, 0, [](int, int) { return 0; }, [](int, int) { return 0; });
  // Offset 32 is the high byte of the row count behind the six-byte name: 2^30 rows at step 1 pass
  // the time limit and end as a short read.
  huge[32] = 0x40;  // 0x40000000 rows
  hfnmap h;
  EXPECT_EQ(Load(h, huge), kStreamReadErrorText);
  EXPECT_EQ(h.RowCount(), 0);
}

}  // namespace

namespace {

// step * 22050 / 22050 is not this step in floating point: a record at the analysis rate keeps its step.
TEST(StoredSteps, StayExactAtTheAnalysisRate) {
  const double step = 219.86185222031293;
  ASSERT_NE(step * 22050 / 22050, step);
  hfguess g;
  g.step = step;
  g.selSpec.step = step;
  hfguess gBack;
  ASSERT_EQ(Load(gBack, Written([&](TBaseStream& s) { g.Save(s); })), "");
  EXPECT_EQ(gBack.step, step);
  EXPECT_EQ(gBack.selSpec.step, step);
  hfnmap m;
  m.step = step;
  hfnmap mBack;
  // hfnmap keeps its own step by the same rule.
  ASSERT_EQ(Load(mBack, Written([&](TBaseStream& s) { m.Save(s); })), "");
  EXPECT_EQ(mBack.step, step);
}

}  // namespace
