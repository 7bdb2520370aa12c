// A time index over a set of notes: the notes in start order, their events in time order, and for every
// event the notes that sound just after it. Every change of a note's time is an incremental update: the
// moved event finds its new place by binary search and only the lists of the events it passes change.
#pragma once

#include <utility>
#include <vector>

#include "core/TNote.h"

class TNoteMap {
public:
  TIndexedArray<TNote> notes;        // note order
  TIndexedArray<TNoteEvent> events;  // event order; each note's start and end
  // Which entry of a note's position and of an event's sounding lists this map keeps: 0 for a document's
  // main map, 1 for its key maps.
  int32_t slot = 0;

  TNoteMap() = default;
  TNoteMap(const TNoteMap&) = delete;
  TNoteMap& operator=(const TNoteMap&) = delete;
  virtual ~TNoteMap() = default;

  // Adds a note that is not in the map, with its two events.
  void Insert(TNote* note);

  // Notes made ready to join the map: the merged note and event lists, and the sounding lists that change.
  struct TPreparedInsert {
    TIndexedArray<TNote> notes;
    TIndexedArray<TNoteEvent> events;
    int firstNote = 0;  // positions change from this index of `notes` on
    std::vector<std::pair<int, TIndexedArray<TNote>>> lists;  // event index, its new sounding list
  };
  // Works out, without changing the map, what adding the notes of `batch` gives: the map that Insert for
  // each of them would make, by a sort and one merge instead of a shift of the lists per note. Only the
  // sounding lists of events inside the new notes' spans are made again. The notes are not in the map and
  // carry their times; everything that can fail (allocation) happens here.
  TPreparedInsert PrepareInsert(std::vector<TNote*> batch) const;
  // Puts prepared notes into the map; it cannot fail. The map must not have changed since the preparation.
  void CommitInsert(TPreparedInsert& prepared) noexcept;
  // Takes a note of the map out; the note and its lists are left as they are.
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

private:
  void Renumber(int from, int to);
  void CopySoundingBefore(TNoteEvent* event, int index);
  // The note joins, or leaves, the sounding lists of the events at indexes [from, to).
  void AddToLists(TNote* note, int from, int to);
  void RemoveFromLists(TNote* note, int from, int to);
};
