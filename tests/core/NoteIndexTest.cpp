// The sorted pointer array, the note and event orders, and the time index, checked against a brute-force
// recomputation from a plain list of notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "core/TNotes.h"

namespace {

// A plain item with a key, for the generic array operations.
struct Item {
  int key = 0;
  int32_t time = 0;
  static int32_t SortTime(const Item& i) { return i.key; }
  static int Compare(const Item& a, const Item& b) {
    if (a.key != b.key) return a.key < b.key ? -1 : 1;
    if (&a == &b) return 0;
    return std::less<const Item*>()(&a, &b) ? -1 : 1;
  }
};

TEST(IndexedArray, InsertFindRemove) {
  Item items[5];
  for (int i = 0; i < 5; ++i) items[i].key = 10 * i;
  TIndexedArray<Item> a;
  EXPECT_EQ(a.Find(&items[0]), -1);
  EXPECT_EQ(a.Insert(&items[2]), 0);  // into an empty array
  EXPECT_EQ(a.Insert(&items[4]), 1);  // appended
  EXPECT_EQ(a.Insert(&items[0]), 0);  // at the front
  EXPECT_EQ(a.Insert(&items[3]), 2);
  EXPECT_EQ(a.Insert(&items[3]), 2);  // already there: nothing changes
  EXPECT_EQ(a.size(), 4u);
  EXPECT_EQ(a.Find(&items[1]), -1);
  EXPECT_EQ(a.Find(&items[4]), 3);
  Item twin;
  twin.key = 20;  // same key as items[2], another object
  EXPECT_EQ(a.Find(&twin), -1);
  a.Insert(&twin);
  EXPECT_EQ(a.size(), 5u);
  a.RemoveAt(0);
  EXPECT_EQ(a[0]->key, 20);
  EXPECT_THROW(a[7], std::out_of_range);
  try {
    (void)a[5];
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "vector");
  }
}

TEST(IndexedArray, ResortMovesToTheOnePlace) {
  Item items[6];
  TIndexedArray<Item> a;
  for (int i = 0; i < 6; ++i) {
    items[i].key = 10 * i;
    a.Insert(&items[i]);
  }
  const struct {
    int index, newKey, expected;
  } cases[] = {
      {2, 21, 2},   // still fits between its neighbours
      {2, 20, 2},   // unchanged
      {2, -5, 0},   // to the front
      {0, 45, 4},   // toward the back, between 40 and 50
      {3, 100, 5},  // to the end
      {5, 15, 2},   // toward the front, between 10 and 21
  };
  for (const auto& c : cases) {
    Item* x = a[c.index];
    x->key = c.newKey;
    EXPECT_EQ(a.Resort(c.index), c.expected) << "key " << c.newKey;
    EXPECT_EQ(a[c.expected], x);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end(), [](const Item* l, const Item* r) { return Item::Compare(*l, *r) < 0; }));
  }
}

TEST(IndexedArray, FindLastAtOrBefore) {
  Item items[5];
  const int32_t times[5] = {10, 20, 20, 20, 30};
  TIndexedArray<Item> a;
  for (int i = 0; i < 5; ++i) {
    items[i].key = i;
    items[i].time = times[i];
    a.Insert(&items[i]);
  }
  const struct {
    int32_t t;
    int expected;
  } cases[] = {{9, -1}, {10, 0}, {19, 0}, {20, 3}, {29, 3}, {30, 4}, {1000, 4}, {INT32_MIN, -1}};
  for (const auto& c : cases) EXPECT_EQ(a.FindLastAtOrBefore(c.t), c.expected) << c.t;
  EXPECT_EQ(TIndexedArray<Item>().FindLastAtOrBefore(5), -1);
}

// Blocks of four, so that a few thousand items make hundreds of blocks that split, empty and join: every
// operation against a plain sorted vector, with the contents compared whole after each step.
TEST(IndexedArray, ManyBlocksMatchASortedVector) {
  using Array = TIndexedArray<Item, 4>;
  std::mt19937 random(4711);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<Item> items(3000);
  for (Item& item : items) item.key = item.time = pick(0, 500);  // many equal keys: the address decides
  const auto less = [](const Item* a, const Item* b) { return Item::Compare(*a, *b) < 0; };
  Array a;
  std::vector<Item*> model;
  const auto same = [&] {
    if (a.size() != model.size()) return ::testing::AssertionFailure() << a.size() << " vs " << model.size();
    if (!std::equal(a.begin(), a.end(), model.begin(), model.end())) return ::testing::AssertionFailure() << "forward";
    size_t i = model.size();
    for (auto it = a.end(); it != a.begin();)
      if (*--it != model[--i]) return ::testing::AssertionFailure() << "backward at " << i;
    return ::testing::AssertionSuccess();
  };
  for (int step = 0; step < 6000; ++step) {
    SCOPED_TRACE(step);
    // Grows to about 1500 items, then shrinks, then grows again.
    const bool grow = (step / 2000) % 2 == 0;
    const int op = model.empty() ? 0 : pick(0, 9);
    switch (op) {
      case 0:
      case 1:
      case 2: {
        Item* p = &items[static_cast<size_t>(pick(0, 2999))];
        const auto at = std::lower_bound(model.begin(), model.end(), p, less);
        const int expected = static_cast<int>(at - model.begin());
        if (at == model.end() || *at != p) {
          if (!grow && op != 0) break;
          model.insert(at, p);
        }
        ASSERT_EQ(a.Insert(p), expected);
        break;
      }
      case 3:
      case 4: {
        if (grow && op == 4) break;
        const int k = pick(0, static_cast<int>(model.size()) - 1);
        a.RemoveAt(k);
        model.erase(model.begin() + k);
        break;
      }
      case 5: {  // a new key, then back to the one place
        const int k = pick(0, static_cast<int>(model.size()) - 1);
        Item* x = model[static_cast<size_t>(k)];
        x->key = pick(0, 500);
        model.erase(model.begin() + k);
        const auto at = std::lower_bound(model.begin(), model.end(), x, less);
        const int expected = static_cast<int>(at - model.begin());
        model.insert(at, x);
        ASSERT_EQ(a.Resort(k), expected);
        break;
      }
      case 6: {  // Find, for items in and out
        Item* p = &items[static_cast<size_t>(pick(0, 2999))];
        const auto at = std::lower_bound(model.begin(), model.end(), p, less);
        ASSERT_EQ(a.Find(p), at != model.end() && *at == p ? static_cast<int>(at - model.begin()) : -1);
        ASSERT_EQ(a.LowerBound(p), static_cast<size_t>(at - model.begin()));
        break;
      }
      case 7: {  // a range of keys out at once, now and then
        if (pick(0, 20) != 0) break;
        const int lo = pick(0, 500), hi = lo + pick(0, 30);
        const auto out = [&](const Item* x) { return x->key >= lo && x->key <= hi; };
        const auto first = std::find_if(model.begin(), model.end(), out);
        const size_t expected = static_cast<size_t>(first - model.begin());
        model.erase(std::remove_if(model.begin(), model.end(), out), model.end());
        ASSERT_EQ(a.RemoveIf(out), expected);
        break;
      }
      case 8: {  // element access, jumps of the iterator, and a search through the iterators
        const int k = pick(0, static_cast<int>(model.size()) - 1);
        ASSERT_EQ(a[static_cast<size_t>(k)], model[static_cast<size_t>(k)]);
        const auto it = a.begin() + k;
        ASSERT_EQ(*it, model[static_cast<size_t>(k)]);
        ASSERT_EQ(it - a.begin(), k);
        ASSERT_EQ(*(a.end() - (static_cast<int>(model.size()) - k)), model[static_cast<size_t>(k)]);
        const int j = pick(0, static_cast<int>(model.size()) - 1);
        ASSERT_EQ(*(it + (j - k)), model[static_cast<size_t>(j)]);
        ASSERT_EQ(it[j - k], model[static_cast<size_t>(j)]);
        Item probe;
        probe.key = pick(-1, 501);
        const auto found = std::lower_bound(a.begin(), a.end(), &probe, less);
        ASSERT_EQ(found - a.begin(), std::lower_bound(model.begin(), model.end(), &probe, less) - model.begin());
        ASSERT_EQ(a.front(), model.front());
        ASSERT_EQ(a.back(), model.back());
        break;
      }
      default: {  // a partition by key
        const int t = pick(-1, 501);
        const auto below = [t](const Item* x) { return x->key < t; };
        ASSERT_EQ(a.PartitionPoint(below),
                  static_cast<size_t>(std::partition_point(model.begin(), model.end(), below) - model.begin()));
        break;
      }
    }
    ASSERT_TRUE(same());
  }
  // Built whole from a sorted list, copied, swapped, emptied.
  Array built(model);
  ASSERT_TRUE(std::equal(built.begin(), built.end(), model.begin(), model.end()));
  Array copy = built;
  Array empty;
  copy.swap(empty);
  EXPECT_TRUE(copy.empty());
  EXPECT_TRUE(std::equal(empty.begin(), empty.end(), model.begin(), model.end()));
  empty.clear();
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_THROW(empty.RemoveAt(0), std::out_of_range);
}

TEST(NoteOrder, EndsBeforeStartsAndAddressTies) {
  TNotes doc;
  TNote* a = doc.NewNote(0, 10, 0, 0, 0, 1, 1);
  TNote* b = doc.NewNote(10, 20, 0, 0, 0, 1, 1);
  TNote* c = doc.NewNote(10, 15, 0, 0, 0, 1, 1);
  EXPECT_LT(TNoteEvent::Compare(a->end, b->start), 0);
  EXPECT_EQ(TNoteEvent::Compare(a->end, a->end), 0);
  EXPECT_NE(TNoteEvent::Compare(b->start, c->start), 0);
  EXPECT_EQ(TNote::Compare(*b, *b), 0);
  EXPECT_EQ(TNote::Compare(*b, *c) < 0, std::less<TNote*>()(b, c));
  // After the events at 10: b and c sound, a does not.
  const int last10 = doc.events.FindLastAtOrBefore(10);
  const std::vector<TNote*> sounding = doc.SoundingAfter(last10);
  EXPECT_EQ(std::set<TNote*>(sounding.begin(), sounding.end()), (std::set<TNote*>{b, c}));
}

TEST(NoteMap, RangeQueryEdges) {
  TNotes doc;
  std::vector<TNote*> out;
  doc.GetNotesInRange(out, 0, 100);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(doc.GetLastTime(), 0);
  TNote* a = doc.NewNote(0, 10, 5, 0, 0, 1, 1);
  TNote* b = doc.NewNote(20, 30, 5, 0, 0, 1, 1);
  TNote* c = doc.NewNote(5, 40, 5, 0, 0, 1, 1);
  EXPECT_EQ(doc.GetLastTime(), 40);
  const auto query = [&](int32_t t1, int32_t t2) {
    std::vector<TNote*> r{nullptr};  // the list given in is appended to
    doc.GetNotesInRange(r, t1, t2);
    EXPECT_EQ(r.front(), nullptr);
    return std::set<TNote*>(r.begin() + 1, r.end());
  };
  EXPECT_EQ(query(10, 10), (std::set<TNote*>{c}));     // a ends exactly at 10: not returned
  EXPECT_EQ(query(12, 20), (std::set<TNote*>{c, b}));  // b starts exactly at 20: returned
  EXPECT_EQ(query(20, 12), (std::set<TNote*>{c, b}));  // reversed bounds
  EXPECT_EQ(query(-5, -1), (std::set<TNote*>{}));
  EXPECT_EQ(query(-5, 0), (std::set<TNote*>{a}));
  EXPECT_EQ(query(40, 50), (std::set<TNote*>{}));
  EXPECT_EQ(query(39, 39), (std::set<TNote*>{c}));
}

// ---- Randomized differential test against a brute-force model -------------------------------------------

struct ModelNote {
  int32_t start, end;
  uint8_t key;
};

class NoteModel {
public:
  std::map<TNote*, ModelNote> notes;

  std::vector<TNote*> OfKey(int key) const {
    std::vector<TNote*> r;
    for (const auto& [p, m] : notes)
      if (key < 0 || m.key == key) r.push_back(p);
    return r;
  }
};

bool NoteLess(const TNote* a, const TNote* b) {
  if (a->StartTime() != b->StartTime()) return a->StartTime() < b->StartTime();
  return std::less<const TNote*>()(a, b);
}

// Checks every invariant of one map against a recomputation from its plain list of notes.
::testing::AssertionResult MapMatches(const TNoteMap& map, std::vector<TNote*> expected, int slot) {
  std::sort(expected.begin(), expected.end(), NoteLess);
  if (std::vector<TNote*>(map.notes.begin(), map.notes.end()) != expected)
    return ::testing::AssertionFailure() << "note list differs (" << map.notes.size() << " vs " << expected.size() << ")";
  for (size_t i = 0; i < expected.size(); ++i)
    if (map.IndexOf(expected[i]) != static_cast<int>(i)) return ::testing::AssertionFailure() << "index of note " << i;
  std::vector<TNoteEvent*> events;
  for (TNote* n : expected) {
    events.push_back(&n->start);
    events.push_back(&n->end);
  }
  std::sort(events.begin(), events.end(), [](const TNoteEvent* a, const TNoteEvent* b) {
    if (a->time != b->time) return a->time < b->time;
    if (a->kind != b->kind) return a->kind < b->kind;
    return std::less<const TNote*>()(a->note, b->note);
  });
  if (std::vector<TNoteEvent*>(map.events.begin(), map.events.end()) != events)
    return ::testing::AssertionFailure() << "event list differs";
  std::set<TNote*, std::less<TNote*>> sounding;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i]->kind == TNoteEvent::kStart)
      sounding.insert(events[i]->note);
    else
      sounding.erase(events[i]->note);
    if (map.SoundingAfter(static_cast<int>(i)) != std::vector<TNote*>(sounding.begin(), sounding.end()))
      return ::testing::AssertionFailure() << "sounding list of event " << i << " at time " << events[i]->time << " of slot " << slot;
  }
  const int32_t last = expected.empty() ? 0 : events.back()->time;
  if (map.GetLastTime() != last) return ::testing::AssertionFailure() << "last time";
  return ::testing::AssertionSuccess();
}

// The answer of a range query, recomputed: the notes sounding at a in pointer order, then the notes starting
// in (a, b] in note order.
std::vector<TNote*> ExpectedRange(std::vector<TNote*> notes, int32_t t1, int32_t t2) {
  const int32_t a = std::min(t1, t2), b = std::max(t1, t2);
  std::vector<TNote*> atA, after;
  for (TNote* n : notes) {
    if (n->StartTime() <= a && n->EndTime() > a) atA.push_back(n);
    if (n->StartTime() > a && n->StartTime() <= b) after.push_back(n);
  }
  std::sort(atA.begin(), atA.end(), std::less<TNote*>());
  std::sort(after.begin(), after.end(), NoteLess);
  atA.insert(atA.end(), after.begin(), after.end());
  return atA;
}

TEST(NoteMapDifferential, RandomEditsMatchBruteForce) {
  const unsigned seed = 20240611;
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const uint8_t keys[] = {0, 1, 2, 83, 255};
  auto randomKey = [&] { return keys[pick(0, 4)]; };

  TNotes doc, other;
  NoteModel model, otherModel;
  auto randomNote = [&](NoteModel& m) {
    auto it = m.notes.begin();
    std::advance(it, pick(0, static_cast<int>(m.notes.size()) - 1));
    return it->first;
  };

  for (int step = 0; step < 2500; ++step) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const int op = model.notes.empty() ? 0 : pick(0, 13);
    TNote* n = model.notes.empty() ? nullptr : randomNote(model);
    switch (op) {
      case 0:
      case 1: {  // a new note; an end not after the start gives length 1
        const int32_t s = pick(-20, 300), e = pick(-20, 320);
        const uint8_t k = randomKey();
        TNote* p = doc.NewNote(s, e, k, pick(-3000, 100), 0, 1, 1);
        model.notes[p] = {s, e > s ? e : s + 1, k};
        break;
      }
      case 2:  // removal
        if (model.notes.size() > 40 || pick(0, 1)) {
          doc.RemoveNote(n);
          model.notes.erase(n);
          delete n;
        }
        break;
      case 3: {
        const int32_t s = pick(-40, 320);
        const int32_t len = model.notes[n].end - model.notes[n].start;
        n->Move(s);
        model.notes[n].start = s;
        model.notes[n].end = s + len;
        break;
      }
      case 4: {
        const int32_t t = pick(-40, 340);
        n->SetStart(t);
        ModelNote& m = model.notes[n];
        m.start = std::min(t, m.end - 1);
        break;
      }
      case 5: {
        const int32_t t = pick(-40, 340);
        n->SetEnd(t);
        ModelNote& m = model.notes[n];
        m.end = std::max(t, m.start + 1);
        break;
      }
      case 6: {
        const int32_t len = pick(-5, 60);
        n->SetLength(len);
        ModelNote& m = model.notes[n];
        m.end = std::max(m.start + len, m.start + 1);
        break;
      }
      case 7: {
        const uint8_t k = randomKey();
        doc.SetNoteKey(n, k);
        model.notes[n].key = k;
        break;
      }
      case 8: {  // assignment from another note of the document
        TNote* src = randomNote(model);
        n->Assign(*src);
        model.notes[n] = model.notes[src];
        EXPECT_TRUE(n->Equals(*src));
        break;
      }
      case 9: {  // to the other document and, sometimes, back
        n->MoveTo(other);
        otherModel.notes[n] = model.notes[n];
        model.notes.erase(n);
        if (pick(0, 1)) {
          TNote* back = randomNote(otherModel);
          back->MoveTo(doc);
          model.notes[back] = otherModel.notes[back];
          otherModel.notes.erase(back);
        }
        break;
      }
      case 10: {
        TNote* copy = doc.CopyNote(*n);
        model.notes[copy] = model.notes[n];
        EXPECT_TRUE(copy->Equals(*n));
        break;
      }
      case 12: {  // several notes at once, in any order, some at the same times and of one key
        if (model.notes.size() > 50) break;  // keeps the document at the size the other edits keep it
        std::vector<TNotes::TNewNote> batch;
        const int count = pick(1, 12);
        for (int i = 0; i < count; ++i) {
          const int32_t s = i > 0 && pick(0, 3) == 0 ? batch.back().start : pick(-20, 300);
          batch.push_back({s, pick(-20, 320), randomKey(), pick(-3000, 100), static_cast<int8_t>(pick(-1, 5)),
                           static_cast<uint8_t>(pick(1, 4)), static_cast<uint8_t>(pick(1, 16))});
        }
        const std::vector<TNote*> made = doc.NewNotes(batch);
        ASSERT_EQ(made.size(), batch.size());
        for (size_t i = 0; i < made.size(); ++i) {
          const TNotes::TNewNote& e = batch[i];
          const int32_t end = e.end > e.start ? e.end : e.start + 1;
          EXPECT_EQ(made[i]->StartTime(), e.start);
          EXPECT_EQ(made[i]->EndTime(), end);
          EXPECT_EQ(made[i]->volume, e.volume);
          EXPECT_EQ(made[i]->program, e.program);
          EXPECT_EQ(made[i]->track, e.track);
          EXPECT_EQ(made[i]->channel, e.channel);
          EXPECT_EQ(made[i]->flags.load(), nfAudible);
          model.notes[made[i]] = {e.start, end, e.key};
        }
        break;
      }
      case 13: {  // several notes out at once: a random part of the document, of any keys
        if (model.notes.size() < 30) break;  // keeps the document at the size the other edits keep it
        std::vector<TNote*> out;
        for (const auto& entry : model.notes)
          if (pick(0, 3) == 0) out.push_back(entry.first);
        doc.RemoveNotes(out);
        for (TNote* p : out) {
          model.notes.erase(p);
          delete p;
        }
        break;
      }
      case 11: {  // range queries against the recomputation
        for (int q = 0; q < 4; ++q) {
          const int32_t t1 = pick(-30, 340), t2 = pick(-30, 340);
          std::vector<TNote*> got;
          doc.GetNotesInRange(got, t1, t2);
          ASSERT_EQ(got, ExpectedRange(model.OfKey(-1), t1, t2)) << "range " << t1 << ".." << t2;
          const uint8_t ka = randomKey(), kb = randomKey();
          std::vector<TNote*> byKey, expected;
          doc.GetNotesInKeyRange(byKey, ka, kb, t1, t2);
          for (int k = std::min(ka, kb); k <= std::max(ka, kb); ++k) {
            const auto part = ExpectedRange(model.OfKey(k), t1, t2);
            expected.insert(expected.end(), part.begin(), part.end());
          }
          ASSERT_EQ(byKey, expected) << "keys " << int(ka) << ".." << int(kb);
        }
        break;
      }
    }
    for (const auto& [p, m] : model.notes) {
      ASSERT_EQ(p->StartTime(), m.start);
      ASSERT_EQ(p->EndTime(), m.end);
      ASSERT_EQ(p->key, m.key);
      ASSERT_EQ(p->owner, &doc);
    }
    ASSERT_TRUE(MapMatches(doc, model.OfKey(-1), 0));
    ASSERT_TRUE(MapMatches(other, otherModel.OfKey(-1), 0));
    for (uint8_t k : keys) {
      ASSERT_TRUE(MapMatches(doc.keyMaps[k], model.OfKey(k), 1)) << "key map " << int(k);
      ASSERT_TRUE(MapMatches(other.keyMaps[k], otherModel.OfKey(k), 1)) << "other key map " << int(k);
    }
  }
  // No note strayed into a key map it does not belong to.
  size_t indexed = 0;
  for (const TNoteMap& map : doc.keyMaps) indexed += map.notes.size();
  EXPECT_EQ(indexed, model.notes.size());
}

// Large batches with many equal times, before, among and after the notes a document already has, each
// followed by a batch removal of a third of the document.
TEST(NoteMapDifferential, NotesAddedAtOnceMatchBruteForce) {
  std::mt19937 random(77);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  TNotes doc;
  std::vector<TNote*> all;
  for (int i = 0; i < 300; ++i) all.push_back(doc.NewNote(pick(400, 700), pick(400, 760), static_cast<uint8_t>(pick(0, 3)), 0, 0, 1, 1));
  EXPECT_TRUE(doc.NewNotes({}).empty());
  ASSERT_TRUE(MapMatches(doc, all, 0));

  const struct {
    int count, from, to;
  } batches[] = {{2000, 0, 1000}, {500, 1000, 1100}, {500, -100, 0}, {1, 650, 651}};
  for (const auto& b : batches) {
    SCOPED_TRACE(::testing::Message() << b.count << " notes in " << b.from << ".." << b.to);
    std::vector<TNotes::TNewNote> batch;
    for (int i = 0; i < b.count; ++i) {
      const int32_t start = pick(b.from, b.to);
      batch.push_back({start, start + pick(-2, 80), static_cast<uint8_t>(pick(0, 3)), 0, 0, 1, 1});
    }
    const std::vector<TNote*> made = doc.NewNotes(batch);
    all.insert(all.end(), made.begin(), made.end());
    // Every third note of the document goes again, in one batch.
    std::vector<TNote*> out, kept;
    for (size_t i = 0; i < all.size(); ++i) (i % 3 == 1 ? out : kept).push_back(all[i]);
    doc.RemoveNotes(out);
    for (TNote* n : out) delete n;
    all = kept;
    ASSERT_TRUE(MapMatches(doc, all, 0));
    for (int k = 0; k < 4; ++k) {
      std::vector<TNote*> ofKey;
      for (TNote* n : all)
        if (n->key == k) ofKey.push_back(n);
      ASSERT_TRUE(MapMatches(doc.keyMaps[k], ofKey, 1)) << "key map " << k;
    }
  }
}

}  // namespace

namespace {

// What sounds after the event at `index`, recomputed from the whole event list.
std::vector<TNote*> SoundingByScan(const TNoteMap& map, int index) {
  std::vector<TNote*> out;
  for (int m = 0; m <= index; ++m) {
    const TNoteEvent* e = map.events[m];
    if (e->kind != TNoteEvent::kStart) continue;
    const int end = map.events.Find(&e->note->end);
    if (end > index) out.push_back(e->note);
  }
  std::sort(out.begin(), out.end(), std::less<TNote*>());
  return out;
}

}  // namespace

// A document large enough for many checkpoints of what sounds, sparse and dense by turns (a stretch where
// 400 notes overlap), edited at random places between questions asked at random events: every answer
// equals the recomputation, whatever the edits dropped of the checkpoints and the questions rebuilt.
TEST(NoteMapDifferential, SoundingAfterHoldsThroughEditsOfALargeDocument) {
  std::mt19937 random(77);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  TNotes doc;
  std::vector<TNotes::TNewNote> entries;
  for (int i = 0; i < 3000; ++i) {
    const int32_t s = pick(0, 100000);
    entries.push_back({s, s + pick(1, 2000), static_cast<uint8_t>(pick(0, 3)), 0, 0, 1, 1});
  }
  for (int i = 0; i < 400; ++i) entries.push_back({50000 + i, 60000 + i, static_cast<uint8_t>(i % 4), 0, 0, 1, 1});
  doc.NewNotes(entries);
  auto check = [&](int questions) {
    for (int q = 0; q < questions; ++q) {
      const int index = pick(0, static_cast<int>(doc.events.size()) - 1);
      ASSERT_EQ(doc.SoundingAfter(index), SoundingByScan(doc, index)) << "event " << index;
      const int key = pick(0, 3);
      const TNoteMap& map = doc.keyMaps[key];
      const int keyIndex = pick(0, static_cast<int>(map.events.size()) - 1);
      ASSERT_EQ(map.SoundingAfter(keyIndex), SoundingByScan(map, keyIndex)) << "key " << key << " event " << keyIndex;
    }
  };
  check(200);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    TNote* n = doc.notes[pick(0, static_cast<int>(doc.notes.size()) - 1)];
    switch (pick(0, 5)) {
      case 0:
        n->Move(pick(0, 100000));
        break;
      case 1:
        n->SetEnd(n->EndTime() + pick(-3000, 3000));
        break;
      case 2:
        n->SetStart(n->StartTime() + pick(-3000, 3000));
        break;
      case 3:
        doc.SetNoteKey(n, static_cast<uint8_t>(pick(0, 3)));
        break;
      case 4:
        doc.RemoveNote(n);
        delete n;
        break;
      default: {
        const int32_t s = pick(0, 100000);
        doc.NewNote(s, s + pick(1, 5000), static_cast<uint8_t>(pick(0, 3)), 0, 0, 1, 1);
        break;
      }
    }
    check(3);
  }
  // Past the last event and before the first.
  EXPECT_EQ(doc.SoundingAfter(static_cast<int>(doc.events.size()) - 1), std::vector<TNote*>{});
  EXPECT_EQ(doc.SoundingAfter(-1), std::vector<TNote*>{});
}
