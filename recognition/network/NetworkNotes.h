// Notes from the note network's frames, as basic-pitch makes them from the same outputs.
//
// A note starts at an onset: a frame where the onset output (or, where the note output rises sharply, that
// rise scaled to the onsets' range) is a peak in time above the onset threshold. It lasts while the note
// output of its key stays at or above the frame threshold, allowing up to ten frames below it; once it has
// ended, its frames and those of the keys beside it are spent. Onsets are taken from the last to the first,
// so an earlier note ends where a later one of its key begins. Then, loudest first, every frame still above
// the frame threshold grows a note of its own forwards and backwards (basic-pitch's "melodia trick"). Notes
// of the minimum length or shorter are dropped. A note's amplitude is the mean note output over its frames.
//
// The arithmetic follows the package's (its values are float32, its sums and comparisons double), so that
// on the same frames the notes are the same: the same frames, keys and amplitudes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int kNetworkNoteKeys = 88;  // key k is MIDI note 21 + k

struct TNetworkNoteSettings {
  double onsetThreshold = 0.5;  // an onset peak must exceed this
  double frameThreshold = 0.3;  // a note goes on while its note output is at or above this
  int minNoteFrames = 5;        // notes of this many frames or fewer are dropped
};

// One note: frames [start, start + frames), key 0..87 (MIDI note 21 + key), mean note output.
struct TNetworkNote {
  int start = 0;
  int frames = 0;
  int key = 0;
  double amplitude = 0;

  bool operator==(const TNetworkNote&) const = default;
};

// The notes of `count` frames of note and onset output (row-major, 88 values a frame), in basic-pitch's
// order: the notes of onsets from the last to the first (at one frame the highest key first), then the
// others in the order they were found.
std::vector<TNetworkNote> MakeNetworkNotes(const float* note, const float* onset, int count,
                                           const TNetworkNoteSettings& settings);

// Notes of a signal of any length, made from its frames as they come, in a memory that does not grow with
// the signal. The frames are cut into stretches of `stretchFrames`; each is made with up to `contextFrames`
// of the frames around it, and keeps the notes that start within it. A signal of at most stretchFrames +
// contextFrames frames is one stretch, whose notes are those of MakeNetworkNotes over all its frames. The
// notes do not depend on how the frames are handed over.
class TNetworkNoteMaker {
public:
  // About 47 s and 12 s.
  static constexpr int kStretchFrames = 4096;
  static constexpr int kContextFrames = 1024;

  // sink receives each stretch's notes, by start and then by key, as soon as the stretch is made.
  using TSink = std::function<void(const std::vector<TNetworkNote>& notes)>;

  TNetworkNoteMaker(int totalFrames, const TNetworkNoteSettings& settings, TSink sink,
                    int stretchFrames = kStretchFrames, int contextFrames = kContextFrames);

  // Frames first .. first + count - 1 of the signal, after those handed over before.
  void Push(int first, int count, const float* note, const float* onset);
  // Makes what is left; every frame must have been handed over.
  void Finish();

private:
  void MakeReadyStretches();
  bool IsLastStretch(int stretch) const;

  int total_;
  TNetworkNoteSettings settings_;
  TSink sink_;
  int stretch_;
  int context_;
  int next_ = 0;                     // the next frame to be pushed
  int held_ = 0;                     // the first frame held in the buffers
  int made_ = 0;                     // the stretches made
  bool done_ = false;                // the last stretch is made
  std::vector<float> note_, onset_;  // frames held_ .. next_ - 1
};
