// Helpers of the journal tests: the plain list of a document's notes, the check of its indexes against a
// recomputation, and the check of the journal's records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

#include "core/TNotes.h"
#include "noteeditor/journal/TNoteProcessor.h"

namespace journaltest {

// A note as plain values. The playing mark is not part of it: playback owns that bit.
struct PlainNote {
  int32_t start = 0, end = 0;
  int key = 0;
  int32_t volume = 0;
  int program = 0, track = 1, channel = 1;
  uint32_t flags = nfAudible;

  auto Tie() const { return std::tie(start, end, key, volume, program, track, channel, flags); }
  bool operator==(const PlainNote& o) const { return Tie() == o.Tie(); }
  bool operator<(const PlainNote& o) const { return Tie() < o.Tie(); }
};

inline std::ostream& operator<<(std::ostream& out, const PlainNote& n) {
  return out << "[" << n.start << ", " << n.end << ") key " << n.key << " vol " << n.volume << " prg " << n.program
             << " trk " << n.track << " ch " << n.channel << " flags " << std::hex << n.flags << std::dec;
}

inline PlainNote Plain(const TNote& n) {
  return {n.StartTime(), n.EndTime(), n.key, n.volume, n.program, n.track, n.channel, n.flags.load() & ~nfPlaying};
}

// The notes as a sorted list of values.
inline std::vector<PlainNote> Snapshot(const TNotes& notes) {
  std::vector<PlainNote> out;
  for (const TNote* n : notes.notes) out.push_back(Plain(*n));
  std::sort(out.begin(), out.end());
  return out;
}

// The notes by object, with the user word that the journal never copies back.
struct IdentityNote {
  PlainNote values;
  uint32_t user = 0;
  bool operator==(const IdentityNote& o) const { return values == o.values && user == o.user; }
};
using Identity = std::map<const TNote*, IdentityNote, std::less<const TNote*>>;

inline Identity IdentityOf(const TNotes& notes) {
  Identity out;
  for (const TNote* n : notes.notes) out[n] = {Plain(*n), n->user};
  return out;
}

// The notes in rank order: by values, then by address (notes of equal values can stand for each other).
inline std::vector<TNote*> Ranked(const TNotes& notes) {
  std::vector<TNote*> out(notes.notes.begin(), notes.notes.end());
  std::sort(out.begin(), out.end(), [](const TNote* a, const TNote* b) {
    const PlainNote pa = Plain(*a), pb = Plain(*b);
    if (!(pa == pb)) return pa < pb;
    return std::less<const TNote*>()(a, b);
  });
  return out;
}

// One time index against a recomputation from the notes it should hold.
inline ::testing::AssertionResult MapMatches(const TNoteMap& map, std::vector<TNote*> expected, int slot) {
  std::sort(expected.begin(), expected.end(), [](const TNote* a, const TNote* b) { return TNote::Compare(*a, *b) < 0; });
  if (std::vector<TNote*>(map.notes.begin(), map.notes.end()) != expected)
    return ::testing::AssertionFailure() << "note list of slot " << slot << " differs";
  for (size_t i = 0; i < expected.size(); ++i)
    if (map.IndexOf(expected[i]) != static_cast<int>(i))
      return ::testing::AssertionFailure() << "index " << i << " of slot " << slot;
  std::vector<TNoteEvent*> events;
  for (TNote* n : expected) {
    events.push_back(&n->start);
    events.push_back(&n->end);
  }
  std::sort(events.begin(), events.end(),
            [](const TNoteEvent* a, const TNoteEvent* b) { return TNoteEvent::Compare(*a, *b) < 0; });
  if (std::vector<TNoteEvent*>(map.events.begin(), map.events.end()) != events)
    return ::testing::AssertionFailure() << "event list of slot " << slot << " differs";
  std::set<TNote*, std::less<TNote*>> sounding;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i]->kind == TNoteEvent::kStart)
      sounding.insert(events[i]->note);
    else
      sounding.erase(events[i]->note);
    if (map.SoundingAfter(static_cast<int>(i)) != std::vector<TNote*>(sounding.begin(), sounding.end()))
      return ::testing::AssertionFailure() << "sounding list of event " << i << " of slot " << slot;
  }
  return ::testing::AssertionSuccess();
}

// The main index and every key index of the notes, and every note's owner.
inline ::testing::AssertionResult IndexesHold(const TNotes& notes) {
  std::vector<TNote*> all(notes.notes.begin(), notes.notes.end());
  for (const TNote* n : all)
    if (n->owner != &notes) return ::testing::AssertionFailure() << "a note of the document has another owner";
  if (auto r = MapMatches(notes, all, 0); !r) return r;
  std::vector<TNote*> byKey[256];
  for (TNote* n : all) byKey[n->key].push_back(n);
  for (int k = 0; k < 256; ++k)
    if (auto r = MapMatches(notes.keyMaps[k], byKey[k], 1); !r) return r << " (key " << k << ")";
  return ::testing::AssertionSuccess();
}

// A closed journal: groups that recorded something, each beginning with a group start; no pending record;
// every note a record names in the notes as they were right after the record (walking back from now, as
// undo would), a deleted note held by the journal, and as many held notes as the journal counts.
inline ::testing::AssertionResult JournalHolds(const TNoteProcessor& journal) {
  using P = TNoteProcessor;
  const auto& ops = journal.Operations();
  if (journal.IsGroupOpen()) return ::testing::AssertionFailure() << "a group is open";
  if (!ops.empty() && ops.front().kind != P::okGroupStart)
    return ::testing::AssertionFailure() << "the first record is no group start";
  const TNotes* notes = journal.GetNotes().Get();
  std::set<const TNote*, std::less<const TNote*>> in(notes->notes.begin(), notes->notes.end());
  size_t held = 0;
  for (size_t i = ops.size(); i-- > 0;) {
    const P::Operation& op = ops[i];
    switch (op.kind) {
      case P::okGroupStart:
        if (i + 1 == ops.size() || ops[i + 1].kind == P::okGroupStart)
          return ::testing::AssertionFailure() << "an empty group at record " << i;
        break;
      case P::okPending:
        return ::testing::AssertionFailure() << "a pending record at " << i;
      case P::okCreated:
        if (!in.count(op.note)) return ::testing::AssertionFailure() << "created note of record " << i << " is missing";
        in.erase(op.note);
        break;
      case P::okModified:
        if (!in.count(op.note)) return ::testing::AssertionFailure() << "modified note of record " << i << " is missing";
        if (!op.copy || op.copy->owner != nullptr || op.copy == op.note)
          return ::testing::AssertionFailure() << "copy of record " << i;
        ++held;
        break;
      case P::okDeleted:
        if (in.count(op.note) || op.note->owner != nullptr)
          return ::testing::AssertionFailure() << "deleted note of record " << i << " is not held";
        in.insert(op.note);
        ++held;
        break;
    }
  }
  if (held != journal.StoreSize()) return ::testing::AssertionFailure() << "store size " << journal.StoreSize();
  return ::testing::AssertionSuccess();
}

inline int Steps(const TNoteProcessor& journal) {
  int steps = 0;
  for (const auto& op : journal.Operations()) steps += op.kind == TNoteProcessor::okGroupStart;
  return steps;
}

}  // namespace journaltest
