// Notes decided from the note network's frames as they come, each once and never taken back: the note making
// of a whole signal (TNetworkNoteMaker, refined or the package's) run again and again over the last few
// seconds of frames, every note decided as soon as `decideFrames` frames after its onset are in (or later,
// when only later frames bring it out: its note-on is then late, its start still its own), and ended
// once its key can no longer go on (ten frames below the frame threshold, or the refined end) or the note
// making no longer finds it.
//
// What differs from the notes of the whole signal: the onsets are scaled by the largest onset and rise of
// the context (`contextFrames`), not of the whole signal, and a note is decided from what followed it within
// `decideFrames`. bench/realtime measures how far that moves the notes.
#pragma once

#include <utility>
#include <vector>

#include "recognition/network/NetworkNotes.h"

class TLiveNetworkNotes {
public:
  struct TEvent {
    bool on = false;
    int key = 0;        // 0..87, MIDI 21 + key
    int frame = 0;      // the note's first frame (on) or the frame after its last (off)
    double amplitude = 0;
  };

  // decideFrames: at least minNoteFrames + 1 (a shorter note could not be told from one to be dropped).
  TLiveNetworkNotes(const TNetworkNoteSettings& settings, int decideFrames, int contextFrames);

  // Frames first .. first + count - 1, after those pushed before; the events decided are appended, in
  // order of decision (an off before an on of the same key).
  void Push(int first, int count, const float* note, const float* onset, std::vector<TEvent>& events);
  // The signal has ended: every note still to decide is decided and every note ends.
  void Finish(std::vector<TEvent>& events);

  int DecideFrames() const { return decideFrames_; }
  // The notes the last run of the note making found over its context, decided or not, in frames since the
  // first (a note still sounding ends at the newest frame or a little before).
  const std::vector<TNetworkNote>& Found() const { return found_; }
  int FramesIn() const { return frames_; }

private:
  struct TActive {
    bool on = false;
    int start = 0, end = 0;
    bool seen = false;
  };
  void Pass(int limit, bool final, std::vector<TEvent>& events);

  TNetworkNoteSettings settings_;
  int decideFrames_;
  int contextFrames_;
  int frames_ = 0;       // frames pushed
  int decidedTo_ = 0;    // notes starting before it have been decided
  int lastPass_ = 0;
  int historyFirst_ = 0; // the frame of note_[0]
  std::vector<float> note_, onset_;
  TActive active_[kNetworkNoteKeys];
  std::vector<std::pair<int, int>> decided_;  // key and start of the notes decided within the context
  std::vector<TNetworkNote> found_;
};
