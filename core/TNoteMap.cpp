#include "core/TNoteMap.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <iterator>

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
  if (before.empty()) return;  // most events of a key map: nothing to copy, often nothing to come
  list.reserve(std::bit_ceil(before.size() + 4));
  list.insert(list.end(), before.begin(), before.end());
}

void TNoteMap::AddToLists(TNote* note, int from, int to) {
  for (int m = from; m < to; ++m) events[m]->sounding[slot].InsertPointer(note);
}

void TNoteMap::RemoveFromLists(TNote* note, int from, int to) {
  for (int m = from; m < to; ++m) {
    TIndexedArray<TNote>& list = events[m]->sounding[slot];
    const int at = list.FindPointer(note);
    if (at >= 0) list.RemoveAt(at);
  }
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
  AddToLists(note, i, j);
}

namespace {

// Function objects rather than functions, so that the sorts and merges inline the comparison.
constexpr struct {
  bool operator()(const TNote* a, const TNote* b) const { return TNote::Compare(*a, *b) < 0; }
} NoteBefore;
constexpr struct {
  bool operator()(const TNoteEvent* a, const TNoteEvent* b) const { return TNoteEvent::Compare(*a, *b) < 0; }
} EventBefore;

}  // namespace

TNoteMap::TPreparedInsert TNoteMap::PrepareInsert(std::vector<TNote*> batch) const {
  TPreparedInsert out;
  if (batch.empty()) {
    out.notes = notes;
    out.events = events;
    out.firstNote = static_cast<int>(notes.size());
    return out;
  }
  std::sort(batch.begin(), batch.end(), NoteBefore);
  out.notes.reserve(notes.size() + batch.size());
  std::merge(notes.begin(), notes.end(), batch.begin(), batch.end(), std::back_inserter(out.notes), NoteBefore);
  out.firstNote =
      static_cast<int>(std::lower_bound(notes.begin(), notes.end(), batch.front(), NoteBefore) - notes.begin());

  std::vector<TNoteEvent*> added;
  added.reserve(2 * batch.size());
  for (TNote* note : batch) {
    added.push_back(&note->start);
    added.push_back(&note->end);
  }
  std::sort(added.begin(), added.end(), EventBefore);
  out.events.reserve(events.size() + added.size());
  std::merge(events.begin(), events.end(), added.begin(), added.end(), std::back_inserter(out.events), EventBefore);

  // One sweep from the first new event (always a start). `sounding` holds the new notes that sound after
  // the current event, in pointer order; an old event that none of them spans keeps its list.
  const int first =
      static_cast<int>(std::lower_bound(events.begin(), events.end(), added.front(), EventBefore) - events.begin());
  const TIndexedArray<TNote> none;
  const TIndexedArray<TNote>* before = first > 0 ? &events.data()[first - 1]->sounding[slot] : &none;
  std::vector<TNote*> sounding;
  size_t next = 0;  // the next new event to meet
  const int count = static_cast<int>(out.events.size());
  for (int m = first; m < count; ++m) {
    TNoteEvent* e = out.events.data()[m];
    TIndexedArray<TNote> list;
    if (next < added.size() && added[next] == e) {
      ++next;
      const auto at = std::lower_bound(before->begin(), before->end(), e->note, std::less<TNote*>());
      const auto place = std::lower_bound(sounding.begin(), sounding.end(), e->note, std::less<TNote*>());
      if (e->kind == TNoteEvent::kStart) {
        list.reserve(before->size() + 1);
        list.insert(list.end(), before->begin(), at);
        list.push_back(e->note);
        list.insert(list.end(), at, before->end());
        sounding.insert(place, e->note);
      } else {
        list.reserve(before->size() - 1);
        list.insert(list.end(), before->begin(), at);
        list.insert(list.end(), at + 1, before->end());
        sounding.erase(place);
      }
    } else if (sounding.empty()) {
      before = &e->sounding[slot];
      continue;
    } else {
      const TIndexedArray<TNote>& old = e->sounding[slot];
      list.reserve(old.size() + sounding.size());
      std::merge(old.begin(), old.end(), sounding.begin(), sounding.end(), std::back_inserter(list),
                 std::less<TNote*>());
    }
    out.lists.emplace_back(m, std::move(list));
    before = &out.lists.back().second;
  }
  return out;
}

void TNoteMap::CommitInsert(TPreparedInsert& prepared) noexcept {
  notes.swap(prepared.notes);
  events.swap(prepared.events);
  for (auto& [index, list] : prepared.lists) events.data()[index]->sounding[slot].swap(list);
  Renumber(prepared.firstNote, static_cast<int>(notes.size()) - 1);
}

void TNoteMap::Remove(TNote* note) {
  const int i = events.Find(&note->start);
  const int j = events.Find(&note->end);
  RemoveFromLists(note, i + 1, j);
  events.RemoveAt(j);
  events.RemoveAt(i);
  const int p = note->position[slot];
  notes.RemoveAt(p);
  Renumber(p, static_cast<int>(notes.size()) - 1);
}

void TNoteMap::RemoveMany(const std::vector<TNote*>& byAddress) noexcept {
  const auto removed = [&](const TNote* note) {
    return std::binary_search(byAddress.begin(), byAddress.end(), note, std::less<const TNote*>());
  };
  // Only events inside a removed note's span list it: one sweep with the count of removed notes sounding.
  // The removed notes' own events keep their lists, as Remove leaves them.
  int sounding = 0;
  for (TNoteEvent* e : events) {
    if (removed(e->note)) {
      sounding += e->kind == TNoteEvent::kStart ? 1 : -1;
    } else if (sounding > 0) {
      TIndexedArray<TNote>& list = e->sounding[slot];
      list.erase(std::remove_if(list.begin(), list.end(), removed), list.end());
    }
  }
  events.erase(std::remove_if(events.begin(), events.end(), [&](const TNoteEvent* e) { return removed(e->note); }),
               events.end());
  const auto first = std::find_if(notes.begin(), notes.end(), removed);
  const int from = static_cast<int>(first - notes.begin());
  notes.erase(std::remove_if(first, notes.end(), removed), notes.end());
  Renumber(from, static_cast<int>(notes.size()) - 1);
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
  AddToLists(note, after, before + 1);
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
  RemoveFromLists(note, before, after);
}

void TNoteMap::MoveEndEarlier(TNoteEvent* end, int32_t t) {
  TNote* note = end->note;
  const int before = events.Find(end);
  end->time = t;
  const int after = events.Resort(before);
  if (after == before) return;
  CopySoundingBefore(end, after);
  RemoveFromLists(note, after, before + 1);
}

void TNoteMap::MoveEndLater(TNoteEvent* end, int32_t t) {
  TNote* note = end->note;
  const int before = events.Find(end);
  end->time = t;
  const int after = events.Resort(before);
  if (after == before) return;
  CopySoundingBefore(end, after);  // the events it passed did not hold the note
  AddToLists(note, before, after);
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
