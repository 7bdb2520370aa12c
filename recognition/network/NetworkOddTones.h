// Octaves of tones that have no even partials, told apart by the recording.
//
// A tone of odd partials only (a square wave, a stopped pipe, a clarinet-like reed) puts nothing at its
// octave. Played an octave apart, two such tones sound as one tone with every partial but its 4th, 8th and
// so on, and the network reads the upper note as the lower one's 2nd partial: its note output there stays
// low (an octave of two square waves gives 0.1 where the lower note holds 0.8), though its onset output
// peaks, or it follows the lower note's as an overtone's does and the refined making's harmonic rule
// (RefineNetworkNotes) drops it. The recording tells it: the lower note's odd partials sound, as do its 2nd
// and 6th (the upper note's 1st and 3rd), while its 4th (the upper's 2nd) is silent. One held tone with a 2nd
// partial has its 4th not far under it (17 to 20 dB under the 2nd in the SoundFonts' organs and pianos, never
// lost), and an odd-partial tone alone has no 2nd.
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"
#include "recognition/network/RunNetwork.h"

struct TNetworkOddToneSettings {
  // The lower note's 4th partial lies at least this many decibels under its 2nd...
  double fourthUnderSecond = 25.0;
  // ... and this many under its 6th,
  double fourthUnderSixth = 12.5;
  // while its 2nd partial (the upper note) sounds at most this many under its fundamental,
  double secondHeard = 20.0;
  // and its 3rd, 5th and 7th at most this many (a tone of odd partials, not a lone sine or a thin one).
  double oddHeard = 25.0;
  // The lower note holds: its fundamental's level moves by at most this many decibels over the frames read. A
  // struck or plucked tone's partials each decay at their own pace, and its 4th may sink under its 2nd and
  // 6th within a tenth of a second (a guitar's A4, plucked short).
  double heldWithin = 6.0;
  // The levels are the medians over up to `frames` frames from `skip` frames after the later start (past
  // the attacks), and at least 2.
  int skip = 3;
  int frames = 8;
  // An onset peak that made no note is an octave's strike when the lower note sounds on for at least the
  // shortest length after it, and started no later than this many frames after it.
  int startsAfter = 3;
};

// Whether `upper`, an octave above `lower` and sounding with it, is a note of its own by the partials of the
// recording of `samples` samples (each frame centred on sample 256 x frame); false at any other interval
// and where the lower note's 7th partial lies above 10 kHz (not read).
bool IsOctaveOfOddTones(const TNetworkNote& upper, const TNetworkNote& lower, long long samples,
                        const TNetworkSampleReader& read, const TNetworkOddToneSettings& settings = {});

// The notes with the octaves of odd-partial tones that made no note given back: an onset peak (`unmade`, as
// TNetworkNoteMaker::Finish gives them) an octave above a note sounding on for at least `shortest` frames
// after it, where no note of its own key sounds or starts within `shortest` frames of it, that
// IsOctaveOfOddTones hears, becomes a note from the peak to the end of the lower note's held frames, at the
// lower note's amplitude (the output the network gave it is the lower note's partial's). notes, held and
// joints as RefineNetworkNotes gives them (held[i] the frames the output held notes[i]); the new notes are
// appended, each with its frames as held and no joints.
void AddOctavesOfOddTones(std::vector<TNetworkNote>& notes, std::vector<int>& held,
                          std::vector<std::vector<TNetworkJoint>>& joints, const std::vector<TNetworkOnsetPeak>& unmade,
                          long long samples, const TNetworkSampleReader& read, int shortest,
                          const TNetworkOddToneSettings& settings = {});
