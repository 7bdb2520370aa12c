// Analysis methods 3 and 5 over the row grid: events and levels against a detector fed row by row, rows
// without a frame end, the tuning pre-pass, silence.
#include "recognition/DetectorAnalysis.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/TRealTimeCorr1.h"
#include "recognition/TSAlg.h"
#include "tests/recognition/ResonatorTestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

using namespace resotest;

using TEvent = std::tuple<int, int, int16_t>;  // row, band, level

struct TResult {
  TAnalysisGrid grid;
  std::vector<std::vector<int16_t>> rows;
  std::vector<TEvent> events;
};

TResult Analyze(const std::vector<short>& audio, int timeTick, const TSensorAnalysisOptions& options, int from = 0) {
  TResult r;
  TMemorySamples samples(std::vector<int>(audio.begin(), audio.end()));
  EXPECT_TRUE(MakeAnalysisGrid(timeTick, from, -1, samples.GetLength(), r.grid));
  r.rows.assign(r.grid.rows, std::vector<int16_t>(kBandCount, -32000));
  StartAnalysisProgress(r.grid);
  RunDetectorKV107(
      samples, r.grid, options, [&](int row) { return r.rows[row].data(); },
      [&](int row, int band, int16_t level) { r.events.emplace_back(row, band, level); });
  return r;
}

// The sounding flags after every frame that ends inside a row.
class TFrameFlags : public INoteHandler {
public:
  explicit TFrameFlags(const INoteDetector& d) : d_(d) {}
  void AttachDetector(INoteDetector*) override {}
  void OnFrame() override { frames.emplace_back(d_.Sounding(), d_.Sounding() + d_.BandCount()); }
  std::vector<std::vector<bool>> frames;

private:
  const INoteDetector& d_;
};

// Without automatic tuning there is no pre-pass: a detector set up the same way and fed the rows one after
// another gives the events by their definition (sounding after every frame ending in the row and at its
// end) and the levels.
TEST(RunDetectorKV107, EventsAreBandsSoundingThroughoutTheirRow) {
  const std::vector<short> piano =
      Piano({{48, 0.0, 0.6}, {55, 0.3, 0.6}, {64, 0.3, 0.9}, {60, 1.0, 0.3}, {60, 1.35, 0.3}, {72, 1.4, 0.5}});
  for (bool mono : {false, true}) {
    for (int timeTick : {7, 10, 23}) {
      TSensorAnalysisOptions options;
      options.autoTune = false;
      options.mono = mono;
      const int from = 777;
      const TResult result = Analyze(piano, timeTick, options, from);

      TRealTimeKV107 replica(kRate, kA4, kBands);
      ConfigureLikeAnalysis(replica, mono, false);
      TFrameFlags flags(replica);
      replica.SetHandler(&flags);
      std::vector<TEvent> expected;
      int fed = from, framesWithoutEnd = 0;
      for (int row = 0; row < result.grid.rows; ++row) {
        flags.frames.clear();
        for (; fed < result.grid.RowStart(row + 1); ++fed)
          replica.ProcessSample(fed < static_cast<int>(piano.size()) ? piano[fed] : 0);
        framesWithoutEnd += flags.frames.empty();
        for (int band = 0; band < kBands; ++band) {
          bool throughout = replica.Sounding()[band];
          for (const auto& f : flags.frames) throughout = throughout && f[band];
          if (throughout && replica.Levels()[band] > 1e-10f)
            expected.emplace_back(row, band, DetectorLevel(replica.Levels()[band]));
          ASSERT_EQ(result.rows[row][band], DetectorLevel(replica.Power()[band])) << row << " " << band;
        }
      }
      EXPECT_EQ(result.events, expected) << "mono " << mono << " tick " << timeTick;
      EXPECT_GT(expected.size(), 100u);
      EXPECT_EQ(framesWithoutEnd > 0, timeTick == 7);
      EXPECT_EQ(AnalysisProgressCount.load(), (result.grid.rows + result.grid.rowsPerTick - 1) / result.grid.rowsPerTick);
    }
  }
}

// At a 7 ms step some rows see no frame end: their events repeat the state reached at the last one.
TEST(RunDetectorKV107, RowsWithoutAFrameEndRepeatTheLastFrame) {
  const std::vector<short> chord = Piano({{57, 0.0, 1.0}, {61, 0.0, 1.0}, {64, 0.0, 1.0}});
  const TResult result = Analyze(chord, 7, TSensorAnalysisOptions{});
  std::vector<std::set<int>> bands(result.grid.rows);
  for (const auto& [row, band, level] : result.events) bands[row].insert(band);
  int repeated = 0;
  for (int row = 1; row < result.grid.rows; ++row) {
    // Frame ends fall on multiples of 220 samples from the selection's start.
    const bool frameEnds = result.grid.RowStart(row + 1) / 220 > result.grid.RowStart(row) / 220;
    if (frameEnds) continue;
    EXPECT_EQ(bands[row], bands[row - 1]) << row;
    repeated += !bands[row].empty();
  }
  EXPECT_GT(repeated, 20);
}

TEST(RunDetectorKV107, SilenceHasNoEventsAndTheFloorLevel) {
  for (bool autoTune : {false, true}) {
    TSensorAnalysisOptions options;
    options.autoTune = autoTune;
    const TResult result = Analyze(std::vector<short>(kRate * 3), 10, options);
    ASSERT_EQ(result.grid.rows, 300);
    EXPECT_TRUE(result.events.empty());
    for (const auto& row : result.rows)
      for (int16_t level : row) ASSERT_EQ(level, -11512);
  }
}

// The pre-pass learns the tuning before the analysis proper starts again from the selection's start: a tone
// 40 cents sharp is at full strength in its band from the first rows on, where an untuned bank sees it
// off-centre. A selection shorter than the two seconds of the pre-pass is used whole.
TEST(RunDetectorKV107, TuningPrePassTunesTheFirstRows) {
  const std::vector<short> sharp = Sox("synth 3 sine " + std::to_string(BandFrequency(45.4)) + " vol 0.5");
  TSensorAnalysisOptions tuned, untuned;
  untuned.autoTune = false;
  const TResult a = Analyze(sharp, 10, tuned);
  const TResult b = Analyze(sharp, 10, untuned);
  EXPECT_NEAR(a.rows[30][45], a.rows[280][45], 60);
  EXPECT_GT(a.rows[30][45] - b.rows[30][45], 200);
  for (const auto& [row, band, level] : a.events) EXPECT_EQ(band, 45) << row;

  const std::vector<short> shortTone(sharp.begin(), sharp.begin() + kRate / 2);
  const TResult c = Analyze(shortTone, 10, tuned);
  EXPECT_EQ(c.grid.rows, 50);
  EXPECT_FALSE(c.events.empty());
}

// --- Method 5 ---

TResult AnalyzeCorr1(const std::vector<short>& audio, int timeTick, bool autoTune, int from = 0) {
  TResult r;
  TMemorySamples samples(std::vector<int>(audio.begin(), audio.end()));
  EXPECT_TRUE(MakeAnalysisGrid(timeTick, from, -1, samples.GetLength(), r.grid));
  r.rows.assign(r.grid.rows, std::vector<int16_t>(kBandCount, -32000));
  StartAnalysisProgress(r.grid);
  RunDetectorCorr1(
      samples, r.grid, autoTune, [&](int row) { return r.rows[row].data(); },
      [&](int row, int band, int16_t level) { r.events.emplace_back(row, band, level); });
  return r;
}

// Without automatic tuning: the events are the correlation detector's bands sounding throughout their row,
// the levels those of a resonator bank fed the same samples.
TEST(RunDetectorCorr1, EventsOfTheCorrelatorsLevelsOfTheBank) {
  std::vector<TPianoNote> melody;
  for (int k = 0; k < 8; ++k) melody.push_back({50 + 3 * k, 0.25 * k, 0.3});
  const std::vector<short> piano = Piano(melody);
  for (int timeTick : {7, 10, 23}) {
    const int from = 555;
    const TResult result = AnalyzeCorr1(piano, timeTick, false, from);

    TRealTimeCorr1 replica(kRate, kA4, kBands);
    TSAlg bank(kRate, kA4, kBands);
    TFrameFlags flags(replica);
    replica.SetHandler(&flags);
    std::vector<TEvent> expected;
    std::set<int> bands;
    int fed = from;
    for (int row = 0; row < result.grid.rows; ++row) {
      flags.frames.clear();
      for (; fed < result.grid.RowStart(row + 1); ++fed) {
        const int sample = fed < static_cast<int>(piano.size()) ? piano[fed] : 0;
        replica.ProcessSample(sample);
        bank.ProcessSample(sample);
      }
      for (int band = 0; band < kBands; ++band) {
        bool throughout = replica.Sounding()[band];
        for (const auto& f : flags.frames) throughout = throughout && f[band];
        if (throughout && replica.Levels()[band] > 1e-10f) {
          expected.emplace_back(row, band, DetectorLevel(replica.Levels()[band]));
          bands.insert(band);
        }
        ASSERT_EQ(result.rows[row][band], DetectorLevel(bank.Power()[band])) << row << " " << band;
      }
    }
    EXPECT_EQ(result.events, expected) << "tick " << timeTick;
    // The melody's own bands are among them.
    for (const TPianoNote& n : melody) EXPECT_EQ(bands.count(n.key - 24), 1u) << timeTick << " key " << n.key;
  }
}

// A tone half a band above A4 with a slight vibrato: untuned, it wavers between A4 and A#4; the pre-pass
// learns the detune first, so that the analysis keeps it on one band from its first rows on.
TEST(RunDetectorCorr1, TuningPrePassTunesTheFirstRows) {
  std::vector<short> wavering(kRate * 3);
  double phase = 0.0;
  for (size_t n = 0; n < wavering.size(); ++n) {
    const double band = 45.5 + 0.12 * std::sin(2.0 * M_PI * 5.0 * n / kRate);
    phase += 2.0 * M_PI * BandFrequency(band) / kRate;
    wavering[n] = static_cast<short>(std::lround(28000.0 * std::sin(phase)));
  }
  auto bandRows = [](const TResult& r) {
    std::map<int, int> rows;
    for (const auto& [row, band, level] : r.events) ++rows[band];
    return rows;
  };
  const TResult tuned = AnalyzeCorr1(wavering, 10, true);
  const TResult untuned = AnalyzeCorr1(wavering, 10, false);
  auto tunedRows = bandRows(tuned), untunedRows = bandRows(untuned);
  ASSERT_EQ(tunedRows.size(), 1u);
  EXPECT_GT(tunedRows.begin()->second, 280);
  EXPECT_GT(untunedRows[45], 40);
  EXPECT_GT(untunedRows[46], 40);
  // A selection shorter than the pre-pass is used whole, and analysed again from its start.
  const TResult shortTone = AnalyzeCorr1(std::vector<short>(wavering.begin(), wavering.begin() + kRate / 2), 10, true);
  EXPECT_EQ(shortTone.grid.rows, 50);
  EXPECT_EQ(bandRows(shortTone).size(), 1u);
}

TEST(RunDetectorCorr1, SilenceHasNoEventsAndTheFloorLevel) {
  for (bool autoTune : {false, true}) {
    const TResult result = AnalyzeCorr1(std::vector<short>(kRate * 3), 10, autoTune);
    ASSERT_EQ(result.grid.rows, 300);
    EXPECT_TRUE(result.events.empty());
    for (const auto& row : result.rows)
      for (int16_t level : row) ASSERT_EQ(level, -11512);
  }
}

TEST(DetectorLevel, FloorAndScale) {
  EXPECT_EQ(DetectorLevel(0.0f), -11512);
  EXPECT_EQ(DetectorLevel(1e-10f), -11512);
  EXPECT_EQ(DetectorLevel(1.0f), 0);
  EXPECT_EQ(DetectorLevel(2.0f), 346);    // trunc(500 ln 2)
  EXPECT_EQ(DetectorLevel(0.5f), -346);   // toward zero
}

}  // namespace
