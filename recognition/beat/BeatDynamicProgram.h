// Beats by dynamic programming: the chain of frames that collects the most onset strength while each step
// stays near the period of the tempo path there (a step's cost grows with the square of its log ratio to
// the period), found by one pass forward and a trace back. Where the last few steps together move the chain's
// phase by more than a little (a slip onto the off-beats spread over several steps, each near the period),
// the move costs as one: each step's cost alone falls as a slip spreads.
#pragma once

#include <vector>

#include "recognition/beat/OnsetEnvelope.h"
#include "recognition/beat/TempoPath.h"

// The beats' frames, increasing (fractional: each moved to the peak of the strength around it).
std::vector<double> TrackBeatFrames(const OnsetEnvelope& envelope, const TempoPath& tempo, double tightness = 100.0);
