// The key of a piece found from its notes, and each pitch spelled in a key: the note names a musician would
// write (F sharp in D major, G flat in D flat major).
#pragma once

#include <array>
#include <optional>
#include <string>

namespace notation {

// A key signature: sharps (positive) or flats (negative), -7 to 7, and the mode.
struct ScoreKey {
  int fifths = 0;
  bool minor = false;
  bool operator==(const ScoreKey&) const = default;
};

// The key whose Krumhansl-Kessler profile correlates best with the weights of the twelve pitch classes
// (C = 0; each weighted by how long its notes sound). C major when every weight is zero. A tonic of six
// semitones above C is F sharp major or D sharp minor (six sharps); the other tonics take the signature
// of fewer accidentals.
ScoreKey FindKey(const std::array<double, 12>& pitchClassWeights);

// How well the weights fit the key's profile: the correlation FindKey maximises, -1..1.
double KeyFit(const std::array<double, 12>& pitchClassWeights, ScoreKey key);

// The key a MIDI file names, or the key of the notes at concert pitch where the file's signature is the
// written key of a transposing instrument: when the key found from the notes (FindKey) lies one, two or three
// fifths below in the same mode (the sounding key of an instrument in F, B flat or E flat) and fits them
// better by more than 0.3.
ScoreKey ConcertKey(const std::array<double, 12>& pitchClassWeights, ScoreKey named);

// Whether the key found from the weights (FindKey) has another signature than C major's and fits them better
// than C major and A minor by more than 0.3: a C major signature in a MIDI file is often a sequencer's
// default, kept where the notes do not clearly deny it.
bool ClearlyAnotherThanCMajor(const std::array<double, 12>& pitchClassWeights);

// The signature of a major or minor key on a tonic pitch class (C = 0).
ScoreKey KeyOfTonic(int tonicPitchClass, bool minor);

// The key a musician names: a tonic letter (A to G, any case), a sharp ("#") or flat ("b") and "m" for
// minor ("D", "F#m", "Bb", "ebm"), as it is written (C sharp major has seven sharps, D flat major five
// flats). None for another text or a key of more than seven sharps or flats.
std::optional<ScoreKey> KeyNamed(const std::string& name);

// A pitch as written: the letter (C D E F G A B), the alteration in semitones (-1 flat, 1 sharp; -2 and 2
// only where nothing simpler exists) and the octave (4 holds middle C, MIDI 60).
struct SpelledPitch {
  char step;
  int alter;
  int octave;
  bool operator==(const SpelledPitch&) const = default;
};

// The MIDI key spelled in the key: the name nearest to the key's centre on the line of fifths, so that a
// key's own scale takes its signature's accidentals, and chromatic notes lean to flats in major and to
// sharps in minor (the raised sixth and seventh). Double accidentals are never chosen.
SpelledPitch SpellPitch(int midiKey, ScoreKey key);

}  // namespace notation
