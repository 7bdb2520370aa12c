// How a map found in a recording divides its beats, read from the notes: a tracker that hears three notes to
// a beat may still call the meter simple (a swung beat), and one that hears a compound meter may lay its beats
// where the notes halve them. A musician writes the beat as the notes divide it: a simple meter whose beats
// the notes fill in thirds as compound time (4/4 as 12/8, 2/4 as 6/8, 3/4 as 9/8), a compound meter whose
// beats the notes halve as simple time (12/8 as 4/4), the beats and bars staying where they were found.
#pragma once

#include <vector>

#include "core/TempoMap.h"

namespace notation {

// The meter whose beats the notes (their onsets in quarters of the map) divide as they do: the map's own
// where it holds one meter and the notes agree with it or say too little, else the other division of the
// same beats.
Meter MeterOfBeatDivision(const TempoMap& map, const std::vector<double>& onsetQuarters);

// The map with its meter written as `meter`, every beat at the second it lies at: its quarters scaled by
// the ratio of the beats' lengths, but a lead of one division of a beat before the first whole beat (a
// pickup eighth) written as one division of the new beat. The map itself where the meter is its own, it holds more than one meter,
// or the beats of `meter` are not as many a bar.
TempoMap WithWrittenMeter(const TempoMap& map, Meter meter);

}  // namespace notation
