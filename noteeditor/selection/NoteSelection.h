// The notes selected in a note editor, and the ways of choosing them: the notes a box of times and keys
// touches, the notes of one key, the notes that start within a stretch of time.
//
// The set holds pointers to notes of the edited notes. A note that leaves them (erased, or its creation
// taken back) must leave the set before the journal may destroy it: the window calls DropGone after every
// change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/TNotes.h"

// How a choice of notes joins the selection: it replaces it, is added to it (Shift), or flips each note
// it names (Ctrl).
enum class TSelectMode { Replace, Add, Toggle };

class TNoteSelection {
public:
  bool Contains(const TNote* note) const { return note && set_.count(const_cast<TNote*>(note)) != 0; }
  size_t Count() const { return set_.size(); }
  bool Empty() const { return set_.empty(); }

  void Clear() { set_.clear(); }
  void Add(TNote* note);
  void Remove(TNote* note) { set_.erase(note); }
  void Toggle(TNote* note);
  void Apply(const std::vector<TNote*>& notes, TSelectMode mode);

  // Drops the notes that are not (or no longer) in `notes`; true when any went.
  bool DropGone(const TNotes* notes);

  // The selected notes in note order (by start, then by address).
  std::vector<TNote*> Notes() const;

private:
  std::unordered_set<TNote*> set_;
};

// The notes of the keys from the lower to the higher of key1 and key2 that sound anywhere within the
// times t1..t2 (either order): start <= the later time and end > the earlier one.
std::vector<TNote*> NotesInBox(const TNotes& notes, int64_t t1, int64_t t2, int key1, int key2);
// Every note of the key.
std::vector<TNote*> NotesOfKey(const TNotes& notes, int key);
// The notes whose start lies within t1..t2 (either order, both ends included).
std::vector<TNote*> NotesStartingIn(const TNotes& notes, int64_t t1, int64_t t2);
