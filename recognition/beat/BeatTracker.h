// The beat tracker: the beats, tempo, meter and first downbeat of a recording, or a plain "no beat found"
// for silence, noise and sounds without a pulse.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "core/TempoMap.h"
#include "recognition/beat/BeatNotes.h"
#include "recognition/beat/OnsetEnvelope.h"

struct BeatTrack {
  bool found = false;
  std::vector<double> beats;  // seconds, increasing; each a beat of the meter (a dotted quarter in 6/8)
  Meter meter;                // 4/4 when nothing better was found
  size_t firstDownbeat = 0;   // index into beats
  double tempo = 0;           // quarter notes a minute of the whole (0 when no beat was found)
  // The part of a beat that the stretch before the first beat holds where the first notes come before it (a
  // pickup of an eighth before a dotted quarter: a third); NaN for the map's nearest whole number of beats.
  double leadBeats = std::numeric_limits<double>::quiet_NaN();

  // The grid of the beats (a steady 120 in 4/4 when none was found).
  TempoMap Map() const;
};

// The samples (any scale) at `sampleRate` (8,000 or more a second).
BeatTrack TrackBeats(const float* samples, size_t count, double sampleRate);
// The same from an envelope already made, and with the notes found in the recording when a recognition
// found them (null: the audio alone). With notes the beat follows where they start beside the flux, the
// written beat and the meter come from their grouping, and notes without enough starts to make a pulse
// (a held chord, a few notes) have no beat. Notes that do not `lead` (those of the methods that hear less
// cleanly than the network) only tell whether there are starts enough for a pulse.
BeatTrack TrackBeats(const OnsetEnvelope& envelope, const std::vector<BeatNote>* notes = nullptr, bool lead = true);
