// The audio window's arithmetic without a window: the overview against samples read by sox, the painting
// grid, the selection typed in the fields, the rubber band, the playback buttons and the time line.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "appmodel/WaveView.h"
#include "audio/hwav.h"
#include "core/hfile.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace waveview;
using rztest::ShellQuote;

// The samples of a 22050 Hz mono 16-bit file as sox reads them.
std::vector<int> SoxSamples(const rztest::TempDir& dir, const std::string& wav) {
  const std::string raw = dir / "samples.raw";
  const rztest::RunResult r =
      rztest::Run("sox " + ShellQuote(wav) + " -t raw -e signed -b 16 -c 1 " + ShellQuote(raw) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<uint8_t> bytes = rztest::ReadFileBytes(raw);
  std::vector<int> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return out;
}

void MakeWave(const std::string& path, const std::string& synth) {
  const rztest::RunResult r =
      rztest::Run("sox -D -r 22050 -c 1 -n -b 16 " + ShellQuote(path) + " synth " + synth + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
}

TPtr<hwav> OpenSamples(const std::string& path) {
  TPtr<hfile> file = MakeFilePtr(path);
  TPtr<hwav> samples = TPtr<hwav>::Adopt(new hwav(22050));
  EXPECT_EQ(samples->Open(file), 0) << path;
  return samples;
}

TEST(WaveViewTest, ColumnsExamineOneTo441Samples) {
  const struct {
    int32_t length;
    int per;
  } cases[] = {{4000, 1}, {4999, 1}, {9999, 1}, {10000, 2}, {441 * 5000 - 1, 440}, {441 * 5000, 441}, {50000000, 441}};
  for (const auto& c : cases) EXPECT_EQ(SamplesPerColumn(c.length), c.per) << c.length;
  EXPECT_EQ(ColumnFirstSample(0, 4000), 0);
  EXPECT_EQ(ColumnFirstSample(4999, 4000), 3999);
  EXPECT_EQ(ColumnFirstSample(2500, 22050 * 60), 661500);
  // No column starts past the last sample, whatever the length.
  for (int32_t length : {4000, 4001, 12345, 2205000, 7777777}) EXPECT_LT(ColumnFirstSample(kColumns - 1, length), length);
}

// Per column, the largest and smallest of the samples sox reads, against the task under the progress dialog.
void ExpectOverviewMatches(const rztest::TempDir& dir, const std::string& path) {
  const std::vector<int> expected = SoxSamples(dir, path);
  TPtr<hwav> samples = OpenSamples(path);
  const int32_t length = samples->Length();
  ASSERT_EQ(static_cast<size_t>(length), expected.size());
  TOverview overview;
  TWaveOpeningTask task(overview, samples, length);
  RunLongTask(&task, "", "");
  const int per = SamplesPerColumn(length);
  for (int c = 0; c < kColumns; ++c) {
    const int32_t first = ColumnFirstSample(c, length);
    int high = -32768, low = 32767;
    for (int i = first; i < first + per; ++i) {
      const int v = i < length ? expected[i] : 0;  // past the end reads as silence
      high = std::max(high, v);
      low = std::min(low, v);
    }
    ASSERT_EQ(overview.maxima[c], high + 32768) << "column " << c;
    ASSERT_EQ(overview.minima[c], low + 32768) << "column " << c;
  }
  EXPECT_EQ(task.GetPosition(), (kColumns - 1) * 100 / kColumns);
}

TEST(WaveViewTest, OverviewHoldsEachColumnsExtremesAsSoxReadsThem) {
  rztest::TempDir dir;
  // Noise so that every column differs; 3 s gives 13 samples a column, 4000 samples one.
  MakeWave(dir / "noise.wav", "3 whitenoise vol 0.7");
  ExpectOverviewMatches(dir, dir / "noise.wav");
  MakeWave(dir / "short.wav", "4000s sine 300");
  ExpectOverviewMatches(dir, dir / "short.wav");
}

TEST(WaveViewTest, ALongFileExamines441SamplesAColumn) {
  rztest::TempDir dir;
  // 101 s: more than 441 × 5000 samples; a square wave whose extremes fall in a column only now and then.
  MakeWave(dir / "long.wav", "101 square 3 vol 0.5");
  ExpectOverviewMatches(dir, dir / "long.wav");
}

TEST(WaveViewTest, ResetPutsEveryColumnOnTheZeroLine) {
  TOverview overview;
  overview.maxima[17] = 1;
  overview.minima[4999] = 65535;
  overview.progress = 50;
  overview.Reset();
  EXPECT_TRUE(std::all_of(overview.maxima.begin(), overview.maxima.end(), [](int v) { return v == kZeroLine; }));
  EXPECT_TRUE(std::all_of(overview.minima.begin(), overview.minima.end(), [](int v) { return v == kZeroLine; }));
  EXPECT_EQ(overview.progress.load(), 0);
}

TEST(WaveViewTest, PaintingGridFollowsTheClip) {
  const struct {
    int left, right, width, c0, c1;
  } cases[] = {
      {0, 1000, 1000, 0, 5000},  // the whole box
      {0, 1, 1000, 0, 6},        // one pixel: its five columns and the next
      {500, 510, 1000, 2500, 2551},
      {0, 10000, 10000, 0, 5000},  // wider than the columns: the end is held at 5000
      {9999, 10000, 10000, 4999, 5000},
  };
  for (const auto& c : cases) {
    const auto [c0, c1] = ColumnsInClip(c.left, c.right, c.width);
    EXPECT_EQ(c0, c.c0) << c.left << ".." << c.right << " of " << c.width;
    EXPECT_EQ(c1, c.c1) << c.left << ".." << c.right << " of " << c.width;
  }
  EXPECT_EQ(ColumnX(2500, 801), 400);
  EXPECT_EQ(LevelY(kZeroLine, 101), 50);
  EXPECT_EQ(LevelY(0, 101), 0);
  EXPECT_EQ(LevelY(65535, 100000), 99998);  // no overflow on tall boxes
}

TEST(WaveViewTest, SelectionPixelsAndLengthText) {
  EXPECT_EQ(SampleToX(22050, 800, 44100), 400);
  EXPECT_EQ(SampleToX(44099, 800, 44100), 799);
  EXPECT_EQ(SampleToX(2000000000LL, 1000, 2100000000), 952);  // 64-bit product
  EXPECT_EQ(SelectionPictureSpan(0, 44099, 44100), std::make_pair(0, 5000));
  EXPECT_EQ(SelectionPictureSpan(4410, 8820, 44100), std::make_pair(500, 1001));
  EXPECT_EQ(SelectionLengthText(0, 22050), "1.000 s.");
  EXPECT_EQ(SelectionLengthText(100, 100 + 3307), "0.150 s.");
  EXPECT_EQ(SamplesToMs(33075), 1500u);
  EXPECT_EQ(SamplesToMs(22049), 999u);
  EXPECT_EQ(SamplesToMs(int64_t{200000000}), 9070294u);
  EXPECT_EQ(MsToSamples(1500), 33075);
  EXPECT_EQ(kMinSelectionSamples, 220);
}

TEST(WaveViewTest, FieldsKeepTheSelectionInsideTheFile) {
  const int32_t length = 22051;  // exactly 1 s from the first to the last sample
  const struct {
    double a, b;
    int32_t begin, end;
    const char* why;
  } cases[] = {
      {0.25, 0.5, 5512, 11025, "plain"},
      {0.5, 0.2, 11025, 11245, "an end before the begin moves to begin + 0.01 s"},
      {-3, 0.5, 0, 11025, "a negative begin is 0"},
      {0.95, 1.0, 19845, 22050, "a begin in the last 0.1 s is pulled back"},
      {0.3, 7.0, 6615, 22050, "an end past the file is the last sample"},
  };
  for (const auto& c : cases) {
    const auto [begin, end] = SelectionFromFields(c.a, c.b, length);
    EXPECT_EQ(begin, c.begin) << c.why;
    EXPECT_EQ(end, c.end) << c.why;
  }
}

// The band's inverted columns, as the paint box keeps them.
struct BandMask {
  std::vector<bool> columns = std::vector<bool>(2000, false);
  void Invert(int x1, int x2) {
    for (int x = std::min(x1, x2); x < std::max(x1, x2); ++x) columns[x] = !columns[x];
  }
  std::set<int> Set() const {
    std::set<int> out;
    for (size_t x = 0; x < columns.size(); ++x)
      if (columns[x]) out.insert(static_cast<int>(x));
    return out;
  }
};

std::set<int> Span(int a, int b) {
  std::set<int> out;
  for (int x = std::min(a, b); x < std::max(a, b); ++x) out.insert(x);
  return out;
}

TEST(WaveViewTest, RubberBandShowsTheDraggedStretchAndLeavesNothingBehind) {
  // 1000 pixels over 64000 samples: 64 samples a pixel, the shortest selection 3.4375 pixels.
  for (int direction : {+1, -1}) {
    SCOPED_TRACE(direction);
    BandMask mask;
    TRubberBand band([&](int a, int b) { mask.Invert(a, b); });
    band.Down(500, 1000, 64000);
    EXPECT_TRUE(band.Dragging());
    EXPECT_EQ(mask.Set(), Span(500, 503));
    for (int step : {10, 80, 40, 200}) {
      band.Move(500 + direction * step);
      EXPECT_EQ(mask.Set(), Span(500, 500 + direction * step)) << step;
    }
    int32_t begin = -1, end = -1;
    EXPECT_TRUE(band.Up(500 + direction * 300, begin, end));
    EXPECT_TRUE(mask.Set().empty());
    EXPECT_FALSE(band.Dragging());
    EXPECT_EQ(begin, direction > 0 ? 32000 : 12800);
    EXPECT_EQ(end, direction > 0 ? 51200 : 32000);
  }
}

TEST(WaveViewTest, AClickThatHardlyMovesLeavesTheSelection) {
  BandMask mask;
  TRubberBand band([&](int a, int b) { mask.Invert(a, b); });
  // 800 pixels over 6400 samples: 220 samples are 27.5 pixels.
  band.Down(100, 800, 6400);
  band.Move(120);  // within 27.5 pixels: nothing
  EXPECT_EQ(band.Moving(), 127);
  int32_t begin = 7, end = 9;
  EXPECT_FALSE(band.Up(127, begin, end));
  EXPECT_EQ(begin, 7);
  EXPECT_EQ(end, 9);
  EXPECT_TRUE(mask.Set().empty());
  // Up without a drag does nothing.
  EXPECT_FALSE(band.Up(500, begin, end));
}

TEST(WaveViewTest, ABandStartedAtTheRightEdgeOpensLeftwardsAndXIsClamped) {
  BandMask mask;
  TRubberBand band([&](int a, int b) { mask.Invert(a, b); });
  band.Down(795, 800, 6400);
  EXPECT_EQ(band.Moving(), 767);  // 795 + 27.5 passes the edge: 822 - 55
  band.Move(5000);               // clamped to 800, within reach of the anchor: nothing
  int32_t begin = 0, end = 0;
  EXPECT_TRUE(band.Up(-40, begin, end));  // clamped to 0
  EXPECT_EQ(begin, 0);
  EXPECT_EQ(end, 6360);
  EXPECT_TRUE(mask.Set().empty());
}

TEST(WaveViewTest, PlayButtonsFollowThePlayer) {
  using V = TPlayerView;
  const struct {
    TPlayFlags flags;
    V player;
    TPlayFlags after;
    bool play, playAll, stop, pause;
  } cases[] = {
      {{false, false, false}, V::Closed, {false, false, false}, true, true, false, false},
      {{true, false, false}, V::Playing, {true, false, false}, false, true, true, true},
      {{true, true, false}, V::Playing, {true, true, false}, true, false, true, true},
      {{false, false, true}, V::Paused, {false, false, true}, true, true, true, false},
      {{false, true, true}, V::Paused, {false, true, true}, true, true, true, false},
      {{true, true, false}, V::Paused, {true, true, true}, true, true, true, false},   // the player paused itself
      {{true, false, false}, V::Stopped, {false, false, false}, true, true, false, false},  // ended meanwhile
  };
  for (const auto& c : cases) {
    TPlayFlags flags = c.flags;
    const TPlayButtons b = UpdatePlayButtons(flags, c.player);
    EXPECT_EQ(flags.playing, c.after.playing);
    EXPECT_EQ(flags.wholeFile, c.after.wholeFile);
    EXPECT_EQ(flags.paused, c.after.paused);
    EXPECT_EQ(b.play, c.play);
    EXPECT_EQ(b.playAll, c.playAll);
    EXPECT_EQ(b.stop, c.stop);
    EXPECT_EQ(b.pause, c.pause);
  }
}

TEST(WaveViewTest, RulerStepsAndLabels) {
  const auto fixed = [](int w) { return [w](const std::string&) { return w; }; };
  // 10 s over 1000 pixels: whole seconds are major steps, 0.2 s minor.
  auto ticks = RulerTicks(0, 10, 1000, 27, fixed(20));
  ASSERT_GE(ticks.size(), 50u);
  EXPECT_EQ(ticks[1].x, 20);
  EXPECT_EQ(ticks[0].length, 8);
  EXPECT_EQ(ticks[1].length, 4);
  EXPECT_EQ(ticks[5].length, 8);
  EXPECT_EQ(ticks[0].label, "0.00");
  EXPECT_EQ(ticks[0].labelX, 0);  // below 1 s the label starts at the tick
  EXPECT_EQ(ticks[5].label, "1.00");
  EXPECT_EQ(ticks[5].labelX, 98);  // from 1 s on, two pixels before it
  // Labels 30 pixels wide over 100 pixels: a label needs room after the last one, and one that would run
  // past the right edge is not drawn but still takes its room.
  ticks = RulerTicks(0, 10, 100, 27, fixed(30));
  std::vector<std::string> labels;
  for (const auto& t : ticks)
    if (t.labelled) labels.push_back(t.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"0.00", "4.00"}));
  // 2.5 s: major steps of 0.2 s; 0.5 s: 0.05 s with minor ticks every 0.01 s.
  ticks = RulerTicks(0, 2.5, 1000, 27, fixed(1));
  EXPECT_EQ(ticks[5].x, 80);
  EXPECT_EQ(ticks[5].label, "0.20");
  ticks = RulerTicks(0, 0.5, 1000, 27, fixed(1));
  EXPECT_EQ(ticks[1].x, 20);
  EXPECT_EQ(ticks[5].label, "0.05");
  // A range that starts between ticks begins at the next minor tick, its phase kept.
  ticks = RulerTicks(0.3, 10, 970, 27, fixed(1));
  EXPECT_EQ(ticks[0].x, 10);
  EXPECT_EQ(ticks[0].length, 4);
  EXPECT_EQ(ticks[3].length, 8);
  EXPECT_EQ(ticks[3].label, "1.00");
  // Nothing on a box too small or a span too short.
  EXPECT_TRUE(RulerTicks(0, 10, 29, 27, fixed(1)).empty());
  EXPECT_TRUE(RulerTicks(0, 10, 100, 9, fixed(1)).empty());
  EXPECT_TRUE(RulerTicks(1, 1, 100, 27, fixed(1)).empty());
}

}  // namespace
