// What the found notes tell the beat tracker: where notes start (far cleaner than a spectral flux where
// the harmony is sustained), where the bass sounds, where long notes start, and where the harmony changes.
// The tracker works without them (the audio alone) and with them when a recognition has found notes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/beat/OnsetEnvelope.h"

// A note found in the recording: its start and end in seconds, its MIDI key and its strength (0..1).
struct BeatNote {
  double start = 0, end = 0;
  int key = 60;
  float strength = 1.0f;
};

// The notes as text, a note a line: start and end in seconds, MIDI key, strength, every value as exactly as
// it was held, so the tracker reads them back as it read them first.
std::string BeatNotesText(const std::vector<BeatNote>& notes);
// The notes of that text; nothing where a line is not four numbers (a key a whole number).
std::optional<std::vector<BeatNote>> BeatNotesFromText(std::string_view text);

// The notes as series over the envelope's frames.
struct NoteSeries {
  std::vector<float> onsets;   // the strength of the notes that start at each frame (spread over a frame each side)
  std::vector<float> bass;     // the same of the notes that are the lowest sounding when they start
  std::vector<float> lengths;  // the notes' starts weighed by their length: a long note marks a strong place
  size_t distinctOnsets = 0;   // starts at least 50 ms apart
};

// The notes that start together (within 50 ms of the first of them): a stroke, by its start and keys.
struct NoteStroke {
  double start = 0;
  std::vector<int> keys;
};

// The bass key of each stroke (strokes in order of start), kNoBass for none: the stroke's lowest key under
// middle C, unless the stroke is a chord under middle C (two keys or more below it) whose lowest key lies a
// fifth or more above the lowest key struck within a second either side. An accompaniment's chords that sound
// apart from its bass (a waltz's after-beats, a jig's chord on the third eighth) are its harmony, not its bass.
inline constexpr int kNoBass = -1;
std::vector<int> StrokeBasses(const std::vector<NoteStroke>& strokes);

NoteSeries MakeNoteSeries(const std::vector<BeatNote>& notes, const OnsetEnvelope& envelope);

// How much the harmony changes at each beat: 1 less the cosine between the pitch classes sounding (weighed
// by time, strength and, for the lowest, twice) from the beat to the next and from the beat before to it.
// Beats in seconds; the first beat, with nothing before it, gets the mean of the others.
std::vector<double> HarmonyChanges(const std::vector<BeatNote>& notes, const std::vector<double>& beatSeconds);
