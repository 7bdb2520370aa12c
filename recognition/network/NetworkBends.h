// Pitch bends of the network's notes from its contour output (bins of a third of a semitone). The network
// centres key k on bin 3k + 1, the middle of the key's three (steady tones of every octave read 32 cents
// sharp on bin 3k). Each frame where a key's note output stands above a floor gets that key's pitch: the
// contour's strongest bin within two semitones of the key's (nearer bins weighed more, so that a
// neighbouring note does not pull it), placed between bins by the centroid of the five around it.
//
// The notes as written (BendNetworkNotes): a sound that glides or swings between keys gives notes of
// neighbouring keys whose pitches read the same where they meet or overlap; they become one note, on the
// key the sound starts on (or the middle of its course, when it strays beyond the bend range of two
// semitones from there), bent along its pitch. A note whose pitch lies a semitone or more from its key
// over its whole course moves to the key it sounds on, so that no note is written a semitone off and bent
// back. A note's bend is its pitch's deviation from its key over its frames (frames whose pitch lies
// nearer another note sounding then, or none, filled from the frames beside them), smoothed by a median
// of 5 frames and a mean of 3; a note gets none unless its bend reaches an audible depth for an audible
// time away from its first and last frames, where attacks and releases waver.
//
// Everything is a function of the frames of the notes' own spans and the notes themselves: a note's
// bend needs no frame beyond its end.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "recognition/network/NetworkFrames.h"
#include "recognition/network/NetworkNotes.h"

// A note as written: its frames, key and amplitude, and its bend in cents, one point a frame from its first
// frame (empty: none).
struct TNetworkBentNote {
  TNetworkNote note;
  std::vector<int16_t> cents;
};

class TNetworkBendTracker {
public:
  // Frames first .. first + count - 1, after those handed over before (note: 88 values a frame, contour
  // 264).
  void Push(int first, int count, const float* note, const float* contour);
  // The bend of a note of `frames` frames from `start` at network key `key` (0..87), in cents: one point
  // a frame from the note's first frame; empty when it is not audible or no frame holds a pitch.
  std::vector<int16_t> BendOf(int start, int frames, int key) const;
  // The deviation from key `key` in cents of each of the frames [start, start + frames), NaN where a
  // frame holds no pitch near it.
  std::vector<double> Deviations(int start, int frames, int key) const;

  // The deviation from key `key` in cents of one frame's contour, or NaN when it holds no pitch near it.
  static double DeviationOf(const float* contour, int key);
  // Drops the frames before `frame`, which no note still to be bent reaches (a live road keeps a few
  // seconds).
  void Forget(int frame);

private:
  struct TCell {
    int frame;
    float cents;
  };
  std::vector<TCell> keys_[kNetworkKeys];  // per key, in frame order
};

// The notes as written, with their bends (see above), in the order of the notes given; joined notes take
// the place of the first of them.
std::vector<TNetworkBentNote> BendNetworkNotes(const std::vector<TNetworkNote>& notes,
                                               const TNetworkBendTracker& pitches);

// The bend of one note as it was decided, not joined with others (the live road's notes are out before the
// next of their sound is known): its frames whose pitch lies nearer a note of `others` sounding then (any
// key within two semitones) read that note and are filled from the frames beside them.
std::vector<int16_t> BendOfSoleNote(const TNetworkBendTracker& pitches, const TNetworkNote& note,
                                    const std::vector<TNetworkNote>& others);

// The bend of a note from its frames' deviations in cents (NaN: none), or empty when it is not audible.
std::vector<int16_t> SmoothedBend(std::vector<double> deviations);

// The pitch of a sound that began on network key `key` and glides on from it, frame by frame over [from,
// to), in cents from the key: at each frame the reading of the keys within two semitones that lies nearest
// the pitch before (`near` before the first frame), taken only where it moves no faster than a glide does
// from the last reading taken; NaN where none does.
std::vector<double> SoundCourse(const TNetworkBendTracker& pitches, int key, int from, int to, double near);

// The bend of a note carried on along a glide past its own frames (`ownEnd`, before note.start +
// note.frames): its own frames as BendOfSoleNote reads them, then the course of its sound from the last
// pitch of those.
std::vector<int16_t> BendOfGlide(const TNetworkBendTracker& pitches, const TNetworkNote& note, int ownEnd,
                                 const std::vector<TNetworkNote>& others);
// The last pitch of the note of `key` (cents from it) in its frames [start, end), reading back at most 16
// frames; NaN when none has one.
double LastPitch(const TNetworkBendTracker& pitches, int key, int start, int end);

// The bend of a note while it sounds, frame by frame as the frames come (the live road's MIDI output): each
// frame's value is the whole note's (BendOfSoleNote) as far as the frames in tell, once the smoothing has
// the frames it reads after it; only a frame whose pitch lies in a gap reaching past the newest frame
// differs (held at the last pitch, where the whole note's draws a line to the next). The points come once
// the note is heard bending (the whole note's depth and time, away from its attack), all those held till
// then at once.
class TSoundingBend {
public:
  static constexpr int kSettleFrames = 3;    // the median's two and the mean's one after a frame
  static constexpr int kLookBackFrames = 16;  // the frames before the next point read again to fill gaps

  TSoundingBend(int key, int start);
  // The points settled by the frames in (before `known`), or with `end` >= 0 those up to the note's end:
  // appended as (frame, cents).
  void Advance(const TNetworkBendTracker& pitches, const std::vector<TNetworkNote>& others, int known, int end,
               std::vector<std::pair<int, int16_t>>& points);
  // The note goes on past its own frames (ownEnd) along a glide from `near` cents: its frames from there
  // read the sound's course (SoundCourse).
  void Glide(int ownEnd, double near) {
    ownEnd_ = ownEnd;
    near_ = near;
  }
  int Key() const { return key_; }
  int Start() const { return start_; }
  bool Heard() const { return heard_; }

private:
  int key_, start_;
  int ownEnd_ = -1;
  double near_ = 0;
  int next_;  // the first frame without a point
  int audible_ = 0;
  bool heard_ = false;
  std::vector<std::pair<int, int16_t>> held_;
};
