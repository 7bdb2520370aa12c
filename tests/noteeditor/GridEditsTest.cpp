// The note editor's time grid without a window: quantising a selection as one journal step whose undo gives
// back every note exactly, notes on the grid keeping their samples, snapping a time to the document's grid,
// the grid of a tempo and downbeat set by hand, and the tempo and phase of tapped beats.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "noteeditor/journal/NoteEditing.h"
#include "noteeditor/selection/EditGrid.h"
#include "noteeditor/selection/QuantizeSelection.h"
#include "noteeditor/selection/TapTempo.h"
#include "tests/noteeditor/JournalTestUtil.h"

namespace {

using journaltest::IdentityOf;
using journaltest::IndexesHold;
using journaltest::Snapshot;

struct GridFixture {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNoteProcessor journal;
  TNoteEditing editing{journal};
  GridFixture() { journal.SetNotes(notes); }
  TNote* Add(int32_t start, int32_t end, int key = 30) { return notes->NewNote(start, end, static_cast<uint8_t>(key), 0, 0, 1, 1); }
  std::vector<TNote*> All() const { return std::vector<TNote*>(notes->notes.begin(), notes->notes.end()); }
};

// At 120 quarter notes a minute a sixteenth is 2756.25 samples, an eighth 5512.5, a quarter 11025.
TEST(GridEditsTest, QuantizeIsOneStepAndUndoGivesBackEveryNote) {
  struct Row {
    const char* what;
    QuantizeSettings settings;
    int32_t start, end;          // the note before
    int32_t wantStart, wantEnd;  // and after
  };
  const Row rows[] = {
      {"sixteenths move the note whole", {{16, false}, 100, 50, false}, 11700, 20000, 11025, 19325},
      {"ends too", {{16, false}, 100, 50, true}, 11700, 20000, 11025, 19294},
      {"half way", {{8, false}, 50, 50, false}, 6000, 9000, 5756, 8756},
      {"quarter triplets", {{4, true}, 100, 50, false}, 7000, 8000, 7350, 8350},
      {"swung eighths", {{8, false}, 100, 75, false}, 7500, 8000, 8269, 8769},
      {"a short note keeps its length", {{4, false}, 100, 50, true}, 11500, 11800, 11025, 11325},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GridFixture f;
    f.Add(0, 2756);  // starts on every grid; its end lies within a sample of a sixteenth
    TNote* moved = f.Add(row.start, row.end, 40);
    const auto before = IdentityOf(*f.notes);
    const TempoMap map = DocumentTempoMap(f.notes.Get());
    ASSERT_TRUE(QuantizeSelected(f.editing, f.All(), map, row.settings));
    EXPECT_EQ(moved->StartTime(), row.wantStart);
    EXPECT_EQ(moved->EndTime(), row.wantEnd);
    EXPECT_TRUE(IndexesHold(*f.notes));
    EXPECT_TRUE(f.journal.CanUndo());
    ASSERT_TRUE(f.editing.Undo());
    EXPECT_EQ(IdentityOf(*f.notes), before);
    EXPECT_FALSE(f.journal.CanUndo());  // one step took it all back
    ASSERT_TRUE(f.editing.Redo());
    EXPECT_EQ(moved->StartTime(), row.wantStart);
  }
}

TEST(GridEditsTest, NotesOnTheGridKeepTheirSamplesAndNothingIsRecorded) {
  GridFixture f;
  f.notes->tempo = 97.0;  // lines fall between samples
  const TempoMap map = DocumentTempoMap(f.notes.Get());
  const GridDivision grid{16, false};
  const std::vector<double> lines = map.GridLines(grid, 0.0, 8.0);
  ASSERT_GT(lines.size(), 20u);
  // Each note from the sample nearest one line to the sample nearest a line further on.
  for (size_t i = 0; i + 3 < lines.size(); ++i)
    f.Add(static_cast<int32_t>(std::llround(lines[i] * 22050)), static_cast<int32_t>(std::llround(lines[i + 1 + i % 3] * 22050)));
  const auto before = Snapshot(*f.notes);
  for (const double strength : {100.0, 40.0}) {
    EXPECT_FALSE(QuantizeSelected(f.editing, f.All(), map, {grid, strength, 50, false}));
    EXPECT_FALSE(QuantizeSelected(f.editing, f.All(), map, {grid, strength, 50, true}));
  }
  EXPECT_EQ(Snapshot(*f.notes), before);
  EXPECT_FALSE(f.journal.CanUndo());
  EXPECT_FALSE(QuantizeSelected(f.editing, {}, map, {}));
}

TEST(GridEditsTest, RandomNotesAfterQuantizingLieOnTheGridAndUndoRestoresThem) {
  GridFixture f;
  std::mt19937 rng(4);
  std::uniform_int_distribution<int32_t> at(0, 22050 * 30), length(50, 22050 * 2);
  for (int i = 0; i < 300; ++i) {
    const int32_t start = at(rng);
    f.Add(start, start + length(rng), i % 84);
  }
  const auto before = IdentityOf(*f.notes);
  const TempoMap map = SteadyGrid(133.0, Meter{3, 4}, 0.77);
  const GridDivision grid{8, true};
  ASSERT_TRUE(QuantizeSelected(f.editing, f.All(), map, {grid, 100, 50, true}));
  EXPECT_TRUE(IndexesHold(*f.notes));
  for (const TNote* n : f.notes->notes) {
    const double start = n->StartTime() / 22050.0;
    EXPECT_NEAR(map.SnapSeconds(start, grid), start, 0.5 / 22050 + 1e-9);
    EXPECT_GT(n->EndTime(), n->StartTime());
  }
  ASSERT_TRUE(f.editing.Undo());
  EXPECT_EQ(IdentityOf(*f.notes), before);
}

TEST(GridEditsTest, EditGridSnapsToTheDocumentsGridOnlyWhenMadeWithOne) {
  TNotes notes;
  notes.tempo = 90.0;  // a quarter is 14700 samples
  notes.meterNumerator = 3;
  notes.meterDenominator = 2;
  const TempoMap map = DocumentTempoMap(&notes);
  EXPECT_EQ(map.FirstMeter(), (Meter{3, 4}));
  EXPECT_DOUBLE_EQ(map.TempoAt(10.0), 90.0);
  EXPECT_EQ(TEditGrid(&notes).Snap(20000), 20000);
  EXPECT_FALSE(TEditGrid(&notes).Snapping());
  const TEditGrid quarters(&notes, map, GridDivision{4, false});
  EXPECT_TRUE(quarters.Snapping());
  EXPECT_EQ(quarters.Snap(20000), 14700);
  EXPECT_EQ(quarters.Snap(23000), 29400);
  EXPECT_EQ(TEditGrid(&notes, map, GridDivision{2, false}).Snap(40000), 29400 + 14700);  // 3/4: the bar's end
  EXPECT_EQ(quarters.Step(), TEditGrid(&notes).Step());  // the arrow keys' step stays a sixteenth
  notes.meterDenominator = 9;  // no meter: 4/4
  EXPECT_EQ(DocumentTempoMap(&notes).FirstMeter(), Meter{});
  // A map the document holds (found or corrected) is its grid, whatever its header says.
  notes.tempoMap = SteadyGrid(75.0, Meter{6, 8}, 1.0);
  EXPECT_EQ(DocumentTempoMap(&notes), *notes.tempoMap);
}

TEST(GridEditsTest, SteadyGridKeepsItsTempoAndPutsABarLineOnTheDownbeat) {
  struct Row {
    double tempo;
    Meter meter;
    double downbeat;
  };
  // Downbeats on a beat, past half a beat, at half a beat and under it (a lead-in of a fifth of a beat).
  const Row rows[] = {{120, {4, 4}, 0.0}, {120, {4, 4}, 2.3}, {97.5, {3, 4}, 0.41}, {140, {6, 8}, 5.0},
                      {60, {2, 4}, 0.999}, {100, {4, 4}, 0.3}, {120, {4, 4}, 0.1}, {90, {3, 4}, 2.05}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.downbeat);
    const TempoMap map = SteadyGrid(row.tempo, row.meter, row.downbeat);
    EXPECT_NEAR(map.MainTempo(), row.tempo, 1e-6);
    EXPECT_NEAR(map.TempoAt(row.downbeat + 30), row.tempo, 1e-6);
    const BeatPoint beat = map.BeatNear(row.downbeat);
    EXPECT_NEAR(beat.seconds, row.downbeat, 1e-9);
    EXPECT_EQ(beat.beatInBar, 1);
    // Bar lines a bar apart on both sides of it.
    const double bar = 60.0 / row.tempo * row.meter.BarQuarters();
    const BeatPoint later = map.BeatNear(row.downbeat + 3 * bar);
    EXPECT_NEAR(later.seconds, row.downbeat + 3 * bar, 1e-9);
    EXPECT_EQ(later.beatInBar, 1);
  }
  // Nonsense is a steady 120 in 4/4 from 0.
  const TempoMap fallback = SteadyGrid(NAN, Meter{0, 3}, -4);
  EXPECT_DOUBLE_EQ(fallback.MainTempo(), 120.0);
  EXPECT_EQ(fallback.FirstMeter(), Meter{});
  EXPECT_DOUBLE_EQ(fallback.PickupQuarters(), 0.0);
}

TEST(GridEditsTest, TappedBeatsGiveTheTempoAndThePhase) {
  struct Row {
    const char* what;
    std::vector<double> taps;
    Meter meter;
    double tempo;     // 0: no map
    double downbeat;  // a bar line
  };
  const Row rows[] = {
      {"steady 100 a minute", {3.0, 3.6, 4.2, 4.8, 5.4}, {4, 4}, 100, 3.0},
      {"uneven taps fitted", {1.0, 1.51, 1.99, 2.5, 3.0}, {4, 4}, 120, 1.0},
      {"6/8: taps of dotted quarters", {2.0, 2.5, 3.0}, {6, 8}, 180, 2.0},
      {"a pause starts a new series", {0.5, 0.9, 10.0, 10.75, 11.5}, {3, 4}, 80, 10.0},
      {"one tap is no tempo", {4.0}, {4, 4}, 0, 0},
      {"too fast", {1.0, 1.05, 1.1}, {4, 4}, 0, 0},
      {"going back starts again", {5.0, 5.5, 2.0}, {4, 4}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TTapTempo taps;
    for (double t : row.taps) taps.Tap(t);
    const std::optional<TempoMap> map = taps.Map(row.meter);
    ASSERT_EQ(map.has_value(), row.tempo > 0);
    if (!map) continue;
    EXPECT_NEAR(map->TempoAt(row.downbeat + 10), row.tempo, 0.5);
    const BeatPoint beat = map->BeatNear(row.downbeat);
    EXPECT_NEAR(beat.seconds, row.downbeat, 0.01);
    EXPECT_EQ(beat.beatInBar, 1);
    EXPECT_EQ(map->FirstMeter(), row.meter);
  }
}

}  // namespace

// A duplicate goes the least whole number of bars (of the meter at the first start) or grid steps that is
// at least the notes' span, through the map's tempo.
TEST(GridEditsTest, DuplicatesGoWholeBarsOrGridStepsOfTheMap) {
  struct OffsetCase {
    const char* name;
    TempoMap map;
    double first, last;  // seconds
    bool bars;
    GridDivision grid;
    double offset;  // seconds
  };
  const TempoMap steady = TempoMap::Steady(120);                      // a bar 2 s, a sixteenth 0.125 s
  const TempoMap waltz = TempoMap::Steady(90, Meter{3, 4});          // a bar 2 s, a quarter 2/3 s
  const TempoMap faster = TempoMap::FromTempoChanges({{0, 120}, {8, 60}}, {{0, Meter{}}});  // 4 s in, a beat 1 s
  const OffsetCase cases[] = {
      {"under a bar", steady, 0.5, 1.3, true, {}, 2.0},
      {"exactly a bar", steady, 0.0, 2.0, true, {}, 2.0},
      {"a bar and a little", steady, 0.0, 2.01, true, {}, 4.0},
      {"three-four", waltz, 1.0, 2.5, true, {}, 2.0},
      {"sixteenths", steady, 0.1, 0.9, false, {16, false}, 0.875},
      {"eighth triplets", steady, 0.0, 0.2, false, {8, true}, 1.0 / 3},
      {"a quarter into the slower part", faster, 3.5, 3.7, false, {4, false}, 0.5},
      {"a bar into the slower part", faster, 3.0, 3.2, true, {}, 1.0 + 2.0},
      {"an invalid grid is sixteenths", steady, 0.0, 0.05, false, {3, false}, 0.125},
  };
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t first = std::llround(c.first * 22050), last = std::llround(c.last * 22050);
    EXPECT_NEAR(static_cast<double>(DuplicateOffset(c.map, first, last, c.bars, c.grid)), c.offset * 22050, 1.0);
  }
}
