// The undo journal: its records, groups and limits, what undo restores, and what it never records.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "documents/TNEState.h"
#include "noteeditor/journal/NoteFields.h"
#include "noteeditor/journal/TNoteProcessor.h"
#include "tests/noteeditor/JournalTestUtil.h"

namespace {

using journaltest::IdentityOf;
using journaltest::IndexesHold;
using journaltest::JournalHolds;
using journaltest::Snapshot;
using journaltest::Steps;
using K = TNoteProcessor::TOperationKind;
using P = TNoteProcessor;

std::vector<K> Kinds(const TNoteProcessor& journal) {
  std::vector<K> out;
  for (const auto& op : journal.Operations()) out.push_back(op.kind);
  return out;
}

class Journal : public ::testing::Test {
protected:
  void SetUp() override {
    notes = TPtr<TNotes>::New();
    journal.SetNotes(notes);
    attributes.velocity = 100;
    attributes.program = 5;
    attributes.track = 2;
    attributes.channel = 3;
    journal.SetNewNoteAttributes(&attributes);
  }
  TNote* Add(int32_t start, int32_t end, uint8_t key, int32_t volume = -500) {
    return notes->NewNote(start, end, key, volume, 0, 1, 1);
  }

  TPtr<TNotes> notes;
  TNoteProcessor journal;
  NENoteAttributes attributes;
};

TEST_F(Journal, CreatedNoteTakesTheNewNoteAttributes) {
  TNote* n = journal.CreateNote(100, 300, 40, false);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->owner, notes.Get());
  EXPECT_EQ(n->StartTime(), 100);
  EXPECT_EQ(n->EndTime(), 300);
  EXPECT_EQ(n->key, 40);
  // The loudest volume that shows, and plays, as velocity 100; the plain quotient (100 x 693 - 83160) / 30
  // = -462 would be 101.
  EXPECT_EQ(n->volume, -463);
  EXPECT_EQ(n->program, 5);
  EXPECT_EQ(n->track, 2);
  EXPECT_EQ(n->channel, 3);
  EXPECT_EQ(n->flags.load(), nfAudible);
  EXPECT_EQ(Kinds(journal), (std::vector<K>{P::okGroupStart, P::okCreated}));
  EXPECT_EQ(journal.Operations()[1].note, n);

  // A start at or past the end gives one sample; the program of an unmatched name (-1) means none.
  attributes.program = static_cast<uint32_t>(-1);
  TNote* m = journal.CreateNote(500, 500, 0, false);
  EXPECT_EQ(m->EndTime(), 501);
  EXPECT_EQ(m->program, -1);
  EXPECT_EQ(Steps(journal), 2);
}

TEST_F(Journal, PluginAttributesServeWhenNoneWereGiven) {
  TNoteProcessor own;
  own.SetNotes(notes);
  NENoteAttributes& plugin = GetNENoteAttributes();
  const NENoteAttributes saved = plugin;
  plugin.velocity = 127;
  plugin.channel = 9;
  TNote* n = own.CreateNote(0, 10, 1, false);
  EXPECT_EQ(n->volume, (127 * 693 - 83160) / 30);
  EXPECT_EQ(n->channel, 9);
  plugin = saved;
}

TEST_F(Journal, GluedCreationIsOneStepUndoneNewestFirst) {
  TNote* a = Add(0, 150, 40, -100);
  TNote* b = Add(250, 400, 40, -900);
  TNote* other = Add(120, 260, 41);  // another key: never glued
  const auto before = IdentityOf(*notes);
  TNote* n = journal.CreateNote(120, 260, 40, true);
  EXPECT_EQ(Kinds(journal), (std::vector<K>{P::okGroupStart, P::okCreated, P::okModified, P::okDeleted,
                                            P::okModified, P::okDeleted}));
  ASSERT_EQ(notes->notes.size(), 2u);
  EXPECT_EQ(n->StartTime(), 0);
  EXPECT_EQ(n->EndTime(), 400);
  EXPECT_EQ(n->volume, -100);  // the largest of the three
  EXPECT_EQ(a->owner, nullptr);
  EXPECT_EQ(b->owner, nullptr);
  EXPECT_EQ(other->owner, notes.Get());
  EXPECT_EQ(journal.StoreSize(), 4u);
  EXPECT_TRUE(JournalHolds(journal));
  EXPECT_TRUE(IndexesHold(*notes));

  bool inNotes = true;
  // The newest record deleted the second glued note: it is held by the journal now.
  const TNote* peeked = journal.PeekUndo(inNotes);
  EXPECT_FALSE(inNotes);
  EXPECT_TRUE(peeked == a || peeked == b);

  journal.Undo();
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_EQ(journal.GetLastNote(), nullptr);  // the last record undone was the creation
  EXPECT_EQ(IdentityOf(*notes), before);      // the very same objects with their old values
  EXPECT_EQ(journal.StoreSize(), 0u);
  EXPECT_TRUE(IndexesHold(*notes));
}

TEST_F(Journal, GlueTakesCandidatesOnce) {
  // c only overlaps what the note reaches after gluing b: it stays.
  TNote* n = Add(100, 200, 7);
  TNote* b = Add(150, 300, 7);
  TNote* c = Add(280, 400, 7);
  journal.BeginGroup();
  journal.BeginModify(n);
  n->SetEnd(160);
  EXPECT_TRUE(journal.EndModify(n, true));
  journal.EndGroup();
  EXPECT_EQ(b->owner, nullptr);
  EXPECT_EQ(c->owner, notes.Get());
  EXPECT_EQ(n->EndTime(), 300);
  EXPECT_EQ(Steps(journal), 1);
}

TEST_F(Journal, GlueOverlappingAloneRecordsNothing) {
  TNote* n = Add(100, 200, 7);
  Add(200 + 1, 300, 7);  // starts after the end
  Add(0, 100, 7);        // ends where the note starts
  Add(100, 200, 8);      // another key
  EXPECT_FALSE(journal.GlueOverlapping(n));
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_FALSE(journal.CanUndo());
  EXPECT_FALSE(journal.GlueOverlapping(nullptr));
}

TEST_F(Journal, GlueReachesANoteStartingAtTheEnd) {
  // The range of the glue is [start, end]: a note starting exactly at the end joins.
  TNote* n = Add(100, 200, 7);
  TNote* next = Add(200, 300, 7);
  EXPECT_TRUE(journal.GlueOverlapping(n));
  EXPECT_EQ(next->owner, nullptr);
  EXPECT_EQ(n->EndTime(), 300);
}

TEST_F(Journal, UnchangedModificationRecordsNothing) {
  TNote* n = Add(100, 200, 7);
  journal.BeginModify(n);
  EXPECT_TRUE(journal.IsGroupOpen());
  EXPECT_EQ(Kinds(journal), (std::vector<K>{P::okGroupStart, P::okPending}));
  EXPECT_EQ(journal.Operations()[1].copy, n);
  EXPECT_EQ(journal.StoreSize(), 1u);
  n->SetEnd(250);
  n->SetEnd(200);  // and back
  EXPECT_FALSE(journal.EndModify(n, true));
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_FALSE(journal.IsGroupOpen());
  EXPECT_EQ(journal.StoreSize(), 0u);
}

TEST_F(Journal, PlayingMarkIsNoChange) {
  // Playback sets and clears the mark on its own thread: it neither makes a change nor is undone.
  TNote* n = Add(100, 200, 7);
  journal.BeginModify(n);
  n->flags.fetch_or(nfPlaying);
  EXPECT_FALSE(journal.EndModify(n, false));
  EXPECT_TRUE(journal.Operations().empty());

  journal.BeginModify(n);  // the copy is taken with the mark set
  n->flags.fetch_and(~nfPlaying);
  n->flags.fetch_xor(nfAudible);
  EXPECT_TRUE(journal.EndModify(n, false));
  n->flags.fetch_or(nfPlaying);  // playing again when the user undoes
  journal.Undo();
  EXPECT_EQ(n->flags.load(), nfAudible | nfPlaying);
  n->flags.fetch_and(~nfPlaying);
  journal.BeginModify(n);
  n->flags.fetch_xor(nfAudible);
  journal.EndModify(n, false);
  journal.Undo();
  EXPECT_EQ(n->flags.load(), nfAudible);  // a mark absent at the undo is not brought back
}

TEST_F(Journal, ModificationUndoRestoresEveryField) {
  TNote* n = notes->NewNote(1000, 2000, 10, -300, 4, 2, 3);
  n->flags = nfAudible | nfReserved;
  n->user = 99;
  const auto before = IdentityOf(*notes);
  journal.BeginModify(n);
  n->Move(50000);
  n->SetEnd(50001);
  notes->SetNoteKey(n, 80);
  n->volume = 7;
  n->program = -1;
  n->track = 9;
  n->channel = 16;
  n->flags = nfProvisional;
  n->user = 5;  // not the journal's: it stays
  EXPECT_TRUE(journal.EndModify(n, false));
  journal.Undo();
  EXPECT_EQ(journal.GetLastNote(), n);
  auto expected = before;
  expected[n].user = 5;
  EXPECT_EQ(IdentityOf(*notes), expected);
  EXPECT_TRUE(IndexesHold(*notes));
}

TEST_F(Journal, UndoRestoresSpansAtTheEdgesOfTime) {
  // A long note restored to a span near the last time, and back: a move that keeps the length would stop
  // short of the stored start.
  const struct {
    int32_t from0, from1, to0, to1;
  } cases[] = {
      {0, INT_MAX, INT_MAX - 10, INT_MAX},
      {INT_MAX - 10, INT_MAX, 0, INT_MAX},
      {-1000, 5, 10, 20},
      {10, 20, -1000, 5},
      {0, 100, 50, 60},
      {50, 60, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from0 << ".." << c.from1 << " -> " << c.to0 << ".." << c.to1);
    TNote* n = Add(c.to0, c.to1, 3);
    journal.BeginModify(n);
    SetNoteSpan(*n, c.from0, c.from1);
    EXPECT_EQ(n->StartTime(), c.from0);
    EXPECT_EQ(n->EndTime(), c.from1);
    ASSERT_TRUE(journal.EndModify(n, false));
    journal.Undo();
    EXPECT_EQ(n->StartTime(), c.to0);
    EXPECT_EQ(n->EndTime(), c.to1);
    EXPECT_TRUE(IndexesHold(*notes));
  }
}

TEST_F(Journal, DeletedNoteComesBackAsTheSameObject) {
  TNote* n = Add(100, 200, 7);
  n->user = 1234;
  journal.DeleteNote(n);
  EXPECT_TRUE(notes->notes.empty());
  EXPECT_TRUE(notes->keyMaps[7].notes.empty());
  EXPECT_EQ(n->owner, nullptr);
  bool inNotes = true;
  EXPECT_EQ(journal.PeekUndo(inNotes), n);
  EXPECT_FALSE(inNotes);
  journal.Undo();
  ASSERT_EQ(notes->notes.size(), 1u);
  EXPECT_EQ(notes->notes[0], n);
  EXPECT_EQ(n->owner, notes.Get());
  EXPECT_EQ(n->user, 1234u);
  EXPECT_EQ(journal.GetLastNote(), n);
  EXPECT_TRUE(IndexesHold(*notes));
  // A note that is not in the notes (held, or never there) is refused.
  journal.DeleteNote(nullptr);
  TNotes elsewhere;
  journal.DeleteNote(elsewhere.NewNote(0, 5, 1, 0, 0, 1, 1));
  EXPECT_TRUE(journal.Operations().empty());
}

TEST_F(Journal, PeekTellsWhereTheNoteIs) {
  bool inNotes = true;
  EXPECT_EQ(journal.PeekUndo(inNotes), nullptr);
  EXPECT_FALSE(inNotes);
  TNote* n = journal.CreateNote(0, 10, 1, false);
  EXPECT_EQ(journal.PeekUndo(inNotes), n);
  EXPECT_TRUE(inNotes);
  journal.BeginModify(n);
  n->SetEnd(20);
  journal.EndModify(n, false);
  EXPECT_EQ(journal.PeekUndo(inNotes), n);
  EXPECT_TRUE(inNotes);
  journal.DeleteNote(n);
  EXPECT_EQ(journal.PeekUndo(inNotes), n);
  EXPECT_FALSE(inNotes);
  // Each undo takes one step back: the deletion, the modification, the creation.
  journal.Undo();
  EXPECT_EQ(journal.GetLastNote(), n);
  EXPECT_EQ(n->EndTime(), 20);
  journal.Undo();
  EXPECT_EQ(journal.GetLastNote(), n);
  EXPECT_EQ(n->EndTime(), 10);
  journal.Undo();
  EXPECT_EQ(journal.GetLastNote(), nullptr);
  EXPECT_TRUE(notes->notes.empty());
}

TEST_F(Journal, UndoDoesNothingWithAGroupOpenOrNoRecord) {
  journal.Undo();
  EXPECT_EQ(journal.GetLastNote(), nullptr);
  TNote* n = Add(0, 100, 1);
  journal.DeleteNote(Add(200, 300, 1));
  journal.BeginModify(n);
  n->SetEnd(50);
  EXPECT_FALSE(journal.CanUndo());
  journal.Undo();
  journal.UndoOne();
  EXPECT_EQ(notes->notes.size(), 1u);
  EXPECT_EQ(Kinds(journal), (std::vector<K>{P::okGroupStart, P::okDeleted, P::okGroupStart, P::okPending}));
  EXPECT_TRUE(journal.EndModify(n, false));
  EXPECT_TRUE(journal.CanUndo());
  journal.Undo();
  journal.Undo();
  EXPECT_EQ(notes->notes.size(), 2u);
  EXPECT_EQ(n->EndTime(), 100);
  journal.Undo();  // nothing left
  EXPECT_EQ(notes->notes.size(), 2u);
}

TEST_F(Journal, GroupsNestAndEmptyGroupsVanish) {
  TNote* a = Add(0, 100, 1);
  TNote* b = Add(500, 600, 2);
  journal.BeginGroup();
  journal.BeginGroup();
  EXPECT_EQ(journal.Depth(), 2);
  journal.EndGroup();
  journal.EndGroup();
  EXPECT_TRUE(journal.Operations().empty());  // nothing recorded: no step

  journal.BeginGroup();
  journal.DeleteNote(a);  // its own group nests inside
  EXPECT_EQ(journal.Depth(), 1);
  journal.BeginModify(b);
  b->Move(0);
  journal.EndModify(b, false);
  journal.CreateNote(700, 800, 3, false);
  journal.EndGroup();
  EXPECT_FALSE(journal.IsGroupOpen());
  EXPECT_EQ(Kinds(journal), (std::vector<K>{P::okGroupStart, P::okDeleted, P::okModified, P::okCreated}));
  EXPECT_TRUE(JournalHolds(journal));
  journal.Undo();  // the whole group at once
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_EQ(Snapshot(*notes).size(), 2u);
  EXPECT_EQ(b->StartTime(), 500);
  EXPECT_EQ(a->owner, notes.Get());

  journal.EndGroup();  // an end without a begin changes nothing
  EXPECT_FALSE(journal.IsGroupOpen());
  EXPECT_EQ(journal.Depth(), 0);
}

TEST_F(Journal, EndModifyWithoutItsBeginDoesNothing) {
  TNote* a = Add(0, 100, 1);
  TNote* b = Add(200, 300, 1);
  EXPECT_FALSE(journal.EndModify(a, false));  // nothing begun
  EXPECT_TRUE(journal.Operations().empty());
  journal.BeginModify(a);
  a->SetEnd(50);
  EXPECT_FALSE(journal.EndModify(b, false));  // another note: the modification of a stays open
  EXPECT_TRUE(journal.IsGroupOpen());
  EXPECT_TRUE(journal.EndModify(a, false));
  EXPECT_FALSE(journal.IsGroupOpen());
  EXPECT_EQ(Steps(journal), 1);
}

TEST_F(Journal, QueryRangeAsksTheMainIndex) {
  TNote* a = Add(0, 100, 1);
  TNote* b = Add(50, 60, 9);
  TNote* c = Add(90, 200, 2);
  Add(300, 400, 1);
  std::vector<TNote*> out{nullptr};
  journal.QueryRange(out, 55, 95);
  // Sounding at 55 (in address order), then starting in (55, 95].
  std::vector<TNote*> sounding{a, b};
  std::sort(sounding.begin(), sounding.end(), std::less<TNote*>());
  sounding.push_back(c);
  EXPECT_EQ(out, sounding);
}

TEST_F(Journal, AnotherNotesObjectForgetsTheJournal) {
  TNote* a = Add(0, 100, 1);
  journal.DeleteNote(a);
  journal.CreateNote(0, 10, 1, false);
  journal.SetNotes(notes);  // the same object: nothing is forgotten
  EXPECT_EQ(Steps(journal), 2);
  TPtr<TNotes> other = TPtr<TNotes>::New();
  journal.SetNotes(other);
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_EQ(journal.StoreSize(), 0u);
  EXPECT_EQ(journal.GetNotes().Get(), other.Get());
  EXPECT_EQ(notes->notes.size(), 1u);  // the created note stays with its document
}

// The journal has no length limit: thousands of steps, undone one by one, each back to where it was.
TEST_F(Journal, LongJournalUndoesStepByStep) {
  std::vector<TNote*> base;
  for (int i = 0; i < 50; ++i) base.push_back(Add(i * 100, i * 100 + 150, static_cast<uint8_t>(i % 3)));
  std::vector<std::vector<journaltest::PlainNote>> history;
  const int kSteps = 4000;
  for (int s = 0; s < kSteps; ++s) {
    history.push_back(Snapshot(*notes));
    TNote* n = notes->notes[static_cast<size_t>((s * 7) % notes->notes.size())];
    switch (s % 4) {
      case 0:
      case 1:
        journal.BeginModify(n);
        n->Move(n->StartTime() + (s % 8 < 4 ? 3 : -3));
        journal.EndModify(n, false);
        break;
      case 2:
        journal.DeleteNote(n);
        break;
      case 3:
        journal.CreateNote((s * 13) % 5000, (s * 13) % 5000 + 40, s % 3, false);
        break;
    }
  }
  EXPECT_EQ(Steps(journal), kSteps);
  EXPECT_TRUE(JournalHolds(journal));
  for (int s = kSteps; s-- > 0;) {
    journal.Undo();
    ASSERT_EQ(Snapshot(*notes), history[static_cast<size_t>(s)]) << "after undoing step " << s;
  }
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_EQ(journal.StoreSize(), 0u);
  EXPECT_TRUE(IndexesHold(*notes));
}

// The copies of one note edited over and over lie on top of each other; they stay out of any index, so the
// journal grows by one copy a step.
TEST_F(Journal, RepeatedEditsOfOneNoteKeepOneCopyEach) {
  TNote* n = Add(10000, 30000, 40);
  const int kSteps = 20000;
  for (int s = 0; s < kSteps; ++s) {
    journal.BeginModify(n);
    n->SetEnd(30000 + (s % 2 ? 0 : 1) + s % 7);
    journal.EndModify(n, false);
  }
  EXPECT_EQ(journal.StoreSize(), static_cast<size_t>(Steps(journal)));
  EXPECT_GT(Steps(journal), kSteps / 2);
  while (journal.CanUndo()) journal.Undo();
  EXPECT_EQ(n->EndTime(), 30000);
  EXPECT_EQ(journal.StoreSize(), 0u);
}

// Destroying the journal destroys what it holds; the leak checker of the sanitizer build sees the rest.
TEST_F(Journal, DestructionFreesHeldNotes) {
  auto own = std::make_unique<TNoteProcessor>();
  own->SetNotes(notes);
  TNote* a = Add(0, 100, 1);
  own->DeleteNote(a);
  TNote* b = Add(0, 100, 2);
  own->BeginModify(b);
  b->SetEnd(70);
  own->EndModify(b, false);
  own->BeginModify(b);  // left open
  EXPECT_EQ(own->StoreSize(), 3u);
  own.reset();
  EXPECT_EQ(notes->notes.size(), 1u);
  EXPECT_TRUE(IndexesHold(*notes));
}

}  // namespace
