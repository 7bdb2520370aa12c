// The music's time grid over a recording: where its beats and bars lie in seconds, the tempo between them
// and the meter of each bar. Times are seconds from the start of the recording; musical positions are
// quarter notes from that same start, so that quarter 0 is second 0 and a file's tick 0 is the recording's
// time 0. Between two knots of the map the tempo is steady; before the first and after the last the map
// goes on at the tempo of the nearest stretch. Both directions of conversion are monotonic and inverse to
// each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The tempi music has, in quarter notes a minute, over any stretch of a bar's length. A map read from a
// file is checked against them (WithinMusic): a MIDI file's tempo of a microsecond a quarter note puts a
// million quarters into a second, and its bar grid would hold millions of bars a screen.
inline constexpr double kSlowestMusicTempo = 1.0;
inline constexpr double kFastestMusicTempo = 1000.0;

// A time signature: beats per bar over the note value of the beat (4/4, 3/4, 6/8...).
struct Meter {
  int numerator = 4;
  int denominator = 4;  // a power of two, 1 to 64

  // Compound meters (6/8, 9/8, 12/8, also 6/16...) count their beats in groups of three of their units:
  // 6/8 has two beats of a dotted quarter.
  bool Compound() const { return denominator >= 8 && numerator > 3 && numerator % 3 == 0; }
  int BeatsPerBar() const { return Compound() ? numerator / 3 : numerator; }
  // The length of one beat and of the whole bar in quarter notes.
  double BeatQuarters() const { return (Compound() ? 3.0 : 1.0) * 4.0 / denominator; }
  double BarQuarters() const { return numerator * 4.0 / denominator; }
  // A numerator 1 to 255 and a denominator a power of two 1 to 64.
  bool Valid() const;
  bool operator==(const Meter&) const = default;
};

// A grid of note values to snap to: 1/1 to 1/32, straight or triplet.
struct GridDivision {
  int noteValue = 16;  // 1, 2, 4, 8, 16 or 32: the grid's step is a whole note / noteValue
  bool triplet = false;  // three steps in the time of two

  double StepQuarters() const { return 4.0 / noteValue * (triplet ? 2.0 / 3.0 : 1.0); }
  bool Valid() const;
  bool operator==(const GridDivision&) const = default;
};

// A point where the tempo may change: the quarter note that lies at that second.
struct TempoKnot {
  double quarter;
  double seconds;
  bool operator==(const TempoKnot&) const = default;
};

// A meter that holds from this quarter on; it starts a bar.
struct MeterChange {
  double quarter;
  Meter meter;
  bool operator==(const MeterChange&) const = default;
};

// A tempo that holds from this quarter on, in quarter notes a minute (what a MIDI file's tempo events say).
struct TempoChange {
  double quarter;
  double quartersPerMinute;
  bool operator==(const TempoChange&) const = default;
};

// One bar: its number (a pickup bar is bar 0, the first whole bar is bar 1), where it starts and its length.
struct BarSpan {
  int64_t number;
  double startQuarter;
  double lengthQuarters;  // shorter than the meter's bar for a pickup or a bar cut by a meter change
  double startSeconds;
  Meter meter;
  bool operator==(const BarSpan&) const = default;
};

// A beat of the grid: its place in seconds and quarters, its bar and its count within the bar (1 is the
// downbeat).
struct BeatPoint {
  double seconds;
  double quarter;
  int64_t bar;
  int beatInBar;
};

class TempoMap {
public:
  // A steady 120 quarter notes a minute in 4/4 from time 0, no pickup.
  TempoMap();

  // A steady tempo (quarter notes a minute; a tempo that is not a positive finite number is taken as 120)
  // in one meter (an invalid one is taken as 4/4) whose first downbeat lies at the given second (at or after
  // 0; the beats before it make a pickup bar and whole bars from time 0).
  static TempoMap Steady(double quartersPerMinute, Meter meter = {}, double firstDownbeatSeconds = 0.0);

  // The grid of beats found in a recording: each beat (seconds, increasing) falls on a beat of the meter,
  // and beats[firstDownbeat] on the first beat of a bar. The stretch from time 0 to the first beat is filled
  // with the nearest whole number of beats of about the first beat's length, and with nothing when it lasts
  // under half a beat (the first beat then lies at 0); the bars before the first downbeat are whole bars after
  // a pickup bar of the whole beats left over. Beats that are not finite,
  // lie before 0 or come less than a millisecond after the beat before are left out. With no beat left the
  // map is steady at the fallback tempo (taken as 120 when not a positive finite number); with one beat the
  // stretches around it go at that tempo. `leadBeats`, when between 0 and 1 (a NaN is none), is the part of a
  // beat the stretch before the first beat holds instead of a whole number: a tune's pickup of an eighth
  // before a dotted quarter's beat is a third of a beat, a pickup bar of an eighth.
  static TempoMap FromBeats(const std::vector<double>& beats, Meter meter, size_t firstDownbeat,
                            double fallbackQuartersPerMinute = 120.0,
                            double leadBeats = std::numeric_limits<double>::quiet_NaN());

  // The map of a MIDI file: tempo changes and meter changes at their quarters. The first tempo holds from
  // 0 (120 when none is at 0); changes out of order, at negative or non-finite quarters, or with a tempo
  // that is not a positive finite number are left out, and of two at one quarter the later one counts.
  // Meters likewise (4/4 when none is at 0; invalid ones are left out).
  static TempoMap FromTempoChanges(const std::vector<TempoChange>& tempos, const std::vector<MeterChange>& meters);

  // The map made of exactly these parts, as Knots(), Meters() and PickupQuarters() give them (a stored map
  // read back): none when they cannot be a map's (fewer than two knots, a first knot not at 0,0, knots
  // that do not increase in both or whose tempo between them is no finite number, meters that do not
  // start at 0 or increase or are invalid, a pickup that is negative or not shorter than the first bar, a
  // value that is not finite).
  static std::optional<TempoMap> FromParts(const std::vector<TempoKnot>& knots, const std::vector<MeterChange>& meters,
                                           double pickupQuarters);

  // Conversions. Seconds and quarters are exact inverses up to rounding and strictly increasing.
  double QuarterAt(double seconds) const;
  double SecondsAt(double quarter) const;
  // The nearest tick of a time at `division` ticks per quarter note (division at least 1; beyond 64 bits the
  // last tick of their range, none for a time that is not a number), and back.
  int64_t TickAt(double seconds, int division) const;
  double SecondsAtTick(int64_t tick, int division) const;

  // The tempo at a time, in quarter notes a minute, and the tempo that describes the whole map: the median
  // of its stretches weighted by their lengths in quarters.
  double TempoAt(double seconds) const;
  double MainTempo() const;

  // Whether the tempo over every stretch of one bar that begins before `endQuarter` (the music's end)
  // lies within kSlowestMusicTempo..kFastestMusicTempo.
  bool WithinMusic(double endQuarter = std::numeric_limits<double>::infinity()) const;

  // The bar that holds the quarter (every quarter lies in exactly one bar; quarters before 0, and one that
  // is not a number, lie in the first bar; bar numbers beyond 64 bits stop at the last one), and the first
  // `limit` bars that overlap [fromSeconds, toSeconds): a caller that draws asks for no more than it can
  // show, however many bars a second holds.
  BarSpan BarAtQuarter(double quarter) const;
  std::vector<BarSpan> Bars(double fromSeconds, double toSeconds, size_t limit = 1000000) const;
  // The bars of a view `columns` pixels wide over [fromSeconds, toSeconds): of the bars that start in it,
  // the first to start in each pixel's column, which stands for the others there (their marks fall on its
  // own, their labels find no room). At most one a column, however many bars a second holds.
  std::vector<BarSpan> BarsOfColumns(double fromSeconds, double toSeconds, int columns) const;
  // The first `limit` beats of the grid within [fromSeconds, toSeconds), bars and pickups counted.
  std::vector<BeatPoint> Beats(double fromSeconds, double toSeconds, size_t limit = 1000000) const;
  // The bar and beat (1 is the downbeat) of the beat nearest to the time.
  BeatPoint BeatNear(double seconds) const;

  // The lines of a grid within [fromSeconds, toSeconds), in seconds, counted from the start of each bar.
  // At most `limit` of them.
  std::vector<double> GridLines(GridDivision grid, double fromSeconds, double toSeconds,
                                size_t limit = 1000000) const;
  // The grid line nearest to the quarter (the next bar's start counts as a line of the bar before), and the
  // same in seconds.
  double SnapQuarter(double quarter, GridDivision grid) const;
  double SnapSeconds(double seconds, GridDivision grid) const;

  // What the map is made of: knots (the first at 0,0; at least two), meter changes (the first at 0), and the
  // pickup bar's length in quarters (0: none).
  const std::vector<TempoKnot>& Knots() const { return knots_; }
  const std::vector<MeterChange>& Meters() const { return meters_; }
  double PickupQuarters() const { return pickupQuarters_; }
  // The meter of the first whole bar.
  Meter FirstMeter() const { return meters_.front().meter; }
  // Whether the first bar is a file's pickup: no pickup bar of the map's own, but a first bar cut short by a
  // longer meter that follows it (a MIDI file has no other way to write a pickup).
  bool FirstBarIsFilePickup() const;
  // The number a score writes for a bar of the map: a file's pickup is bar 0 and the bars after it count
  // from 1, as a found pickup's do; every other bar keeps its number.
  int64_t WrittenBarNumber(const BarSpan& bar) const;
  // The tempo of each stretch between knots, from its first quarter on (the last one holds on after the last
  // knot): what a MIDI file's tempo events say. Stretches of one tempo are joined.
  std::vector<TempoChange> TempoChanges() const;

  bool operator==(const TempoMap&) const = default;

private:
  // Bars of one length after one another: [start, end) holds bars of `barQuarters` from `start`, the last
  // one cut at `end`; the first is numbered `firstNumber`.
  struct BarRun {
    double start, end, barQuarters;
    int64_t firstNumber;
    Meter meter;
    bool operator==(const BarRun&) const = default;
  };

  void MakeRuns();
  size_t KnotBeforeQuarter(double quarter) const;
  // The same from a knot at or before it: a search that walks on from `from` (the windows of WithinMusic
  // move forward through the knots) and falls back to the whole search when the quarter lies before it.
  size_t KnotBeforeQuarterFrom(double quarter, size_t from) const;
  // SecondsAt within (or beyond) the stretch from knot i.
  double SecondsInStretch(size_t i, double quarter) const;
  size_t KnotBeforeSeconds(double seconds) const;
  size_t RunOf(double quarter) const;

  std::vector<TempoKnot> knots_;
  std::vector<MeterChange> meters_;
  double pickupQuarters_ = 0.0;
  std::vector<BarRun> runs_;
};
