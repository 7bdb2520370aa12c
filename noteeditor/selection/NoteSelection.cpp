/*
 * Keeps the set of selected note pointers and finds notes by time box, by key or by start range.
 * Apply merges a found list into the set in one of three modes. DropGone prunes every pointer
 * whose owner is not the given notes object. Notes hands out a sorted copy. The free functions
 * accept their two ends in either order and clamp 64-bit times to 32-bit query bounds through
 * QueryTime.
 */
#include "noteeditor/selection/NoteSelection.h"

#include <algorithm>
#include <limits>

namespace {

int32_t QueryTime(int64_t t) {
  // Clamps instead of casting, so a time of 5e9 becomes INT32_MAX rather than wrapping to a
  // negative time.
  return static_cast<int32_t>(std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void TNoteSelection::Add(TNote* note) {
  if (note) set_.insert(note);
}

void TNoteSelection::Toggle(TNote* note) {
  if (!note) return;
  // erase returns how many it removed, so a note already held leaves and a new one enters with one
  // lookup.
  if (!set_.erase(note)) set_.insert(note);
}

void TNoteSelection::Apply(const std::vector<TNote*>& notes, TSelectMode mode) {
  // Replace differs from Add only in this clear; both then add each note.
  if (mode == TSelectMode::Replace) set_.clear();
  for (TNote* note : notes) {
    if (mode == TSelectMode::Toggle)
      Toggle(note);
    else
      Add(note);
  }
}

bool TNoteSelection::DropGone(const TNotes* notes) {
  const size_t before = set_.size();
  for (auto it = set_.begin(); it != set_.end();) {
    // A note counts as gone when its owner is not `notes`. Taking the iterator from erase keeps
    // the walk valid.
    if ((*it)->owner != notes)
      it = set_.erase(it);
    else
      ++it;
  }
  return set_.size() != before;
}

std::vector<TNote*> TNoteSelection::Notes() const {
  std::vector<TNote*> out(set_.begin(), set_.end());
  // unordered_set iteration order varies, so sorting gives callers a stable order.
  std::sort(out.begin(), out.end(), [](const TNote* a, const TNote* b) { return TNote::Compare(*a, *b) < 0; });
  return out;
}

std::vector<TNote*> NotesInBox(const TNotes& notes, int64_t t1, int64_t t2, int key1, int key2) {
  std::vector<TNote*> out;
  // Held to 0..255 before the uint8_t cast, so keys -5 and 300 query 0..255 instead of wrapping.
  const int low = std::clamp(std::min(key1, key2), 0, 255), high = std::clamp(std::max(key1, key2), 0, 255);
  notes.GetNotesInKeyRange(out, static_cast<uint8_t>(low), static_cast<uint8_t>(high), QueryTime(std::min(t1, t2)),
                           QueryTime(std::max(t1, t2)));
  return out;
}

std::vector<TNote*> NotesOfKey(const TNotes& notes, int key) {
  if (key < 0 || key > 255) return {};
  const TNoteMap& map = notes.keyMaps[key];
  return std::vector<TNote*>(map.notes.begin(), map.notes.end());
}

std::vector<TNote*> NotesStartingIn(const TNotes& notes, int64_t t1, int64_t t2) {
  const int32_t from = QueryTime(std::min(t1, t2)), to = QueryTime(std::max(t1, t2));
  // The note list is in start order: the first note at or after `from`, then on while the start is in.
  const size_t first = notes.notes.PartitionPoint([from](const TNote* n) { return n->StartTime() < from; });
  // The <= includes a note starting exactly at `to`: starts 10, 20, 30 with from = to = 20 give
  // first 1, last 2, one note.
  const size_t last = notes.notes.PartitionPoint([to](const TNote* n) { return n->StartTime() <= to; });
  std::vector<TNote*> out;
  out.reserve(last > first ? last - first : 0);
  for (size_t i = first; i < last; ++i) out.push_back(notes.notes[i]);
  return out;
}
