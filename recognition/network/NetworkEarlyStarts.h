// Notes that start where their sound had already come in.
//
// The network's onset output answers a note whose sound comes in slowly (a bowed string, a blown pipe or
// reed) late: its peak lies where the sound has nearly reached its full level, 20 to 60 ms after the note
// began, while a struck or plucked note's lies at the strike. The level at the note's pitch tells it: where it
// already lies within a few decibels of the loudest level of the note's first frames in the frames before its
// start, the note was sounding there, and it starts at the earliest such frame. A swell that the network
// heard while it was still well under its full level shows instead as a steady climb of the level through the
// frames before the start: the note starts a little after the climb's foot. Only a few frames back are read:
// further back a note played before on the key still rings (its level runs on into this one), and the window
// the levels are read through spreads a sudden strike over only a few frames.
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"
#include "recognition/network/NetworkSoundEnds.h"
#include "recognition/network/RunNetwork.h"

struct TNetworkEarlyStartSettings {
  double within = 8.0;  // decibels under the loudest of the note's first `first` frames
  int first = 9;        // frames from the note's start whose loudest level the frames before are held against
  int reach = 3;        // frames before its start a note may move back...
  double below = 8.0;   // ... when the level of one of the `before` frames before where it moves to lies this
  int before = 4;       // many decibels under that loudest level: the sound came in there, no other was there
  // A sound still climbing in (an organ's swell, a slow bow): where the level climbed at least `climb`
  // decibels a frame through the frames before the start, from no deeper than `depth` under the loudest of
  // the first frames, the note starts `spread` frames after the foot of that climb (the window spreads even
  // a sudden onset over that many frames of climb before it), at most `climbReach` frames back.
  double climb = 1.5;
  double depth = 40.0;
  int spread = 3;
  int climbReach = 4;
};

// The notes with their starts moved back to where their sound was already near its full level or to where
// its climb began, the earlier of the two (their ends stay): at most `reach` or `climbReach` frames, never
// before frame 0 or into the note before of their key. The notes' order, keys and amplitudes stay.
std::vector<TNetworkNote> StartNotesWhereTheirSoundCameIn(std::vector<TNetworkNote> notes, long long samples,
                                                         const TNetworkSampleReader& read,
                                                         const TNetworkEarlyStartSettings& early = {},
                                                         const TNetworkSoundEndSettings& sound = {});
