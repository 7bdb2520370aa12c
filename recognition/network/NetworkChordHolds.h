// A chord's note that the network let go while its sound rang on.
//
// Struck with other keys, a piano's upper notes often lose their note output long before their
// end: the network holds the chord's loudest notes and lets the others fall under the frame threshold within
// a few tenths of a second, though the keys are held down and sound on. A chord is mostly let go as a whole,
// so a note ended by the output alone while a note struck with it goes on is held on with it, for as long as
// the level at its own pitch keeps up: its end comes where that level falls as a release falls (the sound
// end rule's fall, going deep), sinks far under the note's attack, or where the first of the notes struck
// with it that outlast it ends (a voice held longer than the chord, a bass or a pedal, does not carry it),
// whichever comes first. A note of its own key or of a key beside it struck meanwhile ends the hold (their
// sound lies in the key's window), and the line rule later ends it where its line moves on.
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"
#include "recognition/network/NetworkSoundEnds.h"

struct TNetworkChordHoldSettings {
  // Struck with it: a note of another key starting within this many frames of the note.
  int together = 2;
  // Such a note goes on more than this many frames past the frames the output held the note.
  int margin = 3;
  // The hold ends where the level at the key lies this many decibels under the loudest of the note's first
  // `attack` frames...
  double floor = 25.0;
  int attack = 8;
  // ... or where a note a key or two beside it starts (from this many frames before the output let go).
  int besideBefore = 2;
};

// The notes whose sound-read end was the output's hold (byHold[i]; held[i] the frames the output held
// notes[i]) held on while a note struck with them sounds and their own sound keeps up, as above; the fall is
// read with `ends` (its fall, reach, deep, deepWithin and endsBefore). Only the notes' frames change, and
// only ever grow.
std::vector<TNetworkNote> HoldChordNotesWhileTheySound(std::vector<TNetworkNote> notes, const std::vector<int>& held,
                                                       const std::vector<bool>& byHold, long long samples,
                                                       const TNetworkSampleReader& read,
                                                       const TNetworkChordHoldSettings& settings = {},
                                                       const TNetworkSoundEndSettings& ends = {});
