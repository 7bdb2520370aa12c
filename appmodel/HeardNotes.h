// The notes the real-time recognition has just played, for its dialog: while the music is played the
// dialog names them as the MIDI output sends them, so that one sees what is heard without a synthesizer
// and before the recording is opened.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

// A MIDI key's name as the program's windows give it: the note and its octave counted from 0, "C-3" for
// middle C (key 60), as the equalizer and the note editor's status line name it (scientific pitch says C4).
std::string KeyNameWithOctave(int key);

class THeardNotes {
public:
  // The most notes the dialog names: the newest, each note once however long it sounds.
  static constexpr size_t kShown = 8;

  struct TEntry {
    int key;
    bool sounding;
  };

  // A note began: it is the newest, sounding until its end comes.
  void On(int key);
  // The note of the key ended: the newest of that key that still sounds. An end of no note shown is none.
  void Off(int key);
  void Clear() { entries_.clear(); }

  // The names of the newest `count` notes (all when fewer), oldest first; sounding ones are given to `mark`
  // to dress.
  template <typename Mark>
  std::string Text(Mark mark, size_t count = kShown) const {
    std::string text;
    for (size_t i = entries_.size() > count ? entries_.size() - count : 0; i < entries_.size(); ++i) {
      const TEntry& e = entries_[i];
      if (!text.empty()) text += ' ';
      text += e.sounding ? mark(KeyNameWithOctave(e.key)) : KeyNameWithOctave(e.key);
    }
    return text;
  }
  const std::deque<TEntry>& Entries() const { return entries_; }

private:
  std::deque<TEntry> entries_;
};
