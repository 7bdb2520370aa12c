// Notes that start before their sound comes in.
//
// The network's onset output sometimes fires a few frames before a note's sound arrives at its key (low notes
// of an ensemble, most of all): the level at the key barely rises at the note's start and then leaps a few
// frames later, where the note was played. Such a note starts at that leap. The leap must stand far above
// whatever rise the start shows, since a note struck again soon after, or another note's partial reaching the
// key, leaps as well, while the start of a note struck there rises nearly as steeply, and stays. Notes only
// move on: moving back finds the notes struck before.
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"
#include "recognition/network/NetworkSoundEnds.h"
#include "recognition/network/RunNetwork.h"

struct TNetworkLateStartSettings {
  int reach = 13;       // frames after its start a note may move on (0.15 s)
  double least = 9.0;   // a leap rises at least this many decibels...
  double over = 20.0;   // ... and this many more than the rise at the note's start
  int keep = 3;         // frames the note keeps after its new start, at least
};

// The rise of the level at frame `at` of `levels`: the loudest of it and the 2 frames after over the quietest
// of the 4 before (both within the levels given; -infinity where they are not).
double RiseAt(const std::vector<float>& levels, int at);

// The notes with their starts moved on to where their sound leaps in (their ends stay), keeping at least
// `keep` frames. The notes' order, keys and amplitudes stay.
std::vector<TNetworkNote> StartNotesWhereTheirSoundLeapsIn(std::vector<TNetworkNote> notes, long long samples,
                                                           const TNetworkSampleReader& read,
                                                           const TNetworkLateStartSettings& late = {},
                                                           const TNetworkSoundEndSettings& sound = {});
