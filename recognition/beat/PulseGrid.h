// A fine grid laid over the tracked pulse (kPulseSteps points a pulse, so that its halves, thirds and
// quarters and the halves and thirds of those all lie on it), and what happens at each point: the notes
// found there (any start, a bass note, a long note) and the audio's strong onsets.
// The meter's hypotheses read these events by their place in a bar.
#pragma once

#include <cstddef>
#include <bitset>
#include <cstdint>
#include <limits>
#include <vector>

#include "recognition/beat/BeatNotes.h"
#include "recognition/beat/OnsetEnvelope.h"

// Points of the grid a pulse: 12 holds halves, thirds, quarters and sixths.
inline constexpr int kPulseSteps = 12;

// The kinds of event at a grid point, each counted on its own.
enum GridEvent : uint8_t { kAnyStart, kBassStart, kLongStart, kAudioOnset, kLowOnset, kGridEvents };

struct PulseGrid {
  std::vector<double> frames;  // the points, in frames of the envelope, increasing
  // Whether each event happens at each point (kGridEvents a point).
  std::vector<uint8_t> events;
  double pulseSeconds = 0;  // the pulse's median period
  size_t firstNote = 0;     // the point nearest the first note's start
  size_t lastNote = 0;      // and the last one's
  double firstNoteFrame = std::numeric_limits<double>::infinity();  // the first note's start in frames (none: infinite)
  // Where the first note comes before the first point (a tune's lead-in before the tracked pulse starts):
  // how many steps before it, on the first pulse carried back; 0 where it lies on the grid.
  size_t leadSteps = 0;
  // The keys that start at each point (a start lies at its nearest point).
  std::vector<std::bitset<128>> keys;
  // Of the notes that start at each point: the length in seconds of the bass note (0 for none, see
  // StrokeBasses), the longest length and the loudest strength.
  std::vector<float> bassLength, longest, loudest;

  bool At(size_t point, GridEvent event) const { return events[point * kGridEvents + event] != 0; }
};

// How much of what starts at each point between the first and last notes starts again `steps` later (the
// keys in common over the keys of either, a step either way allowed): music repeats its patterns bar by bar.
double Repetition(const PulseGrid& grid, size_t steps);

// How many of the starts whose point `steps` later still lies among the notes have a start there too (a step
// either way allowed), whatever its keys: a tune's rhythm comes again bar by bar even where its pitches do not.
double RhythmRepetition(const PulseGrid& grid, size_t steps);

// The grid over the pulse (frames of the envelope, increasing, at least two), carried on at the first and
// last periods to cover the notes and the envelope, with the notes' and the audio's events on it.
PulseGrid MakePulseGrid(const OnsetEnvelope& envelope, const std::vector<double>& pulseFrames,
                        const std::vector<BeatNote>& notes);
