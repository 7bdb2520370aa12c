// The meter and the first downbeat from the beats: bars begin where the bass strikes and the harmony
// changes, so the grouping of beats (2, 3 or 4) and the phase whose beats stand out most from the others
// make the bars; beats divided in three (the strength peaking at the beat's thirds rather than its half)
// make a compound meter, 6/8. When no grouping stands out clearly the meter is 4/4.
#pragma once

#include <cstddef>
#include <vector>

#include "core/TempoMap.h"
#include "recognition/beat/OnsetEnvelope.h"

struct MeterGuess {
  Meter meter;
  size_t firstDownbeat = 0;  // index into the beats
};

MeterGuess FindMeter(const OnsetEnvelope& envelope, const std::vector<double>& beatFrames);
