// Notes of a chord that the network heard struck but held too briefly to make a note.
//
// Where several keys are struck at once, the network's note output often holds one or two of them and lets
// the others fall back under the frame threshold within a few frames, though their onset output peaked as
// clearly as their neighbours' (a piano's held chord C sharp 5, E5, A5 came out as its C sharp 5 alone): the
// note making drops such a peak as too short. Struck with a note that was made, on a key no note of its own
// holds, and not a harmonic of a note struck with it (whose onset the lower note's attack lends its
// partials), the strike is a member of the chord: it is given back, held as long as the chord's longest note
// struck with it was held, for the sound to end it where its own sound falls (NetworkSoundEnds.h).
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"

struct TNetworkChordNoteSettings {
  // The onset peak at least this, and its key's note output over the peak and the shortest length after it
  // reaching this at least once.
  double onset = 0.7;
  double output = 0.35;
  // Struck with a note of another key: that note starts within this many frames of the peak.
  int together = 2;
  // No note of the peak's key starts within this many frames after the peak or sounds at it.
  int ownFrames = 8;
  // No note 12, 19 or 24 keys under the peak starts within this many frames of it.
  int harmonicFrames = 3;
};

// The notes with the chord members that made no note given back: each onset peak of `unmade` (as
// TNetworkNoteMaker::Finish gives them) that the settings take becomes a note from the peak to the end of
// the held frames of the longest-held note struck with it (at least `shortest` frames; never into a later
// note of its own key), at its loudest note output. notes, held and joints as RefineNetworkNotes gives them
// (held[i] the frames the output held notes[i]); the new notes are appended, each with its frames as held
// and no joints.
void AddChordNotesCutShort(std::vector<TNetworkNote>& notes, std::vector<int>& held,
                           std::vector<std::vector<TNetworkJoint>>& joints,
                           const std::vector<TNetworkOnsetPeak>& unmade, int shortest,
                           const TNetworkChordNoteSettings& settings = {});
