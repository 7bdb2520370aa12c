// A time index over a set of notes: the notes in start order, their events in time order, and for every
// event the notes that sound just after it. Every change of a note's time is an incremental update: the
// moved event finds its new place by binary search and only the lists of the events it passes change.
#pragma once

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
  // Takes a note of the map out; the note and its lists are left as they are.
  void Remove(TNote* note);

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
};
