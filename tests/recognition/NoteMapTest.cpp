// The note map passes: building from the GS or its events, equalizer offsets, band delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "core/halgdat.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/AnalysisSamples.h"
#include "recognition/AnalyzeAudio.h"
#include "recognition/NoteMap.h"
#include "recognition/NoteMapBands.h"
#include "recognition/SemitoneFrequency.h"

namespace {

// A GS of `rows` rows whose level at (row, band) is a fixed function of both, so moved cells are traceable.
hfguess PatternGS(uint32_t method, int rows) {
  hfguess gs;
  gs.method = method;
  gs.step = 220.5;
  gs.Resize(rows);
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < kBandCount; ++k) gs.rows.Edit(r).level[k] = static_cast<int16_t>(-20 * r - 7 * k);
  return gs;
}

hfnmap MapOf(const hfguess& gs) {
  hfnmap map;
  BuildNoteMap(map, gs);
  return map;
}

halgdat With(std::initializer_list<std::pair<TAlgParam, int>> values) {
  halgdat s;
  for (const auto& [id, v] : values) s.items[id].SetValue(v);
  return s;
}

TEST(BuildNoteMap, DetectorMethodsTakeOnlyTheEventsAfterRowZero) {
  for (uint32_t method : {static_cast<uint32_t>(pmImprovedSensors), static_cast<uint32_t>(pmCorrelators)}) {
    hfguess gs = PatternGS(method, 10);
    gs.selSpec.step = 154.35;  // the events' own step
    hfnmap map = MapOf(gs);
    EXPECT_EQ(map.RowCount(), 0) << "no events: no rows";
    EXPECT_EQ(map.method, method);
    EXPECT_DOUBLE_EQ(map.step, 154.35);

    gs.selSpec.items.push_back({0, 5, -100});
    map = MapOf(gs);
    ASSERT_EQ(map.RowCount(), 1) << "events on row 0 only: one empty row";
    for (int k = 0; k < kBandCount; ++k) EXPECT_EQ(map.Level(0, k), kEmptyLevel);

    gs.selSpec.items.push_back({3, 7, -200});
    gs.selSpec.items.push_back({2, 83, 17});
    gs.selSpec.items.push_back({2, 84, 5});        // no such band: ignored
    gs.selSpec.items.push_back({2000000000, 7, -200});  // past the analysis: ignored, does not size the map
    map = MapOf(gs);
    ASSERT_EQ(map.RowCount(), 4);
    int entered = 0;
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < kBandCount; ++k) {
        EXPECT_EQ(map.Mark(r, k), 0);
        if (map.Level(r, k) != kEmptyLevel) ++entered;
      }
    EXPECT_EQ(entered, 2);
    EXPECT_EQ(map.Level(3, 7), -200);
    EXPECT_EQ(map.Level(2, 83), 17);
  }
}

// Events in the order an analysis makes them, and the same shuffled with repeats (a stored GS may hold them
// so): each cell takes the last event at it, every other cell the empty level, as a grid written event by
// event would hold them.
TEST(BuildNoteMap, DetectorEventsInAnyOrderFillTheirCells) {
  std::mt19937 rng(35);
  std::uniform_int_distribution<int> row(0, 399), band(0, 85), level(-12000, 500);
  for (bool shuffled : {false, true}) {
    hfguess gs = PatternGS(pmImprovedSensors, 400);
    gs.selSpec.step = 220.5;
    std::vector<TSelSpec::TSelSpecItem> items;
    for (int i = 0; i < 3000; ++i)
      items.push_back({row(rng), static_cast<uint8_t>(band(rng)), static_cast<int16_t>(level(rng))});
    if (!shuffled) {
      std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
      // One event a cell, as an analysis makes them.
      items.erase(std::unique(items.begin(), items.end(),
                              [](const auto& a, const auto& b) { return a.row == b.row && a.band == b.band; }),
                  items.end());
    }
    gs.selSpec.items.assign(items.begin(), items.end());
    std::vector<std::vector<int16_t>> grid(400, std::vector<int16_t>(kBandCount, kEmptyLevel));
    int last = -1;
    for (const auto& item : gs.selSpec.items) {
      last = std::max(last, item.row);
      if (item.row >= 1 && item.band < kBandCount) grid[item.row][item.band] = item.level;
    }
    const hfnmap map = MapOf(gs);
    ASSERT_EQ(map.RowCount(), last + 1);
    for (int r = 0; r <= last; ++r)
      for (int k = 0; k < kBandCount; ++k)
        ASSERT_EQ(map.Level(r, k), grid[r][k]) << (shuffled ? "shuffled" : "in order") << " row " << r << " band " << k;
  }
}

TEST(BuildNoteMap, OtherMethodsCopyTheRowsAndResonatorsLoseTheirNeighboursLeakage) {
  for (uint32_t method : {1u, 2u, 4u, 7u}) {
    const hfguess gs = PatternGS(method, 6);
    hfnmap map;
    map.Resize(50);  // a map used before is filled anew
    map.SetMarks(3, 0, 1, 1024);
    BuildNoteMap(map, gs);
    ASSERT_EQ(map.RowCount(), 6) << method;
    EXPECT_EQ(map.method, method);
    EXPECT_DOUBLE_EQ(map.step, 220.5);
    for (int r = 0; r < 6; ++r) {
      const hguess row = gs.rows[r];  // the rows are read as values
      std::vector<int16_t> expected(row.level, row.level + kBandCount);
      if (method == pmSensors || method == pmNone) SubtractNeighbourLeakage(expected.data());
      for (int k = 0; k < kBandCount; ++k) {
        EXPECT_EQ(map.Level(r, k), expected[k]) << "method " << method << " row " << r << " band " << k;
        EXPECT_EQ(map.Mark(r, k), 0);
      }
    }
  }
}

// What each analysis writes for digital silence, taken from the analysis itself: a map of it has no rows,
// since normalising it would make the silence the loudest sound. One cell a unit above its silence
// anywhere is sound, and the map takes every row.
TEST(BuildNoteMap, AGSOfSilenceGivesNoRowsAndOneLevelAboveItAllRows) {
  const struct {
    int method;
    int row, band;  // the cell raised above silence
  } cases[] = {
      {pmFFT, 0, 12}, {pmFFT, 99, 83}, {pmFFT, 40, 47}, {pmSensors, 0, 0}, {pmSensors, 99, 83}, {pmNone, 57, 30},
  };
  for (const auto& c : cases) {
    hfguess gs;
    TMemorySamples zeros(std::vector<int>(22050, 0));
    halgdat settings;
    settings.items[apPitchMethod].SetValue(c.method);
    ASSERT_EQ(AnalyzeAudio(gs, zeros, settings, 0, -1), 0);
    ASSERT_EQ(gs.rows.size(), 100u);
    hfnmap map;
    map.Resize(5);  // a map used before is emptied
    BuildNoteMap(map, gs);
    EXPECT_EQ(map.RowCount(), 0) << "method " << c.method;
    EXPECT_EQ(map.method, static_cast<uint32_t>(c.method));
    EXPECT_DOUBLE_EQ(map.step, 220.5);

    ++gs.rows.Edit(c.row).level[c.band];
    BuildNoteMap(map, gs);
    EXPECT_EQ(map.RowCount(), 100) << "method " << c.method << " row " << c.row << " band " << c.band;
  }
  // The FFT's lowest twelve bands read the same whatever the sound: raised above it, a stored GS's cell
  // counts as sound like any other; a GS of a method unknown here has only the empty level for silence.
  for (const auto& [method, band, level] : {std::tuple{1u, 5, -4999}, std::tuple{7u, 60, -31999}}) {
    hfguess gs;
    gs.method = method;
    gs.step = 220.5;
    gs.Resize(3);
    hfnmap map;
    BuildNoteMap(map, gs);
    EXPECT_EQ(map.RowCount(), 0) << "method " << method;
    gs.rows.Edit(2).level[band] = static_cast<int16_t>(level);
    BuildNoteMap(map, gs);
    EXPECT_EQ(map.RowCount(), 3) << "method " << method;
  }
}

TEST(ApplySemitoneGains, AddsEachBandsOffsetWithinTheLevelRange) {
  hfnmap map = MapOf(PatternGS(pmFFT, 4));
  map.SetLevel(1, 10, -25000);
  const hfnmap before = map;
  int gains[kBandCount];
  for (int k = 0; k < kBandCount; ++k) gains[k] = 1000;
  gains[0] = 500;
  gains[10] = 0;
  gains[40] = 100;
  halgdat settings;
  settings.SetEqualizer(gains);
  ApplySemitoneGains(map, settings);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < kBandCount; ++k) {
      const int offset = k == 0 ? -693 : k == 10 ? -11512 : k == 40 ? -2302 : 0;
      const int expected = std::max(before.Level(r, k) + offset, -32000);
      EXPECT_EQ(map.Level(r, k), expected) << "row " << r << " band " << k;
    }
  }
  EXPECT_EQ(map.Level(1, 10), -32000);  // -25000 - 11512 stops at the empty level
  // Band 0 was the loudest of each row; with 693 taken off it, band 1 is (first of the largest).
  for (int r = 0; r < map.RowCount(); ++r) EXPECT_EQ(map.MaxBand(r), 1);
}

// The delay pass computed from an untouched copy of the map, cell by cell.
hfnmap ShiftedCopy(const hfnmap& map, const int shift[kBandCount], bool later) {
  hfnmap out = map;
  const int rows = map.RowCount();
  for (int n = 0; n < rows; ++n)
    for (int k = 0; k < kBandCount; ++k) {
      const double source = later ? (n * map.step - shift[k]) / map.step : (n * map.step + shift[k]) / map.step;
      const bool inside = later ? source >= 0 : source < rows;
      out.SetLevel(n, k, inside ? map.Level(static_cast<int>(source), k) : -6000);
    }
  return out;
}

void ExpectSameLevels(const hfnmap& a, const hfnmap& b, const char* what) {
  ASSERT_EQ(a.RowCount(), b.RowCount());
  for (int r = 0; r < a.RowCount(); ++r)
    for (int k = 0; k < kBandCount; ++k)
      ASSERT_EQ(a.Level(r, k), b.Level(r, k)) << what << " row " << r << " band " << k;
}

TEST(AlignSemitoneDelays, FftBandsMoveLaterByTheirGroupsDelay) {
  for (int bass : {0, 1, 60, 100}) {
    hfnmap map = MapOf(PatternGS(pmFFT, 200));
    int delay[kBandCount];
    FftBandDelays(bass, delay);
    const hfnmap expected = ShiftedCopy(map, delay, true);
    AlignSemitoneDelays(map, With({{apFFTBass, bass}}));
    ExpectSameLevels(map, expected, "FFT");
  }
  // At 100 the rows within the first 16384 samples of bands 12-23 have no source: 74.3 rows.
  hfnmap map = MapOf(PatternGS(pmFFT, 200));
  AlignSemitoneDelays(map, With({{apFFTBass, 100}}));
  EXPECT_EQ(map.Level(74, 12), -6000);
  EXPECT_EQ(map.Level(75, 12), -20 * 0 - 7 * 12);  // row 75 reads row trunc(75 - 74.30) = 0
  EXPECT_EQ(map.Level(2, 83), -6000);              // 512 samples: rows 0..2
}

TEST(AlignSemitoneDelays, ResonatorMethodsMoveEarlierByTheirOwnParameter) {
  const struct {
    uint32_t method;
    TAlgParam own;
  } cases[] = {{pmSensors, apSensBass}, {pmImprovedSensors, apAdvSensBass}, {pmCorrelators, apCorrBass}};
  for (const auto& c : cases) {
    for (TAlgParam param : {apSensBass, apAdvSensBass, apCorrBass}) {
      hfnmap map = MapOf(PatternGS(pmFFT, 120));
      map.method = c.method;
      int advance[kBandCount];
      const int value = param == c.own ? 100 : 0;
      for (int k = 0; k < kBandCount; ++k) advance[k] = ResonatorBandAdvance(value, k);
      const hfnmap expected = ShiftedCopy(map, advance, false);
      // Every other parameter at 100 as well: only the method's own may act.
      halgdat s = With({{apSensBass, 0}, {apAdvSensBass, 0}, {apCorrBass, 0}, {apFFTBass, 100}});
      s.items[param].SetValue(100);
      AlignSemitoneDelays(map, s);
      ExpectSameLevels(map, expected, "resonator");
    }
  }
  // Band 0 moves 10732 samples, 48.7 rows: the last 48 rows of 120 have nothing to read.
  hfnmap map = MapOf(PatternGS(pmFFT, 120));
  map.method = pmSensors;
  AlignSemitoneDelays(map, With({{apSensBass, 100}}));
  EXPECT_EQ(map.Level(71, 0), -20 * 119);
  EXPECT_EQ(map.Level(72, 0), -6000);
  EXPECT_EQ(map.Level(116, 45), -20 * 119 - 7 * 45);  // 797 samples, 3.6 rows
  EXPECT_EQ(map.Level(117, 45), -6000);
  for (int r = 0; r < 120; ++r) EXPECT_EQ(map.Level(r, 83), -20 * r - 7 * 83);  // 88 samples: under a row
}

TEST(AlignSemitoneDelays, MethodFourAndUnknownMethodsStayInPlace) {
  for (uint32_t method : {4u, 0u, 9u}) {
    hfnmap map = MapOf(PatternGS(pmFFT, 30));
    map.method = method;
    const hfnmap before = map;
    AlignSemitoneDelays(map, With({{apSensBass, 100}, {apAdvSensBass, 100}, {apCorrBass, 100}, {apFFTBass, 100}}));
    ExpectSameLevels(map, before, "no shift");
  }
}

// A step read from a file may be any finite positive number: the shifts stay within the map.
TEST(AlignSemitoneDelays, ExtremeStoredStepsStayWithinTheMap) {
  enum Expect { kAllEmpty, kRowZeroEmpty, kUnchanged, kEither };
  const struct {
    uint32_t method;
    double step;
    Expect expect;
  } cases[] = {
      // Powers of two keep n * step / step exact.
      {pmFFT, std::ldexp(1.0, -996), kAllEmpty},
      {pmFFT, std::ldexp(1.0, 996), kRowZeroEmpty},
      {pmFFT, 1.7e308, kEither},
      {pmSensors, std::ldexp(1.0, -996), kAllEmpty},
      {pmSensors, std::ldexp(1.0, 996), kUnchanged},
      {pmSensors, 1.7e308, kEither},
  };
  for (const auto& c : cases) {
    hfnmap map = MapOf(PatternGS(pmFFT, 5));
    map.method = c.method;
    map.step = c.step;
    const hfnmap before = map;
    AlignSemitoneDelays(map, With({{apFFTBass, 100}, {apSensBass, 100}}));
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < kBandCount; ++k) {
        const int16_t level = map.Level(r, k), old = before.Level(r, k);
        switch (c.expect) {
          case kAllEmpty: EXPECT_EQ(level, -6000); break;
          case kRowZeroEmpty: EXPECT_EQ(level, r == 0 ? -6000 : old); break;
          case kUnchanged: EXPECT_EQ(level, old); break;
          case kEither: EXPECT_TRUE(level == -6000 || level == old) << r << " " << k; break;
        }
      }
  }
}

}  // namespace
