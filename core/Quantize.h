// Quantising notes: moving their starts (and, when asked, their ends) towards the lines of a grid of the
// music's tempo map. Times are seconds, as the tempo map's; the grid's lines are those the map draws
// (counted from the start of each bar, the next bar's start counting as a line of the bar before).
#pragma once

#include <vector>

#include "core/TempoMap.h"

struct QuantizeSettings {
  GridDivision grid;
  // How far a time moves towards its line: 100 snaps onto it, 50 moves half way, 0 leaves it. Taken
  // within 0 to 100 (a value that is not a finite number is 100).
  double strengthPercent = 100.0;
  // Where the second line of each pair of grid steps lies within the pair: 50 is straight, 66.7 the
  // triplet feel, 75 a dotted one. Taken within 50 to 75 (not a finite number: 50). Pairs are counted from
  // the start of each bar; a pickup bar counts them as the whole bar it ends would.
  double swingPercent = 50.0;
  // Ends too: false moves each note whole (its length stays); true moves its end towards its own line.
  bool ends = false;
};

struct NoteTimes {
  double start;
  double end;
  bool operator==(const NoteTimes&) const = default;
};

// The grid line (swing applied) nearest to a time, in seconds; the time itself when the grid is invalid.
double QuantizeLine(const TempoMap& map, double seconds, GridDivision grid, double swingPercent = 50.0);

// One note quantised. A time within a nanosecond of its line is on it and stays exactly as it is, so that
// notes already on the grid come back unchanged to the bit. An end never lies before its start: when ends
// are quantised a note keeps at least one grid step (at its new start), or its own length when that is
// shorter.
NoteTimes QuantizeNote(const TempoMap& map, NoteTimes note, const QuantizeSettings& settings);

// Every note quantised, in the order given.
std::vector<NoteTimes> QuantizeNotes(const TempoMap& map, const std::vector<NoteTimes>& notes,
                                     const QuantizeSettings& settings);
