// Notes that end where their sound falls, read from the recording itself.
//
// The network's note output lingers after a note stops: through a wind's or an organ's release, a string's
// ring and a room's reverberation it falls slowly, so notes ended by the output alone lie 100 to 300 ms
// late, and in a chord its dips end held notes early. The recording tells the end better: when a note is
// released, the level at its own pitch falls by several decibels within a few tens of milliseconds, while a
// held note keeps its level and a struck one decays far more slowly. So the refined notes end a few frames
// before the first frame whose level at the note's pitch lies a set number of decibels under the loudest
// of the few frames before it (the fall is read some frames after the release began: the window spreads
// it, and a release takes time to fall that far); a note whose sound never falls so keeps the frames its
// key's output held.
// A release takes the sound away, so its fall goes on deeper within a few frames, where a struck note's
// quick first decay settles and a dip where partials beat climbs back: a fall that stays shallow is passed
// over when a later fall before the output let go goes deep, and stands when none does.
// A release silences the whole tone, its partials with its fundamental. Where the level at the key's pitch
// falls while the tone's second and third partials sound on, another sound at that pitch has stopped or
// beats against it (a unison's other instrument, the harmonic of a lower note of the chord, a detuned
// pair of samples): the note is still held, and that fall is passed over. A release takes the partials down
// together, in the same frames as the fundamental; one partial sinking a little at its own pace while the
// key's level dips (a struck string's partials decay at their own rates, two samples beat) is no release.
// A note whose sound never falls keeps what the output held, less a frame or two where its tone fades: the
// output follows a fading tone for that long after its key was let go.
// An instrument sounds alike from note to note of one key in a piece: two samples of the key beat, a room
// wavers, a strike's first decay settles, each at the same time after the strike. So a fall that other notes
// of the same key made at the same time after their own onsets, with the same levels, and climbed back from
// while the output held them, is that key's sound and not a release: it is passed over.
#pragma once

#include <vector>

#include "recognition/network/NetworkNotes.h"
#include "recognition/network/RunNetwork.h"

struct TNetworkSoundEndSettings {
  int window = 2048;    // samples of the Hann window centred on each frame's sample
  double fall = 4.0;    // decibels under the loudest of the frames before
  int reach = 6;        // frames before that the fall is measured from
  double spread = 35;   // cents either side of the key where the level is also read (its largest counts)
  double deep = 8.0;    // decibels under the loudest of the frames before that a release's fall reaches...
  int deepWithin = 8;   // ... within this many frames from its first
  // The note ends this many frames before the fall's first frame: the level is read through a window of
  // some eight frames and a release falls at its own pace, so a fall reaches its decibels a frame or two
  // after the note was let go.
  int endsBefore = 3;
  // A fall ends the note only when the tone's second or third partial falls with it, by this many decibels
  // within `deepWithin` frames (under the loudest of the `reach` frames before)...
  double partialFall = 5.0;
  // ... when both are heard: at most this many decibels under the key's own level before the fall, and under
  // the Nyquist frequency. Otherwise (a sine, a sine's octave beside it) the fall stands as it is.
  double partialHeard = 30.0;
  // A partial's fall goes with the key's when both partials fall `partialBoth` decibels, one falls
  // `partialAlone`, or the frame-to-frame changes of one follow the key's over the fall (their correlation at
  // least `partialTogether`, over the 3 frames before it and 6 from it; a level moving by under
  // `partialSteady` decibels a frame on average follows nothing). Otherwise the fall is passed over.
  double partialBoth = 4.0;
  double partialAlone = 10.0;
  double partialTogether = 0.2;
  double partialSteady = 0.25;
  bool partials = true;  // false: every fall counts, whatever its partials do
  // A note whose sound never falls but fades, its level at the last frame the output held it at least
  // `holdFaded` decibels under its loudest, ends `holdEndsBefore` frames before that: the output follows a
  // fading tone for a frame or two after the key was let go. A note of the same key that starts where the
  // output let go keeps the two notes touching.
  int holdEndsBefore = 2;
  double holdFaded = 3.0;
  // A fall is the key's own sound when at least `sameKeyNotes` other notes of the key (0: none is asked)
  // had levels, counted from their onsets and each against its loudest of its first `sameKeyAttack` frames,
  // within `sameKeyMatch` decibels of this note's at every frame from `sameKeyBefore` frames before the fall
  // to `deepWithin` frames from it, and climbed back over the `sameKeyAfter` frames after those to within
  // `sameKeyClimb` decibels of their loudest of the `reach` frames before the fall, the output holding them.
  int sameKeyNotes = 2;
  int sameKeyAttack = 6;
  double sameKeyMatch = 4.5;
  int sameKeyBefore = 3;
  int sameKeyAfter = 8;
  double sameKeyClimb = 1.0;
};

// The level in decibels (of full scale, amplitude 1) of the sound at the key's pitch over frames
// [first, first + count) of a signal of `samples` samples, each frame centred on sample 256 x frame.
std::vector<float> NetworkKeyLevels(int key, int first, int count, long long samples, const TNetworkSampleReader& read,
                                    const TNetworkSoundEndSettings& settings = {});

// The levels of many spans of frames, each at its own key, read as NetworkKeyLevels reads them but through
// one reader, which makes each key's windowed sines once: levels[i] holds those of spans[i].
struct TNetworkLevelSpan {
  int key = 0, first = 0, count = 0;
};
std::vector<std::vector<float>> NetworkKeyLevelsOfSpans(const std::vector<TNetworkLevelSpan>& spans, long long samples,
                                                        const TNetworkSampleReader& read,
                                                        const TNetworkSoundEndSettings& settings = {});

// The notes with their ends where their sound falls: notes[i] lasts from `shortest` frames (held[i] when
// fewer) up to held[i], the frames its key's output held it (a note without an entry in held keeps its
// frames). The notes' order and everything but their frames stay. With `byHold`, byHold[i] tells whether
// notes[i] ended where its output let go (no fall of its sound ended it).
std::vector<TNetworkNote> EndNotesWhereTheSoundFalls(std::vector<TNetworkNote> notes, const std::vector<int>& held,
                                                     long long samples, const TNetworkSampleReader& read, int shortest,
                                                     const TNetworkSoundEndSettings& settings = {},
                                                     std::vector<bool>* byHold = nullptr);
