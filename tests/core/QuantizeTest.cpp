// Quantising notes against the tempo map: grids straight and triplet, strengths, swing, ends on and off,
// tempo changes and pickup bars; notes on the grid come back unchanged to the bit and no end falls before
// its start.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/Quantize.h"

namespace {

// 120 quarter notes a minute: a quarter is 0.5 s, an eighth 0.25 s, a sixteenth 0.125 s.
const TempoMap kSteady = TempoMap::Steady(120.0);
// 120 for the first two bars (4 s), then 60: a quarter is a second from 4 s on.
const TempoMap kSlower = TempoMap::FromTempoChanges({{0.0, 120.0}, {8.0, 60.0}}, {});
// 4/4 at 120 after a pickup of one beat: the first whole bar starts at 0.5 s.
const TempoMap kPickup44 = TempoMap::Steady(120.0, Meter{4, 4}, 0.5);
// 3/4 at 120 after a pickup of one beat.
const TempoMap kPickup34 = TempoMap::Steady(120.0, Meter{3, 4}, 0.5);
// 6/8 at 120 quarters a minute: an eighth is 0.25 s, a bar 1.5 s.
const TempoMap kSixEight = TempoMap::Steady(120.0, Meter{6, 8});

// Found beats that speed up from 90 to 150 a minute with a little jitter, in 3/4, the downbeat on the third.
TempoMap Accelerating() {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  std::vector<double> beats;
  double at = 0.37;
  for (int i = 0; i < 60; ++i) {
    beats.push_back(at + jitter(rng));
    at += 60.0 / (90.0 + i);
  }
  return TempoMap::FromBeats(beats, Meter{3, 4}, 2);
}
const TempoMap kAccelerating = Accelerating();

GridDivision Straight(int value) { return {value, false}; }
GridDivision Triplet(int value) { return {value, true}; }

struct QuantizeCase {
  const char* what;
  const TempoMap* map;
  GridDivision grid;
  double strength, swing;
  bool ends;
  NoteTimes in, out;
};

// Each expected time is worked out by hand from the map's note lengths given above.
const QuantizeCase kCases[] = {
    {"sixteenths, the note moves whole", &kSteady, Straight(16), 100, 50, false, {0.53, 0.9}, {0.5, 0.87}},
    {"sixteenths, ends too", &kSteady, Straight(16), 100, 50, true, {0.53, 0.9}, {0.5, 0.875}},
    {"half way", &kSteady, Straight(16), 50, 50, false, {0.53, 0.9}, {0.515, 0.885}},
    {"half way, ends too", &kSteady, Straight(16), 50, 50, true, {0.53, 0.9}, {0.515, 0.8875}},
    {"a quarter of the way", &kSteady, Straight(8), 25, 50, false, {0.3, 0.4}, {0.2875, 0.3875}},
    {"strength 0 leaves it", &kSteady, Straight(16), 0, 50, true, {0.53, 0.9}, {0.53, 0.9}},
    {"eighths", &kSteady, Straight(8), 100, 50, false, {0.3, 0.35}, {0.25, 0.3}},
    {"thirty-seconds", &kSteady, Straight(32), 100, 50, false, {0.1, 0.2}, {0.125, 0.225}},
    {"halves", &kSteady, Straight(2), 100, 50, false, {0.6, 0.7}, {1.0, 1.1}},
    {"whole notes: the next bar's start", &kSteady, Straight(1), 100, 50, false, {1.4, 1.5}, {2.0, 2.1}},
    {"eighth triplets", &kSteady, Triplet(8), 100, 50, true, {0.3, 0.45}, {1.0 / 3, 0.5}},
    {"quarter triplets", &kSteady, Triplet(4), 100, 50, false, {0.6, 0.7}, {2.0 / 3, 2.0 / 3 + 0.1}},
    {"sixteenth triplets", &kSteady, Triplet(16), 100, 50, true, {0.09, 0.2}, {1.0 / 12, 1.0 / 6}},
    {"swing 75: the off-beat eighth at 0.375", &kSteady, Straight(8), 100, 75, false, {0.34, 0.4}, {0.375, 0.435}},
    {"swing 75: past the straight off-beat", &kSteady, Straight(8), 100, 75, false, {0.26, 0.3}, {0.375, 0.415}},
    {"swing 75: nearer the downbeat", &kSteady, Straight(8), 100, 75, false, {0.18, 0.3}, {0.0, 0.12}},
    {"swing 62.5: the off-beat at 0.3125", &kSteady, Straight(8), 100, 62.5, false, {0.3, 0.4}, {0.3125, 0.4125}},
    {"swing of sixteenths", &kSteady, Straight(16), 100, 75, true, {0.19, 0.3}, {0.1875, 0.25}},
    {"swing moves no on-beat line", &kSteady, Straight(8), 100, 75, false, {2.51, 2.6}, {2.5, 2.59}},
    {"after the tempo change", &kSlower, Straight(8), 100, 50, true, {4.6, 5.3}, {4.5, 5.5}},
    {"across the tempo change", &kSlower, Straight(4), 100, 50, false, {3.9, 4.4}, {4.0, 4.5}},
    {"before the tempo change", &kSlower, Straight(16), 100, 50, true, {3.7, 3.93}, {3.75, 3.875}},
    {"pickup 4/4: its beat is the bar's fourth", &kPickup44, Straight(4), 100, 75, false, {0.2, 0.3}, {0.25, 0.35}},
    {"pickup 4/4: the first downbeat", &kPickup44, Straight(4), 100, 75, false, {0.55, 0.6}, {0.5, 0.55}},
    {"pickup 3/4: the off-beat eighth", &kPickup34, Straight(8), 100, 75, false, {0.33, 0.4}, {0.375, 0.445}},
    {"pickup 3/4: in the first bar", &kPickup34, Straight(8), 100, 75, false, {0.8, 0.9}, {0.875, 0.975}},
    {"pickup 3/4: bar 2 starts at 2 s", &kPickup34, Straight(2), 100, 50, false, {1.9, 2.0}, {2.0, 2.1}},
    {"6/8 eighths", &kSixEight, Straight(8), 100, 50, true, {0.8, 1.1}, {0.75, 1.0}},
    {"6/8 swung eighths", &kSixEight, Straight(8), 100, 75, false, {0.33, 0.4}, {0.375, 0.445}},
    {"6/8 halves: the bar's end", &kSixEight, Straight(2), 100, 50, false, {1.3, 1.4}, {1.5, 1.6}},
    // Ends: a note keeps one grid step, or its own length when shorter.
    {"short note: its own length", &kSteady, Straight(8), 100, 50, true, {0.52, 0.55}, {0.5, 0.53}},
    {"short note, quarters", &kSteady, Straight(4), 100, 50, true, {0.52, 0.64}, {0.5, 0.62}},
    {"half notes keep their length", &kSteady, Straight(2), 100, 50, true, {1.1, 1.45}, {1.0, 1.35}},
    {"a step is up to the next line", &kSteady, Straight(8), 100, 75, true, {0.40, 0.68}, {0.375, 0.5}},
    {"onto one swung line", &kSteady, Straight(8), 100, 75, true, {0.44, 0.47}, {0.5, 0.53}},
    {"long note ends a step on", &kSteady, Straight(4), 100, 50, true, {0.74, 1.2}, {0.5, 1.0}},
    // Out of range: the strength and the swing are taken within their ranges; a bad grid leaves the note.
    {"strength over 100 snaps", &kSteady, Straight(16), 250, 50, false, {0.53, 0.6}, {0.5, 0.57}},
    {"strength not a number snaps", &kSteady, Straight(16), NAN, 50, false, {0.53, 0.6}, {0.5, 0.57}},
    {"negative strength leaves it", &kSteady, Straight(16), -5, 50, false, {0.53, 0.6}, {0.53, 0.6}},
    {"swing over 75 is 75", &kSteady, Straight(8), 100, 99, false, {0.34, 0.4}, {0.375, 0.435}},
    {"swing under 50 is straight", &kSteady, Straight(8), 100, 10, false, {0.3, 0.4}, {0.25, 0.35}},
    {"no grid of 1/3", &kSteady, Straight(3), 100, 50, true, {0.53, 0.9}, {0.53, 0.9}},
};

TEST(Quantize, TableOfGridsStrengthsSwingsAndEnds) {
  for (const QuantizeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const QuantizeSettings settings{c.grid, c.strength, c.swing, c.ends};
    const NoteTimes out = QuantizeNote(*c.map, c.in, settings);
    EXPECT_NEAR(out.start, c.out.start, 1e-9);
    EXPECT_NEAR(out.end, c.out.end, 1e-9);
    // The list form gives what each note gives.
    const std::vector<NoteTimes> list = QuantizeNotes(*c.map, {c.in, c.in}, settings);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], out);
  }
}

const TempoMap* const kMaps[] = {&kSteady, &kSlower, &kPickup44, &kPickup34, &kSixEight, &kAccelerating};
const GridDivision kGrids[] = {Straight(1), Straight(2),  Straight(4), Straight(8),  Straight(16),
                               Straight(32), Triplet(4), Triplet(8), Triplet(16), Triplet(32)};

// Notes of random places and lengths, none before 0.
std::vector<NoteTimes> RandomNotes(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> at(0.0, 20.0), length(0.005, 2.0);
  std::vector<NoteTimes> notes;
  for (int i = 0; i < count; ++i) {
    const double start = at(rng);
    notes.push_back({start, start + length(rng)});
  }
  return notes;
}

TEST(Quantize, NotesOnTheGridComeBackUnchangedToTheBit) {
  for (const TempoMap* map : kMaps) {
    for (const GridDivision grid : kGrids) {
      for (const double swing : {50.0, 60.0, 75.0}) {
        for (const bool ends : {false, true}) {
          SCOPED_TRACE(std::to_string(grid.noteValue) + (grid.triplet ? "T swing " : " swing ") +
                       std::to_string(swing) + (ends ? " ends" : ""));
          const QuantizeSettings snap{grid, 100, swing, ends};
          const std::vector<NoteTimes> once = QuantizeNotes(*map, RandomNotes(11, 200), snap);
          // Quantised once they are on the grid (but a short note's end, which keeps its length off the
          // grid): again, at any strength, they stay to the bit.
          size_t onGrid = 0;
          for (const double strength : {100.0, 50.0, 10.0}) {
            const std::vector<NoteTimes> twice = QuantizeNotes(*map, once, {grid, strength, swing, ends});
            onGrid = 0;
            for (size_t i = 0; i < once.size(); ++i) {
              if (ends && std::abs(QuantizeLine(*map, once[i].end, grid, swing) - once[i].end) > 1e-9) continue;
              ++onGrid;
              EXPECT_EQ(twice[i].start, once[i].start) << i;
              EXPECT_EQ(twice[i].end, once[i].end) << i;
            }
          }
          EXPECT_GE(onGrid, once.size() / 4);
        }
      }
    }
  }
  // Lines the map draws, as starts and ends: unchanged.
  for (const TempoMap* map : kMaps) {
    for (const GridDivision grid : kGrids) {
      const std::vector<double> lines = map->GridLines(grid, 0.0, 12.0);
      ASSERT_GE(lines.size(), 4u);
      for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const NoteTimes note{lines[i], lines[i + 1]};
        EXPECT_EQ(QuantizeNote(*map, note, {grid, 100, 50, true}), note) << i;
        EXPECT_EQ(QuantizeNote(*map, note, {grid, 70, 50, false}), note) << i;
        // The same lines read from a file's ticks (480 a quarter holds every grid): their seconds come by
        // another sum, an ulp or so away, and stay as they are too.
        const NoteTimes fromTicks{map->SecondsAtTick(map->TickAt(lines[i], 480), 480),
                                  map->SecondsAtTick(map->TickAt(lines[i + 1], 480), 480)};
        EXPECT_EQ(QuantizeNote(*map, fromTicks, {grid, 100, 50, true}), fromTicks) << i;
      }
    }
  }
}

TEST(Quantize, StraightLinesAreTheMapsOwnSnapAndEndsNeverPrecedeStarts) {
  for (const TempoMap* map : kMaps) {
    for (const GridDivision grid : kGrids) {
      SCOPED_TRACE(std::to_string(grid.noteValue) + (grid.triplet ? "T" : ""));
      for (const NoteTimes& note : RandomNotes(5, 300)) {
        // Unswung, the line is the one the map snaps to (drawn by the editor).
        EXPECT_NEAR(QuantizeLine(*map, note.start, grid), map->SnapSeconds(note.start, grid), 1e-9);
        for (const double swing : {50.0, 75.0}) {
          for (const double strength : {100.0, 60.0}) {
            const NoteTimes out = QuantizeNote(*map, note, {grid, strength, swing, true});
            EXPECT_GT(out.end, out.start);
            // At a steady tempo in 4/4 lines lie at least half a step apart (swung or a bar's last triplet),
            // so a note keeps that much, or its own length when shorter.
            if (map == &kSteady) {
              EXPECT_GE(out.end - out.start, std::min(note.end - note.start, grid.StepQuarters() * 0.25) - 1e-9);
            }
            // A time moves towards its line, never past it.
            const double line = QuantizeLine(*map, note.start, grid, swing);
            EXPECT_LE(std::abs(out.start - line), std::abs(note.start - line) + 1e-12);
            EXPECT_NEAR(out.start - note.start, (line - note.start) * strength / 100, 1e-9);
          }
        }
      }
    }
  }
}

}  // namespace
