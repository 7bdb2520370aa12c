// The network's notes made better than the package's own note making makes them, from the same outputs.
//
// The package's notes hold most played notes, but also notes nobody played: the network's note output
// answers a played note's harmonics too (an octave, a twelfth, two octaves above it), a quiet remnant of
// a chord grows a note of its own when no onset started it, and a note's output fades slowly after a
// plucked or struck note has faded from hearing; and a held note whose output wavers is split where an onset
// of middling strength lies within it. The refined notes start from the package's notes and
//  - join a note to the one before of its key that it touches, or that only the notes beside it kept
//    apart (they spend their neighbours' frames), when its onset is not strong and the note output does
//    not dip between them;
//  - drop a note that starts with a louder note one, two or three harmonics below it (an octave, a
//    twelfth, two octaves, two octaves and a third, two octaves and a fifth) when it follows that note: its
//    onset no stronger, its output a steady share of that note's, and no longer sounding than it. A real
//    octave has an onset of its own, a loudness of its own, or goes on when the lower note stops; or, where
//    the caller can hear the recording, a sound the lower note's tone cannot make alone (NetworkOddTones.h);
//  - drop a note that no onset started (grown from its loudest frame) unless it is loud, and in the lowest
//    keys one as short as a struck note's attack spread back by the network's long windows there, which
//    leads into a note of its key that an onset started: that note starts at its onset, not before it;
//  - drop a note far quieter than the loudest note sounding with it;
//  - end a note where its note output has fallen well below the level it held just before, not where it
//    last crossed the frame threshold (a hysteresis: it must stay low, so a dip of a frame or two does not
//    end it; a steady tone holds its level, so it keeps its note to its end however its output wavers).
#pragma once

#include <functional>
#include <vector>

#include "recognition/network/NetworkNotes.h"

// What the refinement knows of a note beyond its frames, key and amplitude.
struct TNetworkNoteEvidence {
  double onset = 0;           // the onset peak that started it (0 for a note grown from its loudest frame)
  std::vector<float> values;  // the note output of its frames
};

struct TNetworkRefineSettings {
  // A note whose amplitude is below this share of a note a harmonic below that starts within
  // harmonicFrames of it, and whose onset is below harmonicOnset times that note's, is that note's
  // harmonic.
  double harmonicShare = 0.8;
  double harmonicOnset = 1.0;
  int harmonicFrames = 3;
  // ... unless it sounds this many frames beyond that note's end, or the share its output takes of that
  // note's varies over their common frames by more than this (the spread of its natural logarithm).
  int harmonicOutlast = 8;
  double harmonicSpread = 0.35;
  // ... and, of those that pass these, unless its evidence weighed together (its onset, its level and the
  // steadiness of its share, its length, how long it outlasts the note below, the interval) makes it more
  // likely a note played with the lower one than its overtone.
  bool harmonicWeighed = true;
  // A note grown from its loudest frame is kept when its amplitude reaches this.
  double grownAmplitude = 0.55;
  // A note quieter than this share of the loudest note sounding with it is dropped.
  double quietShare = 0.2;
  // A note ends after the last frame at or above this share of the largest note output of the endReach
  // frames before it, once the output has stayed below it for endFrames frames.
  double endShare = 0.8;
  int endFrames = 2;
  int endReach = 16;
  // A note of a key that begins where the one before ends, with an onset below mergeOnset, while the note
  // output at the joint stays at or above mergeLevel of the lower of the two peaks, is that note going on.
  double mergeOnset = 0.65;
  double mergeLevel = 0.6;
  // The same across a gap of up to this many frames, when the key's output through the gap holds as well.
  int mergeGap = 12;
};

// The note output of a key at a frame, or a negative value where it is not known (only gaps between notes
// of a key are asked for).
using TNetworkKeyOutput = std::function<float(int key, int frame)>;

// The refined notes, in the order given (fewer of them; some shorter). evidence[i] belongs to notes[i].
// held, when given, receives for each refined note the frames its key's output held it before the end
// rule shortened it (at least its frames): where the sound itself can tell its end (NetworkSoundEnds.h).
// joints, when given, receives for each refined note the notes joined into it, in time order: where the
// sound can tell a strike the outputs took for the note going on (NetworkRestrikes.h). octaveHeard, when given,
// keeps an octave the harmonic rule would drop where it says the octave is heard as a note of its own.
std::vector<TNetworkNote> RefineNetworkNotes(const std::vector<TNetworkNote>& notes,
                                             const std::vector<TNetworkNoteEvidence>& evidence,
                                             const TNetworkNoteSettings& settings,
                                             const TNetworkRefineSettings& refine = {},
                                             const TNetworkKeyOutput& output = {},
                                             std::vector<int>* held = nullptr,
                                             std::vector<std::vector<TNetworkJoint>>* joints = nullptr,
                                             const TNetworkOctaveHeard& octaveHeard = {});
