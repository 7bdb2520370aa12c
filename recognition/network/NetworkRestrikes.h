// Notes struck again after their sound ended, told apart by the recording.
//
// The refined making joins a note to the one before of its key when its onset is middling and the note
// output holds between them (RefineNetworkNotes): most such onsets lie within one held note (a bow, a
// vibrato, a neighbour's attack). But the output also holds through a release and a room's tail into the
// next strike of the key, and the note written then ends where the first sound falls
// (EndNotesWhereTheSoundFalls), so that the strike after it is lost. The sound tells such a strike: the note's
// sound has fallen before the joint, and at the joint the level at the key's pitch rises sharply again.
// There the joined note is given back as a note of its own.
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"
#include "recognition/network/NetworkSoundEnds.h"
#include "recognition/network/RunNetwork.h"

struct TNetworkRestrikeSettings {
  // A joined note is struck again when the loudest level of its first `after` + 1 frames lies `rise`
  // decibels above the quietest of the `before` frames before it and its first.
  double rise = 8.0;
  int before = 3;
  int after = 2;
  // ... unless a note an octave, a twelfth, two octaves, or two octaves and a third or a fifth below it starts
  // within this many frames of the joint: that rise is the lower note's partial.
  int partialFrames = 2;
};

// The notes with the joined notes struck again given back: a joined note that begins after its note's
// sound has first fallen (by the rule of EndNotesWhereTheSoundFalls with every fall taken as deep, from
// `shortest` frames on) and at least
// `shortest` frames before the end of its note's held frames, and is struck again, becomes a note of its
// own right after the note it was taken from, up to that note's held end, with its own amplitude; the note
// before holds up to it, and a note given back is itself searched for the joints after it. held[i] and
// joints[i] belong to notes[i] (RefineNetworkNotes's); both are given back for the notes returned.
std::vector<TNetworkNote> SplitNotesStruckAgain(const std::vector<TNetworkNote>& notes, std::vector<int>& held,
                                                const std::vector<std::vector<TNetworkJoint>>& joints,
                                                long long samples, const TNetworkSampleReader& read, int shortest,
                                                const TNetworkRestrikeSettings& restrike = {},
                                                const TNetworkSoundEndSettings& sound = {});
