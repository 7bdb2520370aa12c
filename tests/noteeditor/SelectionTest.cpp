// The selection and the edits of many notes without a window: choosing notes by a box, a key and a stretch
// of time; each edit one step whose undo and redo give back the whole note list exactly (values and
// objects) with sound indexes; moves clamped at time 0 and the ends of the keys; the clipboard's forms read
// back (the MIDI file by mido); random mixes of edits, undos and redos against a plain replay.
#include <gtest/gtest.h>

#include <random>

#include "documents/TNEState.h"
#include "noteeditor/journal/NoteEditing.h"
#include "noteeditor/journal/NoteFields.h"
#include "noteeditor/selection/EditGrid.h"
#include "noteeditor/selection/NoteClipboard.h"
#include "noteeditor/selection/NoteSelection.h"
#include "noteeditor/selection/SelectionEdits.h"
#include "tests/noteeditor/JournalTestUtil.h"
#include "tests/support/TestSupport.h"

namespace {

using journaltest::IdentityOf;
using journaltest::IndexesHold;
using journaltest::JournalHolds;
using journaltest::PlainNote;
using journaltest::Snapshot;

struct SelectionFixture {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNoteProcessor journal;
  TNoteEditing editing{journal};
  SelectionFixture() { journal.SetNotes(notes); }
  TNote* Add(int32_t start, int32_t end, int key, int track = 1, int velocity = 100) {
    return notes->NewNote(start, end, static_cast<uint8_t>(key), VelocityToVolume(velocity), 0,
                          static_cast<uint8_t>(track), 1);
  }
  std::vector<TNote*> All() const { return std::vector<TNote*>(notes->notes.begin(), notes->notes.end()); }
};

std::vector<int> SelectedKeys(std::vector<TNote*> notes) {
  std::vector<int> keys;
  for (const TNote* n : notes) keys.push_back(n->key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(NoteSelectionTest, BoxKeyAndTimeChooseTheNotesTheyTouch) {
  SelectionFixture f;
  TNote* a = f.Add(0, 1000, 10);
  TNote* b = f.Add(1500, 2500, 12);
  TNote* c = f.Add(3000, 4000, 10);
  TNote* d = f.Add(800, 5000, 20);
  // A box over keys 10..12 from 900 to 1600 touches a (still sounding) and b, not c nor d (key 20).
  EXPECT_EQ(SelectedKeys(NotesInBox(*f.notes, 1600, 900, 12, 10)), (std::vector<int>{10, 12}));
  EXPECT_EQ(NotesInBox(*f.notes, 1001, 1400, 10, 12).size(), 0u);  // between a's end and b's start
  EXPECT_EQ(NotesOfKey(*f.notes, 10), (std::vector<TNote*>{a, c}));
  EXPECT_TRUE(NotesOfKey(*f.notes, 300).empty());
  // Starting within [800, 1500]: d and b (a started before).
  EXPECT_EQ(NotesStartingIn(*f.notes, 1500, 800), (std::vector<TNote*>{d, b}));

  TNoteSelection s;
  s.Apply({a, b}, TSelectMode::Replace);
  s.Apply({b, c}, TSelectMode::Toggle);  // b leaves, c joins
  EXPECT_EQ(s.Notes(), (std::vector<TNote*>{a, c}));
  s.Apply({d}, TSelectMode::Add);
  EXPECT_EQ(s.Notes(), (std::vector<TNote*>{a, d, c}));
  s.Apply({b}, TSelectMode::Replace);
  EXPECT_EQ(s.Notes(), (std::vector<TNote*>{b}));
  f.journal.DeleteNote(b);
  EXPECT_TRUE(s.DropGone(f.notes.Get()));
  EXPECT_TRUE(s.Empty());
}

// Each edit of a selection: one step; undo gives back every note exactly, the same objects; redo gives the
// edited list again.
TEST(SelectionEditsTest, EachEditIsOneStepThatUndoAndRedoRestoreExactly) {
  struct Case {
    const char* name;
    std::function<bool(TNoteEditing&, const std::vector<TNote*>&)> edit;
  };
  const Case cases[] = {
      {"delete", [](TNoteEditing& e, const std::vector<TNote*>& s) { return DeleteSelected(e, s); }},
      {"mute", [](TNoteEditing& e, const std::vector<TNote*>& s) { return ToggleMuteSelected(e, s); }},
      {"move", [](TNoteEditing& e, const std::vector<TNote*>& s) { return MoveSelected(e, s, 5000, 3); }},
      {"move back", [](TNoteEditing& e, const std::vector<TNote*>& s) { return MoveSelected(e, s, -700, -2); }},
      {"ends", [](TNoteEditing& e, const std::vector<TNote*>& s) { return ResizeSelected(e, s, 0, 900); }},
      {"starts", [](TNoteEditing& e, const std::vector<TNote*>& s) { return ResizeSelected(e, s, -300, 0); }},
      {"stretch", [](TNoteEditing& e, const std::vector<TNote*>& s) { return StretchSelected(e, s, 1.5); }},
      {"attributes", [](TNoteEditing& e, const std::vector<TNote*>& s) {
         TAttributeChange c;
         c.velocityPercent = 50;
         c.track = 3;
         return ChangeAttributes(e, s, c);
       }},
      {"duplicate", [](TNoteEditing& e, const std::vector<TNote*>& s) { return !DuplicateSelected(e, s).empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionFixture f;
    std::vector<TNote*> selected;
    for (int i = 0; i < 40; ++i) {
      TNote* n = f.Add(1000 + i * 700, 1500 + i * 900, 20 + i % 30, 1 + i % 3, 60 + i);
      if (i % 3 != 1) selected.push_back(n);
    }
    f.journal.CreateNote(100, 200, 5, false);  // an earlier step, which must stay
    const auto before = IdentityOf(*f.notes);
    const size_t steps = journaltest::Steps(f.journal);
    ASSERT_TRUE(c.edit(f.editing, selected));
    EXPECT_EQ(journaltest::Steps(f.journal), steps + 1);
    EXPECT_TRUE(IndexesHold(*f.notes));
    EXPECT_TRUE(JournalHolds(f.journal));
    const auto after = IdentityOf(*f.notes);
    EXPECT_NE(after, before);
    ASSERT_TRUE(f.editing.Undo());
    EXPECT_EQ(IdentityOf(*f.notes), before);
    EXPECT_TRUE(IndexesHold(*f.notes));
    ASSERT_TRUE(f.editing.Redo());
    EXPECT_EQ(IdentityOf(*f.notes), after);
    EXPECT_TRUE(IndexesHold(*f.notes));
    EXPECT_TRUE(JournalHolds(f.journal));
    // Undo twice goes back past the edit to the earlier step; redo twice forward again.
    f.editing.Undo();
    f.editing.Undo();
    EXPECT_EQ(f.notes->notes.size(), 40u);
    f.editing.Redo();
    f.editing.Redo();
    EXPECT_EQ(IdentityOf(*f.notes), after);
    EXPECT_FALSE(f.journal.CanRedo());
  }
}

TEST(SelectionEditsTest, AnEmptySelectionOrABusyJournalDoesNothing) {
  SelectionFixture f;
  TNote* n = f.Add(100, 900, 30);
  const std::vector<TNote*> none;
  EXPECT_FALSE(DeleteSelected(f.editing, none));
  EXPECT_FALSE(ToggleMuteSelected(f.editing, none));
  EXPECT_FALSE(MoveSelected(f.editing, none, 10, 1));
  EXPECT_FALSE(ResizeSelected(f.editing, none, 0, 10));
  EXPECT_FALSE(StretchSelected(f.editing, none, 2));
  EXPECT_FALSE(ChangeAttributes(f.editing, none, TAttributeChange{5, {}, {}, {}, {}}));
  EXPECT_TRUE(DuplicateSelected(f.editing, none).empty());
  EXPECT_TRUE(PasteNotes(f.editing, {}, 0).empty());
  EXPECT_FALSE(f.journal.CanUndo());
  // During a drag nothing else edits.
  ASSERT_TRUE(f.editing.BeginDrag(n));
  EXPECT_FALSE(DeleteSelected(f.editing, {n}));
  EXPECT_FALSE(MoveSelected(f.editing, {n}, 10, 1));
  EXPECT_TRUE(DuplicateSelected(f.editing, {n}).empty());
  f.editing.EndDrag(dgMoveNote, TNoteSpan{100, 900, 30}, true, false);
  EXPECT_EQ(f.notes->notes.size(), 1u);
  EXPECT_FALSE(f.journal.CanUndo());
}

TEST(SelectionEditsTest, MovesStopTheWholeSelectionAtTimeZeroAndAtTheEndsOfTheKeys) {
  struct Case {
    int64_t dt;
    int dk;
    int64_t wantDt;
    int wantDk;
  };
  // The selection: starts 500 and 2000, keys 2 and 80 (on the rows), and MIDI key 120 (key 96, off them).
  const Case cases[] = {
      {-10000, 0, -500, 0},  // the earliest start stops at 0
      {0, -5, 0, -2},        // key 2 stops at 0
      {0, 9, 0, 3},          // key 80 stops at 83 (the off-row note could go 7 more)
      {100, 1, 100, 1},      // within bounds: as asked
  };
  for (const Case& c : cases) {
    SelectionFixture f;
    std::vector<TNote*> s = {f.Add(500, 900, 2), f.Add(2000, 2600, 80), f.Add(2100, 2300, 96)};
    const TMoveOffset o = ClampMove(s, c.dt, c.dk);
    EXPECT_EQ(o.dt, c.wantDt);
    EXPECT_EQ(o.dk, c.wantDk);
    MoveSelected(f.editing, s, c.dt, c.dk);
    EXPECT_EQ(s[0]->StartTime(), 500 + c.wantDt);
    EXPECT_EQ(s[0]->Length(), 400);
    EXPECT_EQ(s[1]->key, 80 + c.wantDk);
    EXPECT_EQ(s[2]->key, 96 + c.wantDk);
    EXPECT_TRUE(IndexesHold(*f.notes));
  }
  // MIDI key 0 (key 232) cannot go down; the move is refused as a whole.
  SelectionFixture f;
  std::vector<TNote*> s = {f.Add(0, 100, 232), f.Add(50, 100, 40)};
  EXPECT_FALSE(MoveSelected(f.editing, s, 0, -1));
  EXPECT_TRUE(MoveSelected(f.editing, s, 0, 1));
  EXPECT_EQ(MidiKeyOf(s[0]->key), 1);
  EXPECT_EQ(s[1]->key, 41);
}

TEST(SelectionEditsTest, MuteStretchAttributesAndPasteDoWhatTheySay) {
  SelectionFixture f;
  TNote* a = f.Add(1000, 2000, 30, 1, 100);
  TNote* b = f.Add(3000, 3500, 31, 2, 50);
  ToggleMuteSelected(f.editing, {a, b});
  EXPECT_FALSE(a->flags.load() & nfAudible);
  EXPECT_FALSE(b->flags.load() & nfAudible);
  f.journal.ModifyNotes({b}, [](TNoteValues& v) { v.flags |= nfAudible; });
  ToggleMuteSelected(f.editing, {a, b});  // one sounds: both muted
  EXPECT_FALSE(b->flags.load() & nfAudible);
  ToggleMuteSelected(f.editing, {a, b});  // all muted: both sound
  EXPECT_TRUE(a->flags.load() & nfAudible);
  EXPECT_TRUE(b->flags.load() & nfAudible);

  StretchSelected(f.editing, {a, b}, 2.0);
  EXPECT_EQ(a->StartTime(), 1000);
  EXPECT_EQ(a->EndTime(), 3000);
  EXPECT_EQ(b->StartTime(), 5000);
  EXPECT_EQ(b->EndTime(), 6000);
  StretchSelected(f.editing, {a, b}, 0.1);  // held at 50 %
  EXPECT_EQ(b->StartTime(), 3000);

  TAttributeChange change;
  change.velocityPercent = 50;
  change.channel = 9;
  const int32_t volumeB = b->volume;
  const uint8_t trackA = a->track;
  ASSERT_EQ(VelocityCodeOfVolume(a->volume), 101);  // velocity 100 shows as 101
  ChangeAttributes(f.editing, {a}, change);
  EXPECT_EQ(VelocityCodeOfVolume(a->volume), 51);  // half of what it showed, rounded
  EXPECT_EQ(a->channel, 9);
  EXPECT_EQ(a->track, trackA);   // not given: unchanged
  EXPECT_EQ(b->volume, volumeB);  // not selected

  const std::vector<TNoteValues> clip = CopyNotes({b, a});
  ASSERT_EQ(clip.size(), 2u);
  const std::vector<TNote*> pasted = PasteNotes(f.editing, clip, 22050);
  ASSERT_EQ(pasted.size(), 2u);
  // Relative times and keys kept, from the paste time on.
  EXPECT_EQ(pasted[0]->StartTime() - pasted[1]->StartTime(), b->StartTime() - a->StartTime());
  EXPECT_EQ(std::min(pasted[0]->StartTime(), pasted[1]->StartTime()), 22050);
  EXPECT_EQ(pasted[0]->key, b->key);
  const std::vector<TNote*> twins = DuplicateSelected(f.editing, {a, b});
  ASSERT_EQ(twins.size(), 2u);
  EXPECT_EQ(twins[0]->StartTime(), b->EndTime());  // a's copy starts where the selection ends
}

TEST(EditGridTest, SnappingIsOffAndTheStepIsASixteenthAtTheTempo) {
  TNotes notes;
  notes.tempo = 120;
  EXPECT_EQ(TEditGrid(&notes).Snap(12345), 12345);
  EXPECT_EQ(TEditGrid(&notes).Step(), 2756);  // 22050 / 8
  notes.tempo = 60;
  EXPECT_EQ(TEditGrid(&notes).Step(), 5513);
  notes.tempo = 0;
  EXPECT_EQ(TEditGrid(&notes).Step(), 2756);
}

TEST(NoteClipboardTest, TheFormsCarryTheNotes) {
  std::vector<TNoteValues> clip(3);
  clip[0] = {0, 11025, 36, VelocityToVolume(100), 0, 1, 1, nfAudible};
  clip[1] = {22050, 44100, 40, VelocityToVolume(64), 5, 2, 3, nfAudible};
  clip[2] = {5000, 6000, 50, -100, -1, 1, 1, 0};  // muted
  std::vector<TNoteValues> back;
  ASSERT_TRUE(ClipFromRecord(ClipToRecord(clip), back));
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].start, clip[i].start);
    EXPECT_EQ(back[i].end, clip[i].end);
    EXPECT_EQ(back[i].key, clip[i].key);
    EXPECT_EQ(back[i].volume, clip[i].volume);
    EXPECT_EQ(back[i].program, clip[i].program);
    EXPECT_EQ(back[i].flags, clip[i].flags);
  }
  EXPECT_FALSE(ClipFromRecord("RO-ZARU notes 1\n1 0 3 4 5 6 7 8\n", back));  // end before start
  EXPECT_FALSE(ClipFromRecord("notes\n", back));
  EXPECT_FALSE(ClipFromRecord("RO-ZARU notes 1\n1 2 3\n", back));

  EXPECT_EQ(ClipToText({clip[0]}), "    0.000     0.500  60   -462   1   1\n");

  // The MIDI file: mido reads the two sounding notes (MIDI keys 60 and 64) at their times.
  const std::vector<uint8_t> smf = ClipToMidi(clip, nullptr);
  rztest::TempDir dir;
  const std::string path = dir / "clip.mid";
  rztest::WriteFileBytes(path, smf);
  rztest::WriteFileText(dir / "read.py",
                        "import mido,sys\nt=0.0\nfor e in mido.MidiFile(sys.argv[1]):\n"
                        "  t+=e.time\n  if e.type=='note_on' and e.velocity>0: print(e.note, round(t,3))\n");
  const rztest::RunResult r = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(dir / "read.py") +
                                          " " + rztest::ShellQuote(path));
  EXPECT_EQ(r.output, "60 0.0\n64 1.0\n");
  ASSERT_TRUE(ClipFromMidi(smf.data(), smf.size(), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].key, 36);
  EXPECT_EQ(back[1].key, 40);
  EXPECT_EQ(back[1].start, 22050);
  EXPECT_FALSE(ClipFromMidi(reinterpret_cast<const uint8_t*>("MThd"), 4, back));
  EXPECT_TRUE(back.empty());
}

// Random edits of random selections, undos and redos, against the list of values each step should give.
TEST(SelectionEditsTest, RandomEditsUndosAndRedosMatchTheirSnapshots) {
  std::mt19937 rng(55);
  SelectionFixture f;
  for (int i = 0; i < 120; ++i) {
    const int32_t start = static_cast<int32_t>(rng() % 200000);
    f.Add(start, start + 1 + static_cast<int32_t>(rng() % 20000), static_cast<int>(rng() % 84));
  }
  std::vector<std::vector<PlainNote>> done = {Snapshot(*f.notes)};  // the states the undos go back to
  std::vector<std::vector<PlainNote>> undone;
  for (int round = 0; round < 200; ++round) {
    const int what = static_cast<int>(rng() % 10);
    if (what < 2 && f.journal.CanUndo() && done.size() > 1) {
      f.editing.Undo();
      undone.push_back(done.back());
      done.pop_back();
    } else if (what < 4 && f.journal.CanRedo()) {
      f.editing.Redo();
      done.push_back(undone.back());
      undone.pop_back();
    } else {
      std::vector<TNote*> s;
      for (TNote* n : f.All())
        if (rng() % 4 == 0) s.push_back(n);
      bool changed = false;
      // Copies stop once the document has grown to a few hundred notes, which keeps the checks quick.
      switch (rng() % (f.notes->notes.size() < 400 ? 7 : 5)) {
        case 0: changed = DeleteSelected(f.editing, s); break;
        case 1: changed = ToggleMuteSelected(f.editing, s); break;
        case 2: changed = MoveSelected(f.editing, s, static_cast<int>(rng() % 20001) - 10000, static_cast<int>(rng() % 7) - 3); break;
        case 3: changed = ResizeSelected(f.editing, s, static_cast<int>(rng() % 2001) - 1000, static_cast<int>(rng() % 2001) - 1000); break;
        case 4: changed = StretchSelected(f.editing, s, 0.5 + (rng() % 16) / 10.0); break;
        case 5: changed = !DuplicateSelected(f.editing, s).empty(); break;
        default: changed = !PasteNotes(f.editing, CopyNotes(s), rng() % 100000).empty(); break;
      }
      if (changed) {
        done.push_back(Snapshot(*f.notes));
        undone.clear();
      }
    }
    ASSERT_EQ(Snapshot(*f.notes), done.back()) << "round " << round;
    if (round % 10 == 0) {
      ASSERT_TRUE(IndexesHold(*f.notes)) << "round " << round;
    }
    ASSERT_TRUE(JournalHolds(f.journal)) << "round " << round;
    ASSERT_EQ(f.journal.CanRedo(), !undone.empty());
  }
}

}  // namespace
