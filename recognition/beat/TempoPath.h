// The beat period over time: autocorrelation of the onset strength in windows of several seconds, and the
// path through the windows' periods that best follows them with few and small changes (Viterbi), so that
// a drifting tempo is followed and a jump to double or half the tempo costs too much to be taken.
#pragma once

#include <vector>

#include "recognition/beat/OnsetEnvelope.h"

struct TempoPath {
  // The beat's period in frames at each frame of the envelope (empty when the envelope is too short).
  std::vector<float> period;
  // How clearly the strength repeats at the chosen periods: the mean over the windows of the
  // autocorrelation at the period over that at lag 0 (0 for no repetition, about 1 for clicks).
  double clarity = 0;
};

// The range of beats a minute looked in, and the prior over it: log-normal around `preferred`, `octaves` wide.
struct TempoRange {
  double slowest = 50.0, fastest = 220.0;
  double preferred = 140.0, octaves = 1.0;
};

TempoPath FindTempoPath(const OnsetEnvelope& envelope, const TempoRange& range = {});
