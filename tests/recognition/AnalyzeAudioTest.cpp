// The audio-to-GS frame: ranges, progress, cancellation and the dispatch to each method.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/halgdat.h"
#include "core/hguess.h"
#include "recognition/AnalyzeAudio.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/FftOctaves.h"
#include "recognition/FilterBankAnalysis.h"
#include "recognition/SemitoneFrequency.h"

namespace {

// A chord of three partials, the same on every run.
std::vector<int> Chord(int length) {
  std::vector<int> s(static_cast<size_t>(length));
  for (int n = 0; n < length; ++n) {
    const double t = n / 22050.0;
    // Amplitudes 6000, 5000 and 4000 sum to at most 15000, inside a 16-bit sample; times assume
    // 22050 samples a second, the rate behind the 220.5-sample step.
    s[n] = static_cast<int>(6000 * std::sin(2 * M_PI * 220.0 * t) + 5000 * std::sin(2 * M_PI * 329.63 * t) +
                            4000 * std::sin(2 * M_PI * 523.25 * t));
  }
  return s;
}

halgdat Method(int method, int timeTick = 10) {
  halgdat s;
  // Only the method and time tick are set; every other setting keeps the defaults of a fresh
  // halgdat.
  s.items[apPitchMethod].SetValue(method);
  s.items[apTimeTick].SetValue(timeTick);
  return s;
}

// Keeps the process-wide cancel hook of the test and puts back what was there.
struct ScopedHook {
  // Exchange installs the hook and returns the old one in one step, so the destructor restores it
  // even when an ASSERT leaves the test early.
  explicit ScopedHook(TAnalysisCancelHook hook) : old(AnalysisCancelHook.exchange(hook)) {}
  ~ScopedHook() { AnalysisCancelHook = old; }
  TAnalysisCancelHook old;
};

int g_ticks = 0;
void CountTick() { ++g_ticks; }
void CancelAtSecondTick() {
  // Throws on the second call only; at 10 ms a tick falls every 100 rows, so it throws at row 100.
  if (++g_ticks == 2) throw std::runtime_error("Действие было отменено пользователем.");
}

TEST(AnalyzeAudio, RefusesSelectionsUnderHalfARowOrOutsideTheAudio) {
  // A result of 1 means refused and gs untouched. A result of 0 means rows were laid: 1000 samples
  // give 1000 / 220.5 + 0.5 = 5.03, so 5 rows, and 111 samples ending at 22050 give 1.003, so one
  // row.
  const struct {
    int length, from, to;
    int result, rows;
  } cases[] = {
      {22050, 0, 0, 1, 0},          {22050, 500, 500, 1, 0},   {22050, 0, 110, 1, 0},
      {22050, 0, 111, 0, 1},        {22050, 0, -1, 0, 100},    {22050, 100, -1, 0, 100},
      {22050, -1, 200, 1, 0},       {22050, 0, 22051, 1, 0},   {22050, 22051, 22051 + 500, 1, 0},
      {22050, 22050 - 111, 22050, 0, 1}, {1000, 0, -1, 0, 5},
  };
  for (const auto& c : cases) {
    TMemorySamples samples(std::vector<int>(static_cast<size_t>(c.length), 100));
    hfguess gs;
    gs.Resize(3);
    gs.rows.Edit(0).level[0] = 1234;  // a refused range leaves the rows alone
    gs.method = 99;
    const int result = AnalyzeAudio(gs, samples, Method(pmNone), c.from, c.to);
    const std::string what = std::to_string(c.from) + ".." + std::to_string(c.to);
    EXPECT_EQ(result, c.result) << what;
    EXPECT_DOUBLE_EQ(gs.step, 220.5) << what;  // stored either way
    // A refused range keeps the three old rows, the written level and method 99; an accepted one
    // resizes to the grid and records the method, even pmNone.
    if (c.result == 1) {
      ASSERT_EQ(gs.rows.size(), 3u) << what;
      EXPECT_EQ(gs.rows[0].level[0], 1234);
      EXPECT_EQ(gs.method, 99u);
    } else {
      EXPECT_EQ(static_cast<int>(gs.rows.size()), c.rows) << what;
      EXPECT_EQ(gs.method, static_cast<uint32_t>(pmNone));
    }
  }
}

TEST(AnalyzeAudio, MethodFourComputesNothingAndTicksNever) {
  TMemorySamples samples(Chord(22050));
  hfguess gs;
  ScopedHook hook(CountTick);
  g_ticks = 0;
  AnalysisProgressCount = 5;
  // The rows are sized and progress starts (total trunc(1.1 * 2) = 2, count reset from 5 to 0),
  // but no level is written and the hook is never called.
  ASSERT_EQ(AnalyzeAudio(gs, samples, Method(pmNone), 0, -1), 0);
  ASSERT_EQ(gs.rows.size(), 100u);
  for (const hguess& row : gs.rows)
    for (int16_t level : row.level) EXPECT_EQ(level, kEmptyLevel);
  EXPECT_EQ(AnalysisProgressTotal, 2);
  EXPECT_EQ(AnalysisProgressCount, 0);
  EXPECT_EQ(g_ticks, 0);
}

// Each method's rows are exactly what the method itself gives over the same grid.
TEST(AnalyzeAudio, DispatchesToTheMethodOfTheSettings) {
  // One and a half seconds, so the range 1000..30000 lies inside the audio for each tick length.
  const std::vector<int> audio = Chord(22050 * 3 / 2);
  for (int method : {pmFFT, pmSensors, pmImprovedSensors, pmCorrelators}) {
    for (int timeTick : {7, 10, 23}) {
      TMemorySamples samples(audio);
      hfguess gs;
      gs.selSpec.items.push_back({0, 1, 2});  // events of an earlier analysis are let go, whatever the method
      ScopedHook hook(CountTick);
      g_ticks = 0;
      const int from = 1000, to = 30000;
      ASSERT_EQ(AnalyzeAudio(gs, samples, Method(method, timeTick), from, to), 0);
      EXPECT_EQ(gs.method, static_cast<uint32_t>(method));

      TAnalysisGrid grid;
      ASSERT_TRUE(MakeAnalysisGrid(timeTick, from, to, samples.GetLength(), grid));
      ASSERT_EQ(static_cast<int>(gs.rows.size()), grid.rows);
      // One tick per started block of rowsPerTick rows, i.e. ceil(rows / rowsPerTick).
      EXPECT_EQ(g_ticks, (grid.rows + grid.rowsPerTick - 1) / grid.rowsPerTick);
      // The reference rows start at kEmptyLevel and are filled through a sink of the same shape,
      // so a cell the method leaves alone must also be empty in gs.
      std::vector<std::vector<int16_t>> rows(grid.rows, std::vector<int16_t>(kBandCount, kEmptyLevel));
      std::vector<TSelSpec::TSelSpecItem> events;
      auto sink = [&](int row) { return rows[row].data(); };
      if (method == pmFFT) {
        RunFftOctaves(samples, grid, sink);
      } else if (method == pmSensors) {
        RunFilterBank(samples, grid, sink);
      } else if (method == pmImprovedSensors) {
        // The detector references use a default halgdat's switches, the same ones Method() leaves
        // in place.
        const halgdat defaults;
        TSensorAnalysisOptions options{defaults.Value(apAdvSensATune) != 0, defaults.Value(apAdvSensHarm) != 0,
                                       defaults.Value(apAdvSensMono) != 0};
        RunDetectorKV107(samples, grid, options, sink, [&](int row, int band, int16_t level) {
          events.push_back({row, static_cast<uint8_t>(band), level});
        });
      } else {
        RunDetectorCorr1(samples, grid, halgdat().Value(apCorrATune) != 0, sink, [&](int row, int band, int16_t level) {
          events.push_back({row, static_cast<uint8_t>(band), level});
        });
      }
      for (int r = 0; r < grid.rows; ++r)
        for (int k = 0; k < kBandCount; ++k)
          ASSERT_EQ(gs.rows[r].level[k], rows[r][k]) << method << " " << timeTick << " row " << r << " band " << k;
      // Events must match in count and order, so the item put there beforehand must have been
      // dropped.
      ASSERT_EQ(gs.selSpec.items.size(), events.size());
      for (size_t e = 0; e < events.size(); ++e) {
        EXPECT_EQ(gs.selSpec.items[e].row, events[e].row);
        EXPECT_EQ(gs.selSpec.items[e].band, events[e].band);
        EXPECT_EQ(gs.selSpec.items[e].level, events[e].level);
      }
      if (method == pmImprovedSensors || method == pmCorrelators) {
        EXPECT_DOUBLE_EQ(gs.selSpec.step, gs.step);
        EXPECT_FALSE(events.empty()) << "a chord sounds";
      }
    }
  }
}

// The switches of the settings reach the detector: with one voice, at most one band sounds in each row.
TEST(AnalyzeAudio, TheDetectorTakesTheSwitchesOfTheSettings) {
  TMemorySamples samples(Chord(22050));
  halgdat s = Method(pmImprovedSensors);
  // Only mono is switched on; the other detector switches keep their defaults.
  s.items[apAdvSensMono].SetValue(1);
  hfguess gs;
  ASSERT_EQ(AnalyzeAudio(gs, samples, s, 0, -1), 0);
  std::vector<int> perRow(gs.rows.size(), 0);
  for (const auto& e : gs.selSpec.items) ++perRow[e.row];
  int sounding = 0;
  for (int n : perRow) {
    EXPECT_LE(n, 1);
    sounding += n;
  }
  // More than half of the 100 rows must hold an event, so the at-most-one check cannot pass on an
  // empty result.
  EXPECT_GT(sounding, 50);
}

TEST(AnalyzeAudio, UnknownMethodsAreRefusedAfterSizing) {
  const struct {
    int method;
    const char* text;
    bool invalidArgument;
  } cases[] = {{0, "Вызван неизвестный метод обработки", true}, {7, "Вызван неизвестный метод обработки", true}};
  for (const auto& c : cases) {
    TMemorySamples samples(Chord(22050));
    halgdat s;
    s.items[apPitchMethod].value = c.method;  // beyond what the record admits, for 0 and 7
    hfguess gs;
    try {
      AnalyzeAudio(gs, samples, s, 0, -1);
      // Reached only when AnalyzeAudio returns without throwing.
      ADD_FAILURE() << c.method;
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(c.invalidArgument);
      EXPECT_STREQ(e.what(), c.text);
    } catch (const std::runtime_error& e) {
      // Both cases expect invalid_argument; this branch fails any case whose error is a
      // runtime_error instead.
      EXPECT_FALSE(c.invalidArgument);
      EXPECT_STREQ(e.what(), c.text);
    }
    // Sizing comes before the method check: the 100 rows and the unknown method number are already
    // in gs when the exception leaves.
    EXPECT_EQ(gs.rows.size(), 100u);
    EXPECT_EQ(gs.method, static_cast<uint32_t>(c.method));
  }
}

// The cancel check raises at a tick: the error passes on and the rows written so far stay.
TEST(AnalyzeAudio, CancellationPassesOnAndKeepsTheRowsWritten) {
  for (int method : {pmFFT, pmSensors, pmImprovedSensors, pmCorrelators}) {
    // Three seconds at 10 ms give 300 rows and three ticks; the hook throws on the second.
    TMemorySamples samples(Chord(22050 * 3));
    hfguess gs;
    ScopedHook hook(CancelAtSecondTick);
    g_ticks = 0;
    try {
      AnalyzeAudio(gs, samples, Method(method), 0, -1);
      ADD_FAILURE() << method;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Действие было отменено пользователем.");
    }
    ASSERT_EQ(gs.rows.size(), 300u);
    // Row 100 ticked the second time, right after it was written.
    EXPECT_NE(gs.rows[100].level[57], kEmptyLevel) << method;
    // Rows after the cancelling tick are never reached, so the checked band stays at kEmptyLevel
    // from row 101 to 299.
    for (int r = 101; r < 300; ++r) EXPECT_EQ(gs.rows[r].level[57], kEmptyLevel) << method << " row " << r;
  }
}

}  // namespace
