// Durations as a score writes them: a stretch of a bar split into note values (plain, dotted, or eighth,
// sixteenth and thirty-second triplets) tied to each other, broken where the beats ask for it so that the
// beats of the bar stay visible.
#pragma once

#include <vector>

namespace notation {

// Every duration of a score counts these parts of a quarter note: a sixty-fourth is 3, a triplet
// thirty-second 4.
constexpr int kDivisionsPerQuarter = 48;

// A value a score writes: its duration in divisions, its type as MusicXML names it ("quarter"), its dots
// and whether it is a triplet value (three in the time of two).
struct NoteValue {
  int duration;
  const char* type;
  int dots;
  bool triplet;
};

// The rhythm of one bar as its voice lays it out. Positions are counted from the start of a whole bar of
// the meter; a pickup bar, which holds the last beats of a bar, begins at `first` (> 0), a bar cut short by
// the next meter ends at `last`.
struct BarRhythm {
  int barLength;  // a whole bar of the meter
  int beat;       // one beat: a quarter in 4/4, a dotted quarter in 6/8
  bool compound;  // the beat is a dotted value (6/8, 9/8, 12/8)
  int first = 0;
  int last = 0;   // the end of the bar's own stretch (barLength for a whole bar)
  // The quarter-note spans [first + 48 k, first + 48 (k + 1)) written as triplets.
  std::vector<bool> tripletSpans;

  // A quarter span is written as triplets when a boundary inside it lies on no sixty-fourth, and it lies
  // wholly within the bar.
  void FindTripletSpans(const std::vector<int>& boundaries);
  // The span that holds the position, -1 outside.
  int SpanAt(int position) const;
  bool InTriplet(int position) const;
};

// One piece of [from, to): its start and value.
struct ValuePiece {
  int start;
  NoteValue value;
};

// [from, to) (positions as in BarRhythm) as values that follow one another: a value starts only where
// readers expect it (a half note of 4/4 on the first or third beat, an eighth on an eighth), a stretch
// that begins off the beat ends at the next beat first, and triplet spans hold only triplet values. A
// stretch that fits no value (a length that no value makes, only from a bar of odd length) ends in a
// piece of its own length with the nearest shorter type.
std::vector<ValuePiece> SplitIntoValues(int from, int to, const BarRhythm& rhythm);

}  // namespace notation
