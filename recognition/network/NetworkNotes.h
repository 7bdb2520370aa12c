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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

inline constexpr int kNetworkNoteKeys = 88;  // key k is MIDI note 21 + k

struct TNetworkNoteSettings {
  double onsetThreshold = 0.5;  // an onset peak must exceed this
  double frameThreshold = 0.3;  // a note goes on while its note output is at or above this
  int minNoteFrames = 5;        // notes of this many frames or fewer are dropped
  // TNetworkNoteMaker's notes refined (NetworkRefinedNotes.h) rather than the package's own; the maker then
  // hears the highest keys, whose output stays low while they sound, at a lower frame threshold.
  bool refined = false;
  // Each note's pitch bend from the contour (NetworkBends.h), for the analysis that writes the notes.
  bool bends = false;
  bool operator==(const TNetworkNoteSettings&) const = default;
};

// One note: frames [start, start + frames), key 0..87 (MIDI note 21 + key), mean note output.
struct TNetworkNote {
  int start = 0;
  int frames = 0;
  int key = 0;
  double amplitude = 0;

  bool operator==(const TNetworkNote&) const = default;
};

// A note that the refined making joined to the one before of its key: its first frame and its own amplitude.
struct TNetworkJoint {
  int start = 0;
  double amplitude = 0;

  bool operator==(const TNetworkJoint&) const = default;
};

// The notes of `count` frames of note and onset output (row-major, 88 values a frame), in basic-pitch's
// order: the notes of onsets from the last to the first (at one frame the highest key first), then the
// others in the order they were found.
std::vector<TNetworkNote> MakeNetworkNotes(const float* note, const float* onset, int count,
                                           const TNetworkNoteSettings& settings);

// An onset peak of the refined making that made no note: its key's note output held the shortest length or
// less above the frame threshold after it (often not a frame).
struct TNetworkOnsetPeak {
  int frame = 0, key = 0;
  double onset = 0;
  // The loudest note output of its key over the peak's frame and the shortest length after it (0 where no
  // frame of the key was kept there).
  double loudest = 0;
  bool operator==(const TNetworkOnsetPeak&) const = default;
};

// Whether a note an octave above another, both sounding, is heard as a note of its own rather than the
// lower note's overtone.
using TNetworkOctaveHeard = std::function<bool(const TNetworkNote& upper, const TNetworkNote& lower)>;

// Notes of a signal of any length, made from its frames as they come: exactly the notes of MakeNetworkNotes
// over all its frames, in the same order, however long the signal and however the frames are handed over.
//
// What the notes depend on is kept as the frames pass, and nothing else: the largest onset and the largest
// rise (the onsets' scale is the whole signal's); the onset and rise of every cell that could become an
// onset peak once scaled (an onset above the onset threshold, or a rise above that threshold's share of
// the largest rise so far: the scale never exceeds the largest onset over the largest rise, and the
// network's outputs are sigmoids, at most 1); and, per key, the note output of the frames at or above the
// frame threshold and of the 11 frames before each (the frames a note can take in while it goes on through
// frames below the threshold). A frame kept nowhere is below the frame threshold and lies in no note. Notes
// are made at the end, key by key over the kept frames, by the same rules and arithmetic as
// MakeNetworkNotes. Memory grows with the cells that sound (on an hour of ensemble music, 9 % of its cells),
// not with all of them: a note held for an hour keeps its own key's frames and nothing else.
class TNetworkNoteMaker {
public:
  // settings: thresholds above 0 and a shortest note of at least 1 frame (std::invalid_argument otherwise).
  TNetworkNoteMaker(int totalFrames, const TNetworkNoteSettings& settings);
  ~TNetworkNoteMaker();
  TNetworkNoteMaker(const TNetworkNoteMaker&) = delete;
  TNetworkNoteMaker& operator=(const TNetworkNoteMaker&) = delete;

  // Frames first .. first + count - 1 of the signal, after those handed over before.
  void Push(int first, int count, const float* note, const float* onset);
  // The notes of the whole signal, in MakeNetworkNotes's order; every frame must have been handed over.
  // held, when given, receives each note's frames before the refined making's end rule (RefineNetworkNotes);
  // joints the notes the refined making joined into each (none for the package's own notes); octaveHeard is
  // handed to the refined making (RefineNetworkNotes); unmade, when given, receives the refined making's onset
  // peaks that made no note (none for the package's own notes), in the order they were met.
  std::vector<TNetworkNote> Finish(std::vector<int>* held = nullptr,
                                   std::vector<std::vector<TNetworkJoint>>* joints = nullptr,
                                   const TNetworkOctaveHeard& octaveHeard = {},
                                   std::vector<TNetworkOnsetPeak>* unmade = nullptr);

  // The cells kept so far (note values and onset candidates).
  size_t KeptCells() const;

private:
  struct TState;
  std::unique_ptr<TState> state_;
};
