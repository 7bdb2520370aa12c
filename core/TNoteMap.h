// A time index over a set of notes: the notes in start order, their events in time order, and which notes
// sound just after any event. Every change of a note's time is an incremental update: the moved event
// finds its new place by binary search. A note's place in the note list is found by binary search too, so
// that no change renumbers the notes after it.
//
// Which notes sound after an event is answered from checkpoints: the sets at events some way apart, made
// on demand by one sweep forward and dropped from the first event a change touches. A checkpoint follows
// the last one after at least as many events as the notes it holds (and at least kCheckpointGap), so the
// checkpoints together hold about one pointer per event, and an answer replays no more events than that.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "core/TNote.h"

class TNoteMap {
public:
  TIndexedArray<TNote> notes;        // note order
  TIndexedArray<TNoteEvent> events;  // event order; each note's start and end
  // 0 for a document's main map, 1 for its key maps.
  int32_t slot = 0;

  TNoteMap() = default;
  TNoteMap(const TNoteMap&) = delete;
  TNoteMap& operator=(const TNoteMap&) = delete;
  virtual ~TNoteMap() = default;

  // Adds a note that is not in the map, with its two events.
  void Insert(TNote* note);

  // Notes made ready to join the map: the merged note and event lists.
  struct TPreparedInsert {
    TIndexedArray<TNote> notes;
    TIndexedArray<TNoteEvent> events;
    int firstEvent = 0;  // the events from this index on are new or follow a new one
  };
  // Works out, without changing the map, what adding the notes of `batch` gives: the map that Insert for
  // each of them would make, by a sort and one merge instead of a shift of the lists per note. The notes
  // are not in the map and carry their times; everything that can fail (allocation) happens here.
  TPreparedInsert PrepareInsert(std::vector<TNote*> batch) const;
  // Puts prepared notes into the map; it cannot fail. The map must not have changed since the preparation.
  void CommitInsert(TPreparedInsert& prepared) noexcept;
  // Takes a note of the map out; the note is left as it is.
  void Remove(TNote* note);
  // Takes many notes of the map out in one pass, as Remove for each would: `byAddress` holds them sorted
  // by address (it may hold notes of other maps too, which are passed over). Cannot fail.
  void RemoveMany(const std::vector<TNote*>& byAddress) noexcept;

  // Moves of one event of a note of the map, each in the direction its name gives. The event must still
  // carry its old time; the move sets the new one.
  void MoveStartEarlier(TNoteEvent* start, int32_t t);
  void MoveStartLater(TNoteEvent* start, int32_t t);
  void MoveEndEarlier(TNoteEvent* end, int32_t t);
  void MoveEndLater(TNoteEvent* end, int32_t t);

  // Empties the arrays; no note is destroyed.
  void Clear();
  // The time of the last event (the largest end), 0 for an empty map.
  int32_t GetLastTime() const;
  // Appends every note with start <= b and end > a (a, b the two times in order): first those sounding
  // at a, in pointer order, then those starting after a and at or before b, in note order.
  void GetNotesInRange(std::vector<TNote*>& out, int32_t t1, int32_t t2) const;
  // The notes of the map that sound just after the event at `index` (their start event at or before it,
  // their end event after it), in pointer order. Safe to call from several threads at once while the map
  // does not change.
  std::vector<TNote*> SoundingAfter(int index) const;
  // The index of a note of the map in `notes`, by binary search (the note must carry the start it was
  // placed by); -1 when it is not there.
  int IndexOf(const TNote* note) const { return notes.Find(note); }

  // The fewest events between two checkpoints.
  static constexpr int kCheckpointGap = 16;

private:
  struct TCheckpoint {
    int event;     // the notes sounding just after this event ...
    size_t first;  // ... are pool_[first, the next checkpoint's first or the pool's end)
  };
  // Drops the checkpoints at events from `index` on: the events before it and what sounds after them did
  // not change.
  void Invalidate(int index);
  // The checkpoint at or before `index` is made if needed; returns the index of the last checkpoint at
  // or before it, or -1 (before the first event nothing sounds).
  int CheckpointAtOrBefore(int index) const;

  mutable std::mutex cacheMutex_;
  mutable std::vector<TCheckpoint> checkpoints_;  // by event
  mutable std::vector<TNote*> pool_;
};
