// The beat tracker over the samples an analysis reads, and whether the settings ask for it.
#pragma once

#include "core/halgdat.h"
#include "recognition/AnalysisSamples.h"
#include "recognition/beat/BeatTracker.h"

// The beats of samples first..last (both included, clipped to the audio), in seconds from `first`.
BeatTrack TrackSampleBeats(IAnalysisSamples& samples, int first, int last);

// Whether a recognition with these settings finds the beat: the setting of its method (the network's own,
// or the one of the other methods).
bool FindsBeats(const halgdat& settings);
