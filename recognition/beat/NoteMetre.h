// The written beat and the meter from the found notes, as a musician groups them: the tracked pulse, its
// division (in two or in three) and its grouping into bars (where the bass sounds, the harmony changes and
// long notes start) make levels; the beat is the level a score writes (most music lies between 60 and 180
// beats a minute there), the meter its division and grouping (2/4, 3/4, 4/4, 6/8, 9/8, 12/8), the first
// downbeat the phase of the bars.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "core/TempoMap.h"
#include "recognition/beat/BeatNotes.h"
#include "recognition/beat/OnsetEnvelope.h"

struct NoteMetre {
  std::vector<double> beatFrames;  // the written beats, increasing
  Meter meter;
  size_t firstDownbeat = 0;  // index into beatFrames
  double beatPulses = 1.0;  // the written beat's length in steps of the tracked pulse
  int beatsPerBar = 0;
  bool beatInThree = false;  // the beat divided in three or swung (its off-beat eighth two thirds on)
  // Where the first notes come before the first beat by a division of it or more and the recording's start
  // lies less than a beat before it: the stretch from the start to the first beat in beats, to the nearest
  // division of the beat (an eighth's pickup before a dotted quarter is a third, before a quarter or a swung
  // quarter a half); NaN where there is none.
  double leadBeats = std::numeric_limits<double>::quiet_NaN();
};

// `pulseFrames`: the tracked pulse (frames of the envelope, increasing, at least 8).
NoteMetre ChooseNoteMetre(const OnsetEnvelope& envelope, const std::vector<double>& pulseFrames,
                          const NoteSeries& series, const std::vector<BeatNote>& notes);
