#include "core/TNoteMap.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

// Function objects rather than functions, so that the sorts and merges inline the comparison.
constexpr struct {
  bool operator()(const TNote* a, const TNote* b) const { return TNote::Compare(*a, *b) < 0; }
} NoteBefore;
constexpr struct {
  bool operator()(const TNoteEvent* a, const TNoteEvent* b) const { return TNoteEvent::Compare(*a, *b) < 0; }
} EventBefore;

// out := the notes of base[0, count) (in pointer order) and of `started`, less those of `ended`, in pointer
// order. A note may both start and end among the events replayed; every ended note started before.
void Apply(TNote* const* base, size_t count, std::vector<TNote*>& started, std::vector<TNote*>& ended,
           std::vector<TNote*>& out) {
  std::sort(started.begin(), started.end(), std::less<TNote*>());
  std::sort(ended.begin(), ended.end(), std::less<TNote*>());
  std::vector<TNote*> all;
  all.reserve(count + started.size());
  std::merge(base, base + count, started.begin(), started.end(), std::back_inserter(all), std::less<const TNote*>());
  out.clear();
  out.reserve(all.size() >= ended.size() ? all.size() - ended.size() : 0);
  std::set_difference(all.begin(), all.end(), ended.begin(), ended.end(), std::back_inserter(out),
                      std::less<const TNote*>());
}

}  // namespace

void TNoteMap::Invalidate(int index) {
  const std::lock_guard<std::mutex> lock(cacheMutex_);
  const auto from = std::lower_bound(checkpoints_.begin(), checkpoints_.end(), index,
                                     [](const TCheckpoint& c, int i) { return c.event < i; });
  if (from == checkpoints_.end()) return;
  pool_.resize(from->first);
  checkpoints_.erase(from, checkpoints_.end());
}

int TNoteMap::CheckpointAtOrBefore(int index) const {
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), index,
                                      [](int i, const TCheckpoint& c) { return i < c.event; });
  // A checkpoint after the index: the sweep has passed it already.
  if (after != checkpoints_.end()) return static_cast<int>(after - checkpoints_.begin()) - 1;
  int last = checkpoints_.empty() ? -1 : checkpoints_.back().event;
  size_t held = checkpoints_.empty() ? 0 : pool_.size() - checkpoints_.back().first;
  if (last + std::max<int>(kCheckpointGap, static_cast<int>(held)) <= index) {
    // Sweep on from the last checkpoint, placing one after as many events as the one before holds notes.
    std::vector<TNote*> set(pool_.end() - static_cast<std::ptrdiff_t>(held), pool_.end()), started, ended, next;
    auto e = events.begin() + (last + 1);
    for (;;) {
      const int at = last + std::max<int>(kCheckpointGap, static_cast<int>(set.size()));
      if (at > index) break;
      started.clear();
      ended.clear();
      for (int m = last + 1; m <= at; ++m, ++e)
        ((*e)->kind == TNoteEvent::kStart ? started : ended).push_back((*e)->note);
      Apply(set.data(), set.size(), started, ended, next);
      set.swap(next);
      checkpoints_.push_back({at, pool_.size()});
      pool_.insert(pool_.end(), set.begin(), set.end());
      last = at;
    }
  }
  return static_cast<int>(checkpoints_.size()) - 1;
}

std::vector<TNote*> TNoteMap::SoundingAfter(int index) const {
  std::vector<TNote*> out;
  if (index < 0 || events.empty()) return out;
  index = std::min(index, static_cast<int>(events.size()) - 1);
  const std::lock_guard<std::mutex> lock(cacheMutex_);
  const int c = CheckpointAtOrBefore(index);
  int from = -1;
  TNote* const* base = nullptr;
  size_t count = 0;
  if (c >= 0) {
    const TCheckpoint& checkpoint = checkpoints_[static_cast<size_t>(c)];
    from = checkpoint.event;
    base = pool_.data() + checkpoint.first;
    const size_t end = static_cast<size_t>(c) + 1 < checkpoints_.size() ? checkpoints_[static_cast<size_t>(c) + 1].first
                                                                        : pool_.size();
    count = end - checkpoint.first;
  }
  std::vector<TNote*> started, ended;
  auto e = events.begin() + (from + 1);
  for (int m = from + 1; m <= index; ++m, ++e)
    ((*e)->kind == TNoteEvent::kStart ? started : ended).push_back((*e)->note);
  Apply(base, count, started, ended, out);
  return out;
}

void TNoteMap::Insert(TNote* note) {
  // Each insert shifts only the rest of one block of its array. A failure takes back what went in.
  TNoteEvent* start = &note->start;
  TNoteEvent* end = &note->end;
  const int i = events.Insert(start);
  int j;
  try {
    j = events.Insert(end);
  } catch (...) {
    events.RemoveAt(events.Find(start));
    throw;
  }
  try {
    notes.Insert(note);
  } catch (...) {
    events.RemoveAt(events.Find(end));
    events.RemoveAt(events.Find(start));
    throw;
  }
  // The end normally follows the start; an end placed before it moved the start up by one.
  Invalidate(std::min(i, j));
}

TNoteMap::TPreparedInsert TNoteMap::PrepareInsert(std::vector<TNote*> batch) const {
  TPreparedInsert out;
  if (batch.empty()) {
    out.notes = notes;
    out.events = events;
    out.firstEvent = static_cast<int>(events.size());
    return out;
  }
  std::sort(batch.begin(), batch.end(), NoteBefore);
  std::vector<TNote*> mergedNotes;
  mergedNotes.reserve(notes.size() + batch.size());
  std::merge(notes.begin(), notes.end(), batch.begin(), batch.end(), std::back_inserter(mergedNotes), NoteBefore);
  out.notes.Assign(mergedNotes.begin(), mergedNotes.end());
  std::vector<TNote*>().swap(mergedNotes);

  std::vector<TNoteEvent*> added;
  added.reserve(2 * batch.size());
  for (TNote* note : batch) {
    added.push_back(&note->start);
    added.push_back(&note->end);
  }
  std::sort(added.begin(), added.end(), EventBefore);
  std::vector<TNoteEvent*> mergedEvents;
  mergedEvents.reserve(events.size() + added.size());
  std::merge(events.begin(), events.end(), added.begin(), added.end(), std::back_inserter(mergedEvents), EventBefore);
  out.events.Assign(mergedEvents.begin(), mergedEvents.end());
  out.firstEvent = static_cast<int>(events.LowerBound(added.front()));
  return out;
}

void TNoteMap::CommitInsert(TPreparedInsert& prepared) noexcept {
  notes.swap(prepared.notes);
  events.swap(prepared.events);
  Invalidate(prepared.firstEvent);
}

void TNoteMap::Remove(TNote* note) {
  const int i = events.Find(&note->start);
  const int j = events.Find(&note->end);
  events.RemoveAt(j);
  events.RemoveAt(i);
  notes.RemoveAt(notes.Find(note));
  Invalidate(i);
}

void TNoteMap::RemoveMany(const std::vector<TNote*>& byAddress) noexcept {
  const auto removed = [&](const TNote* note) {
    return std::binary_search(byAddress.begin(), byAddress.end(), note, std::less<const TNote*>());
  };
  const size_t from = events.RemoveIf([&](const TNoteEvent* e) { return removed(e->note); });
  notes.RemoveIf(removed);
  Invalidate(static_cast<int>(from));
}

// Each move finds the note and the event by their old times, then gives the event its new time and puts
// both where the orders hold again.
void TNoteMap::MoveStartEarlier(TNoteEvent* start, int32_t t) {
  const int p = notes.Find(start->note);
  const int before = events.Find(start);
  start->time = t;
  const int after = events.Resort(before);
  notes.Resort(p);
  Invalidate(std::min(before, after));
}

void TNoteMap::MoveStartLater(TNoteEvent* start, int32_t t) { MoveStartEarlier(start, t); }

void TNoteMap::MoveEndEarlier(TNoteEvent* end, int32_t t) {
  const int before = events.Find(end);
  end->time = t;
  const int after = events.Resort(before);
  Invalidate(std::min(before, after));
}

void TNoteMap::MoveEndLater(TNoteEvent* end, int32_t t) { MoveEndEarlier(end, t); }

void TNoteMap::Clear() {
  notes.clear();
  events.clear();
  const std::lock_guard<std::mutex> lock(cacheMutex_);
  std::vector<TCheckpoint>().swap(checkpoints_);
  std::vector<TNote*>().swap(pool_);
}

int32_t TNoteMap::GetLastTime() const { return events.empty() ? 0 : events.back()->time; }

void TNoteMap::GetNotesInRange(std::vector<TNote*>& out, int32_t t1, int32_t t2) const {
  const int32_t a = std::min(t1, t2), b = std::max(t1, t2);
  const int c = events.FindLastAtOrBefore(a);
  if (c >= 0) {
    const std::vector<TNote*> atA = SoundingAfter(c);
    out.insert(out.end(), atA.begin(), atA.end());
  }
  // The notes starting after a and at or before b, in note order.
  const size_t first = notes.PartitionPoint([a](const TNote* n) { return n->start.time <= a; });
  for (auto n = notes.begin() + static_cast<std::ptrdiff_t>(first); n != notes.end() && (*n)->start.time <= b; ++n)
    out.push_back(*n);
}
