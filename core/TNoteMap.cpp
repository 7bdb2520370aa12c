#include "core/TNoteMap.h"

#include <algorithm>
#include <bit>

void TNoteMap::Renumber(int from, int to) {
  TNote* const* n = notes.data();
  for (int m = from; m <= to; ++m) n[m]->position[slot] = m;
}

// The event at `index` starts with the list of the event before it (empty at the front). The copy gets
// room to grow: the notes placed after it usually add themselves to it, and an exactly sized copy would be
// reallocated by nearly every one of them.
void TNoteMap::CopySoundingBefore(TNoteEvent* event, int index) {
  TIndexedArray<TNote>& list = event->sounding[slot];
  list.clear();
  if (index <= 0) return;
  const TIndexedArray<TNote>& before = events[index - 1]->sounding[slot];
  list.reserve(std::bit_ceil(before.size() + 4));
  list.insert(list.end(), before.begin(), before.end());
}

void TNoteMap::Insert(TNote* note) {
  TNoteEvent* s = &note->start;
  TNoteEvent* e = &note->end;
  const int i = events.Insert(s);
  const int j = events.Insert(e);
  const int k = notes.Insert(note);
  Renumber(k, static_cast<int>(notes.size()) - 1);
  CopySoundingBefore(s, i);
  CopySoundingBefore(e, j);  // taken before the note joins the lists it spans
  for (int m = i; m < j; ++m) events[m]->sounding[slot].InsertPointer(note);
}

void TNoteMap::Remove(TNote* note) {
  const int i = events.Find(&note->start);
  const int j = events.Find(&note->end);
  for (int m = i + 1; m < j; ++m) {
    TIndexedArray<TNote>& list = events[m]->sounding[slot];
    const int at = list.FindPointer(note);
    if (at >= 0) list.RemoveAt(at);
  }
  events.RemoveAt(j);
  events.RemoveAt(i);
  const int p = note->position[slot];
  notes.RemoveAt(p);
  Renumber(p, static_cast<int>(notes.size()) - 1);
}

void TNoteMap::MoveStartEarlier(TNoteEvent* start, int32_t t) {
  TNote* note = start->note;
  const int before = events.Find(start);
  start->time = t;
  const int after = events.Resort(before);
  const int p = note->position[slot];
  const int q = notes.Resort(p);
  Renumber(q, p);
  if (after == before) return;
  CopySoundingBefore(start, after);
  for (int m = after; m <= before; ++m) events[m]->sounding[slot].InsertPointer(note);
}

void TNoteMap::MoveStartLater(TNoteEvent* start, int32_t t) {
  TNote* note = start->note;
  const int before = events.Find(start);
  start->time = t;
  const int after = events.Resort(before);
  const int p = note->position[slot];
  const int q = notes.Resort(p);
  Renumber(p, q);
  if (after == before) return;
  CopySoundingBefore(start, after);
  for (int m = before; m < after; ++m) {
    TIndexedArray<TNote>& list = events[m]->sounding[slot];
    const int at = list.FindPointer(note);
    if (at >= 0) list.RemoveAt(at);
  }
}

void TNoteMap::MoveEndEarlier(TNoteEvent* end, int32_t t) {
  TNote* note = end->note;
  const int before = events.Find(end);
  end->time = t;
  const int after = events.Resort(before);
  if (after == before) return;
  CopySoundingBefore(end, after);
  for (int m = before; m >= after; --m) {
    TIndexedArray<TNote>& list = events[m]->sounding[slot];
    const int at = list.FindPointer(note);
    if (at >= 0) list.RemoveAt(at);
  }
}

void TNoteMap::MoveEndLater(TNoteEvent* end, int32_t t) {
  TNote* note = end->note;
  const int before = events.Find(end);
  end->time = t;
  const int after = events.Resort(before);
  if (after == before) return;
  CopySoundingBefore(end, after);  // the events it passed did not hold the note
  for (int m = before; m < after; ++m) events[m]->sounding[slot].InsertPointer(note);
}

void TNoteMap::Clear() {
  notes.clear();
  events.clear();
}

int32_t TNoteMap::GetLastTime() const { return events.empty() ? 0 : events.back()->time; }

void TNoteMap::GetNotesInRange(std::vector<TNote*>& out, int32_t t1, int32_t t2) const {
  const int32_t a = std::min(t1, t2), b = std::max(t1, t2);
  int c = events.FindLastAtOrBefore(a);
  if (c >= 0) {
    const TIndexedArray<TNote>& atA = events[c]->sounding[slot];
    out.insert(out.end(), atA.begin(), atA.end());
  } else {
    c = 0;
  }
  // The first start event from c on gives where the notes starting after a begin in note order.
  const int eventCount = static_cast<int>(events.size());
  int k = -1;
  for (int m = c; m < eventCount; ++m) {
    const TNoteEvent* e = events.data()[m];
    if (e->kind == TNoteEvent::kStart) {
      k = e->note->position[slot];
      break;
    }
    if (e->time > b) return;
  }
  if (k < 0) return;
  const int noteCount = static_cast<int>(notes.size());
  TNote* const* n = notes.data();
  while (k < noteCount && n[k]->start.time <= a) ++k;
  for (; k < noteCount && n[k]->start.time <= b; ++k) out.push_back(n[k]);
}
