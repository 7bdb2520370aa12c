// The meter as a hierarchy a listener infers from where things happen: a hypothesis puts a beat of some
// length on the pulse's grid, divides it in two (straight or swung) or in three, groups beats by two to six
// into bars, and lays the bars at some phase. Each grid point then has a level (downbeat, beat,
// division, subdivision, none); the hypothesis is as likely as the events (starts, bass notes, long notes,
// changes of harmony, the audio's onsets) are when each level has its own rate, the rates falling from the
// downbeat down (a higher level never has fewer events than a lower one). Priors a musician holds (most
// written beats between 60 and 180 a minute; 4/4 the most common meter) weigh against it.
#pragma once

#include <cstddef>
#include <vector>

#include "recognition/beat/BeatNotes.h"
#include "recognition/beat/OnsetEnvelope.h"
#include "recognition/beat/PulseGrid.h"

enum class BeatDivision { kTwo, kSwung, kThree };

struct MeterHypothesis {
  int beatSteps = kPulseSteps;  // grid steps a beat
  BeatDivision division = BeatDivision::kTwo;
  int beatsPerBar = 4;
  int phase = 0;  // a downbeat lies on every grid point whose index is this modulo the bar's steps
  double score = -1e300;
};

// The most likely hypothesis over the grid's points between its first and last notes: the beat and its
// division from the events at every point, then the bars from what happens at the beats; where the music opens
// with a bass note half a beat from the likeliest beats (a beat in two that keeps step with the pulse), the
// beats and the bar lines from that opening.
MeterHypothesis MostLikelyMeter(const PulseGrid& grid, const OnsetEnvelope& envelope, const std::vector<BeatNote>& notes);

// Whether the music's first notes are the band coming in together: a bass and a voice above it (no pickup
// then; a tune's lead-in note may stand alone).
bool BandStartsTogether(const std::vector<BeatNote>& notes);

// The phase of the bars bar by bar, for windows of the bar's steps from grid point 0: where the pulse under
// the grid slipped by part of a beat the beats follow the music, not the pulse.
std::vector<int> BarPhases(const PulseGrid& grid, const MeterHypothesis& meter);
