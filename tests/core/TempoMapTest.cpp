// The tempo map: beats found in a recording land on whole beats of the meter, seconds and quarters convert
// both ways exactly and never step back, bars, pickups and meter changes are counted as a notation program
// counts them, and grids and snapping follow the bars.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "core/MidiTempoEvents.h"
#include "core/TempoMap.h"

namespace {

// Beats that speed up from 90 to 150 beats a minute, starting late and with a little jitter.
std::vector<double> AcceleratingBeats(double first, int count) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.004, 0.004);
  std::vector<double> beats;
  double at = first;
  for (int i = 0; i < count; ++i) {
    beats.push_back(at + jitter(rng));
    at += 60.0 / (90.0 + 60.0 * i / count);
  }
  return beats;
}

TEST(TempoMap, SteadyTempoConvertsSecondsQuartersAndTicks) {
  const TempoMap map = TempoMap::Steady(100.0);
  EXPECT_DOUBLE_EQ(map.QuarterAt(0.0), 0.0);
  EXPECT_DOUBLE_EQ(map.QuarterAt(3.0), 5.0);
  EXPECT_DOUBLE_EQ(map.SecondsAt(10.0), 6.0);
  EXPECT_DOUBLE_EQ(map.QuarterAt(-0.6), -1.0);  // the first stretch's tempo goes on before 0
  EXPECT_EQ(map.TickAt(0.6, 480), 480);
  EXPECT_EQ(map.TickAt(0.6 + 0.49 * 0.6 / 480, 480), 480);  // the nearest tick
  EXPECT_EQ(map.TickAt(0.6 + 0.51 * 0.6 / 480, 480), 481);
  EXPECT_DOUBLE_EQ(map.SecondsAtTick(960, 480), 1.2);
  EXPECT_DOUBLE_EQ(map.TempoAt(1000.0), 100.0);
  EXPECT_DOUBLE_EQ(map.MainTempo(), 100.0);
  ASSERT_EQ(map.TempoChanges().size(), 1u);
  EXPECT_DOUBLE_EQ(map.TempoChanges()[0].quartersPerMinute, 100.0);
}

TEST(TempoMap, EveryFoundBeatLiesOnAWholeBeatOfTheMeter) {
  for (const Meter meter : {Meter{4, 4}, Meter{3, 4}, Meter{2, 4}, Meter{6, 8}}) {
    SCOPED_TRACE(meter.numerator * 100 + meter.denominator);
    const std::vector<double> beats = AcceleratingBeats(1.37, 200);
    const TempoMap map = TempoMap::FromBeats(beats, meter, 3);
    // 1.37 s at 90 a minute is two beats of lead-in, so the found beats are beats 2, 3, 4...
    for (size_t i = 0; i < beats.size(); ++i) {
      const double beatNumber = map.QuarterAt(beats[i]) / meter.BeatQuarters();
      EXPECT_NEAR(beatNumber, 2.0 + i, 1e-9) << i;
      EXPECT_NEAR(map.SecondsAt((2.0 + i) * meter.BeatQuarters()), beats[i], 1e-12) << i;
      // On ticks: a beat of a dotted quarter is 180 ticks at 120 ticks a quarter.
      EXPECT_EQ(map.TickAt(beats[i], 120), std::llround((2.0 + i) * meter.BeatQuarters() * 120)) << i;
    }
    // The tempo between two beats is that of the beats, in quarter notes.
    const double expected = 60.0 / (beats[101] - beats[100]) * meter.BeatQuarters();
    EXPECT_NEAR(map.TempoAt((beats[100] + beats[101]) / 2), expected, 1e-6);
    // After the last beat the map goes on at the last beat's tempo.
    const double last = beats.back() - beats[beats.size() - 2];
    EXPECT_NEAR(map.SecondsAt(map.QuarterAt(beats.back()) + 10 * meter.BeatQuarters()), beats.back() + 10 * last, 1e-9);
  }
}

TEST(TempoMap, ConversionsAreInverseAndNeverStepBack) {
  const TempoMap map = TempoMap::FromBeats(AcceleratingBeats(0.8, 300), Meter{3, 4}, 0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> any(-5.0, 400.0);
  for (int i = 0; i < 20000; ++i) {
    const double seconds = any(rng);
    EXPECT_NEAR(map.SecondsAt(map.QuarterAt(seconds)), seconds, 1e-9);
    const double quarter = any(rng);
    EXPECT_NEAR(map.QuarterAt(map.SecondsAt(quarter)), quarter, 1e-9);
  }
  // Dense steps across every knot, each the next double too.
  double lastQuarter = -std::numeric_limits<double>::infinity();
  for (const TempoKnot& knot : map.Knots()) {
    for (double seconds = knot.seconds - 1e-9; seconds <= knot.seconds + 1e-9;
         seconds = std::nextafter(seconds, 1e9) + 1e-12) {
      const double quarter = map.QuarterAt(seconds);
      ASSERT_GE(quarter, lastQuarter) << seconds;
      lastQuarter = quarter;
    }
  }
  for (const TempoKnot& knot : map.Knots()) {
    EXPECT_EQ(map.QuarterAt(knot.seconds), knot.quarter);
    EXPECT_EQ(map.SecondsAt(knot.quarter), knot.seconds);
  }
}

TEST(TempoMap, LeadInBeatsAndPickupBarBeforeTheFirstDownbeat) {
  struct Case {
    const char* name;
    std::vector<double> beats;
    Meter meter;
    size_t downbeat;
    double leadQuarters;  // where the first found beat lands
    double pickupQuarters;
    int firstCount;  // the count in its bar of the first found beat
    int64_t downbeatBar;
    double within;  // how near the found beats stay to their places
  };
  const std::vector<Case> cases = {
      {"from time 0, downbeat first", {0.0, 0.5, 1.0, 1.5, 2.0}, {4, 4}, 0, 0.0, 0.0, 1, 1, 1e-12},
      {"a first beat within a millisecond of 0 lies at 0", {0.0004, 0.5, 1.0}, {4, 4}, 0, 0.0, 0.0, 1, 1, 1e-3},
      {"one beat of pickup", {0.0, 0.5, 1.0, 1.5, 2.0}, {4, 4}, 1, 0.0, 1.0, 4, 1, 1e-12},
      {"lead-in beats fill the silence", {1.0, 1.5, 2.0, 2.5, 3.0}, {4, 4}, 0, 2.0, 2.0, 1, 1, 1e-12},
      {"lead-in and pickup make whole bars", {1.0, 1.5, 2.0, 2.5, 3.0}, {4, 4}, 2, 2.0, 0.0, 3, 2, 1e-12},
      {"a lead-in under half a beat puts the first beat at 0, no part of a beat", {0.1, 0.6, 1.1, 1.6}, {4, 4}, 0, 0.0,
       0.0, 1, 1, 0.1},
      {"a third of a dotted-quarter beat before the first beat, likewise", {0.3, 1.2, 2.1, 3.0}, {6, 8}, 1, 0.0, 1.5,
       2, 1, 0.3},
      {"over half a beat is a whole beat of pickup", {0.35, 0.85, 1.35, 1.85}, {4, 4}, 0, 1.0, 1.0, 1, 1, 1e-12},
      {"a first beat under half a sixteenth in lies at 0", {0.02, 0.62, 1.22, 1.82}, {4, 4}, 1, 0.0, 1.0, 4, 1, 0.02},
      {"6/8 counts dotted quarters", {0.75, 1.5, 2.25, 3.0}, {6, 8}, 0, 1.5, 1.5, 1, 1, 1e-12},
      {"3/4 with two beats of pickup", {0.0, 0.5, 1.0, 1.5}, {3, 4}, 2, 0.0, 2.0, 2, 1, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempoMap map = TempoMap::FromBeats(c.beats, c.meter, c.downbeat);
    EXPECT_NEAR(map.SecondsAt(c.leadQuarters), c.beats[0], c.within);
    EXPECT_NEAR(map.PickupQuarters(), c.pickupQuarters, 1e-12);
    EXPECT_EQ(map.BeatNear(c.beats[0]).beatInBar, c.firstCount);
    const BeatPoint down = map.BeatNear(c.beats[c.downbeat]);
    EXPECT_EQ(down.beatInBar, 1);
    EXPECT_EQ(down.bar, c.downbeatBar);
    EXPECT_NEAR(map.BarAtQuarter(down.quarter).startSeconds, c.beats[c.downbeat], c.within);
  }
}

// A lead given as part of a beat (a tune's pickup measured where its notes are) makes a pickup bar of that
// part: the first found beat lies at it, the part is no beat of its own, and the MIDI file writes the pickup
// bar's own signature. A lead that is no part of a beat leaves the nearest whole number.
TEST(TempoMap, APickupOfPartOfABeatIsWrittenAsThatPart) {
  struct Case {
    const char* name;
    std::vector<double> beats;
    Meter meter;
    size_t downbeat;
    double lead;               // beats
    double pickupQuarters;     // expected
    double secondBeatQuarter;  // where the second found beat lands
    double downbeatSeconds;    // where the first bar starts
    Meter pickupMeter;         // of the MIDI file's first bar
    int beatsInPickup;         // whole beats the pickup bar holds
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"an eighth before a jig's first bar", {0.18, 0.72, 1.26, 1.8, 2.34}, {6, 8}, 0, 1.0 / 3, 0.5, 2.0, 0.18, {1, 8},
       0},
      {"two eighths before it", {0.36, 0.9, 1.44, 1.98, 2.52}, {6, 8}, 0, 2.0 / 3, 1.0, 2.5, 0.36, {2, 8}, 0},
      {"an eighth and a beat", {0.18, 0.72, 1.26, 1.8, 2.34}, {6, 8}, 1, 1.0 / 3, 2.0, 2.0, 0.72, {4, 8}, 1},
      {"an eighth before a 4/4 bar", {0.25, 0.75, 1.25, 1.75, 2.25}, {4, 4}, 0, 0.5, 0.5, 1.5, 0.25, {1, 8}, 0},
      {"no lead given: the nearest whole number, none, the first beat at 0", {0.18, 0.72, 1.26, 1.8, 2.34}, {6, 8}, 0,
       nan, 0.0, 1.5, 0.0, {6, 8}, 0},
      {"a whole beat is no part of one", {0.5, 1.0, 1.5, 2.0}, {4, 4}, 0, 1.0, 1.0, 2.0, 0.5, {1, 4}, 1},
      {"nor is a negative lead", {0.5, 1.0, 1.5, 2.0}, {4, 4}, 0, -0.5, 1.0, 2.0, 0.5, {1, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempoMap map = TempoMap::FromBeats(c.beats, c.meter, c.downbeat, 120.0, c.lead);
    EXPECT_NEAR(map.PickupQuarters(), c.pickupQuarters, 1e-12);
    EXPECT_NEAR(map.QuarterAt(c.beats[1]), c.secondBeatQuarter, 1e-9);
    // The found beats keep their places and counts; the first downbeat starts bar 1.
    const std::vector<BeatPoint> beats = map.Beats(0.0, c.beats.back() + 1e-6);
    int inPickup = 0;
    for (const BeatPoint& beat : beats) {
      if (beat.bar == 0) ++inPickup;
      bool found = false;
      for (double at : c.beats) found = found || std::abs(at - beat.seconds) < 1e-9;
      EXPECT_TRUE(found || beat.seconds < c.beats[0]) << "a beat at " << beat.seconds << " s that was not found";
    }
    EXPECT_EQ(inPickup, c.beatsInPickup);
    const BeatPoint down = map.BeatNear(c.beats[c.downbeat]);
    EXPECT_EQ(down.bar, 1);
    EXPECT_EQ(down.beatInBar, 1);
    EXPECT_NEAR(down.seconds, c.downbeatSeconds, 1e-9);
    if (c.downbeat > 0) {
      EXPECT_EQ(map.BeatNear(c.beats[0]).beatInBar, c.meter.BeatsPerBar());
    }
    const MidiTempoEvents file = MakeMidiTempoEvents(map, 480);
    ASSERT_FALSE(file.meters.empty());
    EXPECT_EQ(file.meters.front().meter, c.pickupMeter);
    EXPECT_NEAR(file.written.SecondsAt(map.PickupQuarters()), c.downbeatSeconds, 1e-5);
  }
  // A stored map with such a pickup alike: its first beat is bar 1's downbeat, nothing before it.
  const std::optional<TempoMap> stored =
      TempoMap::FromParts({{0.0, 0.0}, {0.5, 0.18}, {3.5, 1.26}}, {{0.0, {6, 8}}}, 0.5);
  ASSERT_TRUE(stored.has_value());
  const std::vector<BeatPoint> beats = stored->Beats(0.0, 1.0);
  ASSERT_EQ(beats.size(), 2u);
  EXPECT_NEAR(beats[0].seconds, 0.18, 1e-12);
  EXPECT_EQ(beats[0].bar, 1);
  EXPECT_EQ(beats[0].beatInBar, 1);
  EXPECT_EQ(beats[1].beatInBar, 2);
  EXPECT_EQ(stored->BeatNear(0.01).bar, 1);
}

TEST(TempoMap, BarsAndBeatsAreCountedAcrossAPickupAndMeterChanges) {
  // 1 beat of pickup in 4/4, bars of 4/4 from quarter 1, 3/4 from quarter 9, 6/8 from 13 (cutting no bar),
  // and 2/4 from quarter 17.5, which cuts the 6/8 bar begun at 16.
  TempoMap map = TempoMap::FromBeats({0.0, 0.5}, Meter{4, 4}, 1);
  ASSERT_DOUBLE_EQ(map.PickupQuarters(), 1.0);
  map = TempoMap::FromTempoChanges({{0.0, 120.0}},
                                   {{0.0, {1, 4}}, {1.0, {4, 4}}, {9.0, {3, 4}}, {12.0, {6, 8}}, {16.0, {6, 8}},
                                    {17.5, {2, 4}}});
  const std::vector<BarSpan> bars = map.Bars(0.0, map.SecondsAt(21.5));
  const std::vector<std::pair<double, double>> expected = {{0, 1},  {1, 4},  {5, 4},    {9, 3},
                                                           {12, 3}, {15, 1}, {16, 1.5}, {17.5, 2}, {19.5, 2}};
  // 6/8 at 12 holds bars of 3 quarters: 12, 15 is cut by the 6/8 at 16 (one quarter), 16 by the 2/4.
  ASSERT_EQ(bars.size(), expected.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    EXPECT_EQ(bars[i].number, static_cast<int64_t>(i) + 1) << i;
    EXPECT_DOUBLE_EQ(bars[i].startQuarter, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(bars[i].lengthQuarters, expected[i].second) << i;
    EXPECT_DOUBLE_EQ(bars[i].startSeconds, expected[i].first / 2) << i;
  }
  // The first bar of FromBeats' pickup is bar 0 and holds the last beat of a 4/4 bar.
  const TempoMap pickup = TempoMap::FromBeats({0.0, 0.5, 1.0}, Meter{4, 4}, 1);
  const std::vector<BeatPoint> beats = pickup.Beats(0.0, 3.0);
  ASSERT_EQ(beats.size(), 6u);
  const std::vector<std::pair<int64_t, int>> counts = {{0, 4}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}};
  for (size_t i = 0; i < beats.size(); ++i) {
    EXPECT_EQ(beats[i].bar, counts[i].first) << i;
    EXPECT_EQ(beats[i].beatInBar, counts[i].second) << i;
    EXPECT_DOUBLE_EQ(beats[i].seconds, 0.5 * i) << i;
  }
}

// A MIDI file writes a pickup as a first bar of a shorter meter that the music's meter follows: a score
// numbers that bar 0 and the bars after it from 1; any other first bar keeps its number, and so does a
// map's own pickup. The MIDI file written from a map with a pickup reads back with the same numbers.
TEST(TempoMap, AFilesShortFirstBarBeforeALongerMeterIsWrittenAsBarZero) {
  struct Case {
    std::vector<MeterChange> meters;
    bool pickup;
  };
  const std::vector<Case> cases = {
      {{{0.0, {1, 4}}, {1.0, {4, 4}}}, true},   // a quarter's pickup in 4/4
      {{{0.0, {2, 4}}, {2.0, {3, 4}}}, true},   // a whole bar of 2/4 before 3/4
      {{{0.0, {3, 4}}, {2.0, {4, 4}}}, true},   // a 3/4 bar cut short by 4/4
      {{{0.0, {3, 8}}, {1.5, {6, 8}}}, true},   // a dotted quarter's pickup in 6/8
      {{{0.0, {4, 4}}, {1.0, {3, 4}}}, false},  // cut short by a shorter meter
      {{{0.0, {2, 4}}, {4.0, {4, 4}}}, false},  // two bars of 2/4 first
      {{{0.0, {3, 4}}, {3.0, {3, 4}}}, false},  // the same meter again
      {{{0.0, {4, 4}}}, false},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const TempoMap map = TempoMap::FromTempoChanges({{0.0, 120.0}}, cases[k].meters);
    EXPECT_EQ(map.FirstBarIsFilePickup(), cases[k].pickup);
    const std::vector<BarSpan> bars = map.Bars(0.0, 10.0);
    ASSERT_GE(bars.size(), 3u);
    for (size_t i = 0; i < bars.size(); ++i) {
      EXPECT_EQ(bars[i].number, static_cast<int64_t>(i) + 1);  // the map's own count stays
      EXPECT_EQ(map.WrittenBarNumber(bars[i]), static_cast<int64_t>(i) + (cases[k].pickup ? 0 : 1)) << i;
    }
  }
  for (const Meter meter : {Meter{4, 4}, Meter{3, 4}, Meter{6, 8}}) {
    SCOPED_TRACE(meter.numerator);
    const TempoMap found = TempoMap::Steady(100.0, meter, 0.6 * meter.BeatQuarters());
    ASSERT_GT(found.PickupQuarters(), 0.0);
    EXPECT_FALSE(found.FirstBarIsFilePickup());
    const TempoMap written = MakeMidiTempoEvents(found, 480).written;
    const std::vector<BarSpan> ours = found.Bars(0.0, 8.0), file = written.Bars(0.0, 8.0);
    ASSERT_EQ(ours.size(), file.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(found.WrittenBarNumber(ours[i]), static_cast<int64_t>(i)) << i;
      EXPECT_EQ(written.WrittenBarNumber(file[i]), static_cast<int64_t>(i)) << i;
    }
  }
}

TEST(TempoMap, TempoChangesOfAFileGiveItsSeconds) {
  const TempoMap map = TempoMap::FromTempoChanges({{0.0, 120.0}, {4.0, 60.0}, {6.0, 240.0}}, {});
  EXPECT_DOUBLE_EQ(map.SecondsAt(4.0), 2.0);
  EXPECT_DOUBLE_EQ(map.SecondsAt(5.0), 3.0);
  EXPECT_DOUBLE_EQ(map.SecondsAt(8.0), 4.5);
  EXPECT_DOUBLE_EQ(map.QuarterAt(100.0), 6.0 + 4 * 96.0);
  const std::vector<TempoChange> changes = map.TempoChanges();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[1], (TempoChange{4.0, 60.0}));
  EXPECT_NEAR(changes[2].quartersPerMinute, 240.0, 1e-9);
  EXPECT_EQ(map.FirstMeter(), (Meter{4, 4}));
  // The main tempo is the one that holds the most quarters among the stretches between knots.
  EXPECT_NEAR(map.MainTempo(), 120.0, 1e-9);
  // A file without a tempo at 0 starts at 120; broken entries are left out, the later of two at one quarter
  // counts.
  const TempoMap broken = TempoMap::FromTempoChanges(
      {{2.0, 60.0}, {1.0, 30.0}, {3.0, 0.0}, {3.0, -5.0}, {std::nan(""), 80.0}, {4.0, 90.0}, {4.0, 100.0}},
      {{0.0, {4, 3}}, {2.0, {7, 8}}});
  EXPECT_DOUBLE_EQ(broken.SecondsAt(2.0), 1.0);
  EXPECT_DOUBLE_EQ(broken.SecondsAt(4.0), 3.0);
  EXPECT_DOUBLE_EQ(broken.TempoAt(10.0), 100.0);
  EXPECT_EQ(broken.Meters().front().meter, (Meter{4, 4}));
  EXPECT_EQ(broken.BarAtQuarter(2.5).meter, (Meter{7, 8}));
}

TEST(TempoMap, NoBeatOrBrokenBeatsGiveASteadyFiniteGrid) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> inputs = {
      {}, {nan, inf, -1.0}, {2.0}, {0.0}, {1.0, 1.0, 1.0000001}, {3.0, 2.0, 1.0}};
  for (const auto& beats : inputs) {
    for (double fallback : {0.0, -3.0, nan, inf, 90.0}) {
      const TempoMap map = TempoMap::FromBeats(beats, Meter{0, 3}, 99, fallback);
      EXPECT_EQ(map.FirstMeter(), (Meter{4, 4}));
      for (double seconds : {0.0, 0.5, 2.0, 1000.0}) {
        const double tempo = map.TempoAt(seconds);
        EXPECT_TRUE(std::isfinite(tempo) && tempo > 0) << tempo;
        EXPECT_NEAR(map.SecondsAt(map.QuarterAt(seconds)), seconds, 1e-9);
      }
      EXPECT_TRUE(std::isfinite(map.MainTempo()) && map.MainTempo() > 0);
    }
  }
  EXPECT_DOUBLE_EQ(TempoMap::FromBeats({}, {}, 0, 90.0).TempoAt(1.0), 90.0);
  EXPECT_DOUBLE_EQ(TempoMap::FromBeats({}, {}, 0, 0.0).TempoAt(1.0), 120.0);
  // One beat at 2 s with a fallback of 60: four beats of a second before it, one after.
  const TempoMap one = TempoMap::FromBeats({2.0}, {}, 0, 60.0);
  EXPECT_DOUBLE_EQ(one.QuarterAt(2.0), 2.0);
  EXPECT_DOUBLE_EQ(one.SecondsAt(3.0), 3.0);
}

TEST(TempoMap, GridLinesAndSnappingFollowTheBars) {
  struct Case {
    GridDivision grid;
    size_t linesInTwoBars;
    double quarter, snapped;
  };
  // 120 a minute in 4/4 with one beat of pickup: the pickup bar [0,1), bars [1,5), [5,9).
  const TempoMap map = TempoMap::FromBeats({0.0, 0.5}, Meter{4, 4}, 1);
  const std::vector<Case> cases = {
      {{1, false}, 2, 2.9, 1.0},       {{1, false}, 2, 3.1, 5.0},   {{2, false}, 4, 2.2, 3.0},
      {{4, false}, 8, 2.4, 2.0},       {{8, false}, 16, 2.3, 2.5},  {{16, false}, 32, 2.13, 2.25},
      {{32, false}, 64, 2.06, 2.0},    {{4, true}, 12, 2.5, 7.0 / 3}, {{8, true}, 24, 1.2, 4.0 / 3},
      {{16, true}, 48, 1.1, 1.0 + 1.0 / 6}, {{2, true}, 6, 2.0, 1.0 + 4.0 / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid.noteValue * (c.grid.triplet ? -1 : 1));
    const std::vector<double> lines = map.GridLines(c.grid, map.SecondsAt(1.0), map.SecondsAt(9.0));
    EXPECT_EQ(lines.size(), c.linesInTwoBars);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_GT(lines[i], lines[i - 1]);
    EXPECT_DOUBLE_EQ(lines.front(), 0.5);
    EXPECT_NEAR(map.SnapQuarter(c.quarter, c.grid), c.snapped, 1e-12);
    EXPECT_NEAR(map.SnapSeconds(map.SecondsAt(c.quarter), c.grid), map.SecondsAt(c.snapped), 1e-12);
    // A line snaps to itself.
    for (double line : lines) EXPECT_NEAR(map.SnapSeconds(line, c.grid), line, 1e-12);
  }
  // In the pickup bar of one quarter the half note's grid has only its start; the next bar's start is nearer
  // from past the middle.
  EXPECT_DOUBLE_EQ(map.SnapQuarter(0.4, {2, false}), 0.0);
  EXPECT_DOUBLE_EQ(map.SnapQuarter(0.6, {2, false}), 1.0);
  EXPECT_EQ(map.GridLines({16, false}, 0.0, 100.0, 10).size(), 10u);
  EXPECT_TRUE(map.GridLines({3, false}, 0.0, 100.0).empty());
}

// Maps no music has (a million quarters a second, a meter change at quarter 1e20, a stretch of 1e300
// quarters in 1e-300 s): the grid of a view holds no more than the caller asks for and comes at once, bar
// numbers stop at the end of 64 bits and never go down, and a quarter that is not a number lies in the first
// bar.
TEST(TempoMap, AGridOfAnyMapHoldsNoMoreThanAskedAndBarNumbersStayInRange) {
  const std::optional<TempoMap> dense = TempoMap::FromParts({{0, 0}, {1e12, 1}}, {{0, {4, 4}}}, 0);
  ASSERT_TRUE(dense);
  EXPECT_FALSE(dense->WithinMusic());
  EXPECT_EQ(dense->Bars(0.0, 1.0, 100).size(), 100u);
  EXPECT_EQ(dense->Beats(0.0, 1.0, 100).size(), 100u);
  EXPECT_EQ(dense->GridLines({16, false}, 0.0, 1.0, 100).size(), 100u);
  // The bars of a view 100 pixels wide: the first of each column, 100 of them, each in its own column.
  const std::vector<BarSpan> columns = dense->BarsOfColumns(0.0, 1.0, 100);
  ASSERT_EQ(columns.size(), 100u);
  for (size_t i = 0; i < columns.size(); ++i) EXPECT_NEAR(columns[i].startSeconds, 0.01 * i + 0.005, 0.0051) << i;
  // Bars wider than a column are every bar that starts in the view, as Bars gives them.
  const TempoMap steady = TempoMap::Steady(90.0, {3, 4});
  std::vector<BarSpan> starting;
  for (const BarSpan& bar : steady.Bars(1.0, 30.0))
    if (bar.startSeconds >= 1.0) starting.push_back(bar);
  EXPECT_EQ(steady.BarsOfColumns(1.0, 30.0, 500), starting);
  const std::vector<BarSpan> bars = dense->Bars(0.5, 0.6, 3);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[1].number, bars[0].number + 1);

  const std::optional<TempoMap> far =
      TempoMap::FromParts({{0, 0}, {1, 0.5}}, {{0, {4, 4}}, {1e20, {3, 4}}, {1e300, {5, 4}}}, 0);
  ASSERT_TRUE(far);
  int64_t before = 0;
  for (double quarter : {0.0, 1e6, 1e18, 9.9e19, 1e20, 1e21, 1e299, 1e300, 1e301,
                         std::numeric_limits<double>::infinity()}) {
    const BarSpan bar = far->BarAtQuarter(quarter);
    EXPECT_GE(bar.number, before) << quarter;
    before = bar.number;
  }
  EXPECT_EQ(before, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(far->BarAtQuarter(std::nan("")).number, 1);
  EXPECT_EQ(far->TickAt(std::nan(""), 480), 0);
  EXPECT_GT(far->TickAt(1e300, 480), 9000000000000000000);
  EXPECT_TRUE(far->Bars(std::nan(""), 1.0, 10).size() <= 10u);

  // Tempo changes whose stretches no double holds give a steady grid of finite seconds.
  const std::vector<std::vector<TempoChange>> unheld = {
      {{0, 1e-314}}, {{0, 6e7}, {1e-322, 120}}, {{0, 120}, {1e300, 60}}, {{0, 6e7}, {1.8e-322, 60}, {4, 1.5e-314}}};
  for (const std::vector<TempoChange>& changes : unheld) {
    const TempoMap map = TempoMap::FromTempoChanges(changes, {});
    EXPECT_TRUE(TempoMap::FromParts(map.Knots(), map.Meters(), 0)) << changes.back().quarter;
    EXPECT_TRUE(std::isfinite(map.SecondsAt(1e6)));
  }
  // Parts whose tempo between two knots is beyond any number are no map's.
  EXPECT_FALSE(TempoMap::FromParts({{0, 0}, {1e-300, 1e300}}, {{0, {4, 4}}}, 0));
  EXPECT_FALSE(TempoMap::FromParts({{0, 0}, {1e300, 1e-300}}, {{0, {4, 4}}}, 0));
  EXPECT_FALSE(TempoMap::FromParts({{0, 0}, {1, 1}, {1 + 1e-300, 1e300}}, {{0, {4, 4}}}, 0));
}

// Music's tempi lie from 1 to 1000 quarter notes a minute over any stretch of a bar: a short stretch
// faster than that (a tracker's first beat, a fermata's tempo event) is music as long as its bar is.
TEST(TempoMap, AMapIsWithinMusicWhenEveryBarLastsAMusicalTime) {
  struct Case {
    const char* what;
    std::vector<TempoKnot> knots;
    std::vector<MeterChange> meters;
    bool within;
  };
  const std::vector<Case> cases = {
      {"steady 120", {{0, 0}, {1, 0.5}}, {{0, {4, 4}}}, true},
      {"1000 a minute", {{0, 0}, {1, 0.06}}, {{0, {4, 4}}}, true},
      {"1001 a minute", {{0, 0}, {1, 60.0 / 1001}}, {{0, {4, 4}}}, false},
      {"1 a minute", {{0, 0}, {1, 60}}, {{0, {4, 4}}}, true},
      {"0.9 a minute", {{0, 0}, {1, 60 / 0.9}}, {{0, {4, 4}}}, false},
      {"a sixteenth at 3000 in a bar of 120", {{0, 0}, {2, 1}, {2.25, 1.005}, {8, 3.88}}, {{0, {4, 4}}}, true},
      {"a whole bar at 3000", {{0, 0}, {2, 1}, {6, 1.08}, {8, 2.08}}, {{0, {4, 4}}}, false},
      {"a bar of 4 minutes in the middle", {{0, 0}, {4, 2}, {8, 242}, {12, 244}}, {{0, {4, 4}}}, true},
      {"a bar of 5 minutes in the middle", {{0, 0}, {4, 2}, {8, 302}, {12, 304}}, {{0, {4, 4}}}, false},
      {"a fast 1/16 meter", {{0, 0}, {1, 0.08}}, {{0, {1, 16}}}, true},
      {"a million quarters a second", {{0, 0}, {1e6, 1}}, {{0, {4, 4}}}, false},
      {"a quarter at 2000 in 4/4", {{0, 0}, {0.25, 0.0075}, {8.25, 4.0075}}, {{0, {4, 4}}}, true},
      {"a quarter at 2000 in 1/16", {{0, 0}, {0.25, 0.0075}, {8.25, 4.0075}}, {{0, {1, 16}}}, false},
  };
  for (const Case& c : cases) {
    const std::optional<TempoMap> map = TempoMap::FromParts(c.knots, c.meters, 0);
    ASSERT_TRUE(map) << c.what;
    EXPECT_EQ(map->WithinMusic(), c.within) << c.what;
  }
  EXPECT_TRUE(TempoMap().WithinMusic());
  EXPECT_TRUE(TempoMap::Steady(600.0, {7, 8}, 3.0).WithinMusic());
}

}  // namespace
