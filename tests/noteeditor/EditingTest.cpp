// The editor's edits as plain operations: drag targets, drags, creating, erasing, muting, the note dialog,
// undo, the saved flag, and undo after the document was saved to a file.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/journal/NoteEditing.h"
#include "noteeditor/journal/NoteFields.h"
#include "tests/noteeditor/JournalTestUtil.h"
#include "tests/support/TestSupport.h"

namespace {

using journaltest::IdentityOf;
using journaltest::IndexesHold;
using journaltest::JournalHolds;
using journaltest::Snapshot;
using journaltest::Steps;

constexpr int32_t kLength = 100000;

class Editing : public ::testing::Test {
protected:
  void SetUp() override {
    journal.SetNotes(document->notes);
    journal.SetNewNoteAttributes(&attributes);
    edits.SetLength(kLength);
    document->saved = true;
  }
  TNote* Add(int32_t start, int32_t end, uint8_t key, int32_t volume = -500) {
    return document->notes->NewNote(start, end, key, volume, 0, 1, 1);
  }
  TNotes& Notes() { return *document->notes; }

  TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "take");
  TNoteProcessor journal;
  NENoteAttributes attributes;  // velocity 100, 0.2 s, program 0, track 1, channel 1
  TNoteEditing edits{journal, document.Get()};
};

TEST(DragTarget, FollowsTheMouseWithinTheDocument) {
  TNotes notes;
  TNote* n = notes.NewNote(1000, 1500, 40, 0, 0, 1, 1);  // length 500
  const int32_t L = 10000;
  const struct {
    TDragKind kind;
    int64_t t;
    int key;
    int32_t start, end;
    int expectKey;
  } cases[] = {
      {dgMoveNote, 2000, 41, 2000, 2500, 41},
      {dgMoveNote, -300, 40, 0, 500, 40},     // before time 0: stops at 0
      {dgMoveNote, 9800, 40, 9800, 10000, 40},  // past the end: shortened there
      {dgMoveNote, 20000, 40, 10000, 10000, 40},
      {dgMoveNote, 2000, 90, 2000, 2500, 83},  // above the top row: stays on the top row
      {dgMoveNote, 2000, -4, 2000, 2500, 0},
      {dgMoveStart, 1200, 70, 1200, 1500, 40},  // start and end moves keep the key
      {dgMoveStart, 400, 40, 400, 1500, 40},
      {dgMoveStart, 1700, 40, 1500, 1500, 40},  // not past the end
      {dgMoveStart, -50, 40, 0, 1500, 40},
      {dgMoveEnd, 1200, 40, 1000, 1700, 40},   // t is the start side: the end is t + length
      {dgMoveEnd, 300, 40, 1000, 1000, 40},    // not before the start
      {dgMoveEnd, 9900, 40, 1000, 10000, 40},  // not past the document
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " t " << c.t << " key " << c.key);
    const TNoteSpan s = DragTarget(c.kind, *n, c.t, c.key, L);
    EXPECT_EQ(s.start, c.start);
    EXPECT_EQ(s.end, c.end);
    EXPECT_EQ(s.key, c.expectKey);
  }
}

TEST_F(Editing, PressAndReleaseWithoutMovingRecordsNothing) {
  TNote* n = Add(1000, 2000, 40);
  ASSERT_TRUE(edits.BeginDrag(n));
  EXPECT_TRUE(edits.IsBusy());
  EXPECT_EQ(edits.DraggedNote(), n);
  EXPECT_FALSE(edits.EndDrag(dgMoveNote, DragTarget(dgMoveNote, *n, 1000, 40, kLength), true, true));
  EXPECT_FALSE(edits.IsBusy());
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_TRUE(document->saved);
  EXPECT_FALSE(edits.EndDrag(dgMoveNote, TNoteSpan{}, true, false));  // no drag running
}

TEST_F(Editing, ReleaseOutsideTheRowsAppliesNothing) {
  TNote* n = Add(1000, 2000, 40);
  edits.BeginDrag(n);
  EXPECT_FALSE(edits.EndDrag(dgMoveNote, DragTarget(dgMoveNote, *n, 5000, 60, kLength), false, false));
  EXPECT_EQ(n->StartTime(), 1000);
  EXPECT_EQ(n->key, 40);
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_TRUE(document->saved);
}

TEST_F(Editing, DragsMoveStretchAndChangeTheKey) {
  TNote* n = Add(1000, 2000, 40, -300);
  const auto original = Snapshot(Notes());
  const struct {
    TDragKind kind;
    int64_t t;
    int key;
    int32_t start, end;
    int expectKey;
  } cases[] = {
      {dgMoveNote, 5000, 52, 5000, 6000, 52},
      {dgMoveNote, kLength + 50, 83, kLength, kLength + 1, 83},  // past the end: one sample at the end
      {dgMoveStart, 200, 0, 200, 2000, 40},
      {dgMoveStart, 2500, 0, 1999, 2000, 40},  // a start stays below the end
      {dgMoveEnd, 1500, 0, 1000, 2500, 40},
      {dgMoveEnd, 0, 0, 1000, 1001, 40},  // an end stays above the start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " t " << c.t);
    document->saved = true;
    ASSERT_TRUE(edits.BeginDrag(n));
    EXPECT_TRUE(edits.EndDrag(c.kind, DragTarget(c.kind, *n, c.t, c.key, kLength), true, false));
    EXPECT_EQ(n->StartTime(), c.start);
    EXPECT_EQ(n->EndTime(), c.end);
    EXPECT_EQ(n->key, c.expectKey);
    EXPECT_FALSE(document->saved);
    EXPECT_TRUE(IndexesHold(Notes()));
    EXPECT_EQ(Steps(journal), 1);
    document->saved = true;
    EXPECT_TRUE(edits.Undo());
    EXPECT_FALSE(document->saved);
    EXPECT_EQ(Snapshot(Notes()), original);
  }
}

TEST_F(Editing, EveryOtherEditWaitsForTheDrag) {
  TNote* n = Add(1000, 2000, 40);
  TNote* m = Add(5000, 6000, 41);
  journal.DeleteNote(Add(9000, 9100, 1));
  edits.BeginDrag(n);
  EXPECT_FALSE(edits.BeginDrag(m));
  EXPECT_FALSE(edits.DeleteNote(m));
  EXPECT_FALSE(edits.ToggleMute(m));
  EXPECT_EQ(edits.CreateNoteAt(100, 3, false), nullptr);
  EXPECT_FALSE(edits.EditNote(m, [](TNote& note) { note.volume = 0; return true; }));
  EXPECT_FALSE(edits.Undo());
  EXPECT_EQ(m->volume, -500);
  EXPECT_EQ(m->flags.load(), nfAudible);
  EXPECT_EQ(Notes().notes.size(), 2u);
  EXPECT_TRUE(edits.EndDrag(dgMoveEnd, DragTarget(dgMoveEnd, *n, 1500, 40, kLength), true, false));
  EXPECT_EQ(Steps(journal), 2);
  // And nothing is done without a note.
  EXPECT_FALSE(edits.DeleteNote(nullptr));
  EXPECT_FALSE(edits.ToggleMute(nullptr));
  EXPECT_FALSE(edits.BeginDrag(nullptr));
  EXPECT_FALSE(edits.EditNote(nullptr, [](TNote&) { return true; }));
  EXPECT_EQ(Steps(journal), 2);
}

TEST_F(Editing, CreationTakesTheDurationAndStopsAtTheEnd) {
  attributes.duration = 0.5;
  const struct {
    int64_t t;
    int key;
    int32_t start, end;
    int expectKey;
  } cases[] = {
      {1000, 40, 1000, 1000 + 11025, 40},
      {kLength - 100, 83, kLength - 100, kLength, 83},  // stopped at the end
      {kLength + 500, 10, kLength, kLength + 1, 10},    // past the end: one sample at the end
      {-500, 95, 0, 10525, 83},                         // before 0; a row above the top is the top
      {-20000, -3, 0, 1, 0},                            // the whole span before 0: one sample at 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "t " << c.t);
    document->saved = true;
    TNote* n = edits.CreateNoteAt(c.t, c.key, false);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->StartTime(), c.start);
    EXPECT_EQ(n->EndTime(), c.end);
    EXPECT_EQ(n->key, c.expectKey);
    EXPECT_FALSE(document->saved);
  }
  // A duration that is not a number, or beyond any document, still gives a note inside it.
  attributes.duration = std::nan("");
  EXPECT_EQ(edits.CreateNoteAt(50, 1, false)->EndTime(), 51);
  attributes.duration = 1e300;
  EXPECT_EQ(edits.CreateNoteAt(50, 2, false)->EndTime(), kLength);
  EXPECT_EQ(Steps(journal), 7);
}

TEST_F(Editing, CreationGluedToAFollowingNoteIsOneStep) {
  // A click less than the default duration before a note of the row: both become one note.
  TNote* next = Add(5000, 9000, 30, -50);
  const auto before = IdentityOf(Notes());
  TNote* n = edits.CreateNoteAt(2000, 30, true);  // 0.2 s = 4410 samples: reaches 6410
  ASSERT_EQ(Notes().notes.size(), 1u);
  EXPECT_EQ(Notes().notes[0], n);
  EXPECT_EQ(n->StartTime(), 2000);
  EXPECT_EQ(n->EndTime(), 9000);
  EXPECT_EQ(n->volume, -50);
  EXPECT_EQ(Steps(journal), 1);
  EXPECT_TRUE(edits.Undo());
  EXPECT_EQ(IdentityOf(Notes()), before);
  EXPECT_EQ(Notes().notes[0], next);
  // Without glue the two stay apart.
  edits.CreateNoteAt(2000, 30, false);
  EXPECT_EQ(Notes().notes.size(), 2u);
}

TEST_F(Editing, DragGlueMergesWithTheNotesItNowOverlaps) {
  TNote* a = Add(1000, 2000, 40);
  TNote* b = Add(4000, 5000, 41);
  TNote* c = Add(5500, 7000, 41);
  const auto before = IdentityOf(Notes());
  edits.BeginDrag(a);
  EXPECT_TRUE(edits.EndDrag(dgMoveNote, DragTarget(dgMoveNote, *a, 4800, 41, kLength), true, true));
  // a, now [4800, 5800) on key 41, absorbed b and c.
  ASSERT_EQ(Notes().notes.size(), 1u);
  EXPECT_EQ(a->StartTime(), 4000);
  EXPECT_EQ(a->EndTime(), 7000);
  EXPECT_EQ(b->owner, nullptr);
  EXPECT_EQ(c->owner, nullptr);
  EXPECT_EQ(Steps(journal), 1);
  EXPECT_TRUE(JournalHolds(journal));
  EXPECT_TRUE(edits.Undo());
  EXPECT_EQ(journal.GetLastNote(), a);
  EXPECT_EQ(IdentityOf(Notes()), before);
  EXPECT_TRUE(IndexesHold(Notes()));
}

TEST_F(Editing, DeleteAndMuteAreStepsOfTheirOwn) {
  TNote* a = Add(1000, 2000, 40);
  TNote* b = Add(3000, 4000, 40);
  EXPECT_TRUE(edits.ToggleMute(a));
  EXPECT_EQ(a->flags.load(), 0u);
  EXPECT_FALSE(document->saved);
  EXPECT_TRUE(edits.ToggleMute(a));
  EXPECT_EQ(a->flags.load(), nfAudible);
  EXPECT_TRUE(edits.DeleteNote(b));
  EXPECT_FALSE(edits.DeleteNote(b));  // already gone
  EXPECT_EQ(Steps(journal), 3);
  edits.Undo();
  EXPECT_EQ(b->owner, &Notes());
  edits.Undo();
  EXPECT_EQ(a->flags.load(), 0u);
  edits.Undo();
  EXPECT_EQ(a->flags.load(), nfAudible);
  EXPECT_FALSE(edits.Undo());
}

TEST_F(Editing, NoteDialogChangesAreOneStep) {
  TNote* n = Add(1000, 2000, 40, -300);
  EXPECT_TRUE(edits.EditNote(n, [](TNote& note) {
    TNoteDialogFields f = ReadNoteDialogFields(note);
    f.keyIndex = 0;
    f.octave = 0;
    f.channel = 10;
    WriteNoteDialogFields(note, f);
    return true;
  }));
  EXPECT_EQ(n->key, 0);
  EXPECT_EQ(n->channel, 10);
  EXPECT_EQ(Steps(journal), 1);
  EXPECT_TRUE(IndexesHold(Notes()));
  edits.Undo();
  EXPECT_EQ(n->key, 40);
  EXPECT_EQ(n->channel, 1);

  // Cancel leaves nothing, even when the dialog wrote into the note before it was cancelled.
  document->saved = true;
  EXPECT_FALSE(edits.EditNote(n, [](TNote& note) {
    note.owner->SetNoteKey(&note, 70);
    note.volume = 1;
    return false;
  }));
  EXPECT_EQ(n->key, 40);
  EXPECT_EQ(n->volume, -300);
  EXPECT_TRUE(journal.Operations().empty());
  EXPECT_TRUE(document->saved);
  EXPECT_TRUE(IndexesHold(Notes()));

  // OK without a change records nothing either.
  EXPECT_FALSE(edits.EditNote(n, [](TNote&) { return true; }));
  EXPECT_TRUE(journal.Operations().empty());
}

TEST_F(Editing, NoteDialogFailureStaysUndoable) {
  TNote* n = Add(1000, 2000, 40, -300);
  EXPECT_THROW(edits.EditNote(n,
                              [](TNote& note) -> bool {
                                note.volume = 5;
                                throw std::runtime_error("dialog");
                              }),
               std::runtime_error);
  EXPECT_FALSE(edits.IsBusy());
  EXPECT_EQ(Steps(journal), 1);
  edits.Undo();
  EXPECT_EQ(n->volume, -300);
}

TEST_F(Editing, NoteDialogKeepsTheNoteInsideTheDocument) {
  const struct {
    int32_t length;
    double time, duration;
    int32_t start, end;
  } cases[] = {
      {kLength, 1.0, 0.1, 22050, 22050 + 2205},                           // inside: as written
      {kLength, 10.0, 0.5, kLength - 2, kLength - 1},                     // start past the end
      {kLength, 4.5, 0.1, 99225, kLength - 1},                            // only the end past it
      {1, 3.0, 0.1, 0, 1},                                                 // a document of one sample
      {0, 3.0, 0.1, 0, 1},                                                 // an empty document
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "length " << c.length << " time " << c.time);
    edits.SetLength(c.length);
    TNote* n = Add(1000, 2000, 40);
    EXPECT_TRUE(edits.EditNote(n, [&](TNote& note) {
      TNoteDialogFields f = ReadNoteDialogFields(note);
      f.time = c.time;
      f.duration = c.duration;
      WriteNoteDialogFields(note, f);
      return true;
    }));
    EXPECT_EQ(n->StartTime(), c.start);
    EXPECT_EQ(n->EndTime(), c.end);
    EXPECT_TRUE(IndexesHold(Notes()));
  }
}

TEST(NoteDialogFields, ReadAndWriteBack) {
  TNotes notes;
  // A start whose seconds truncate back one sample short, and the plain quotient's volume for velocity 100.
  TNote* n = notes.NewNote(44109, 44109 + 11025, 83, -462, 12, 3, 9);
  TNoteDialogFields f = ReadNoteDialogFields(*n);
  EXPECT_DOUBLE_EQ(f.time, 44109 / 22050.0);
  EXPECT_EQ(f.keyIndex, 11);  // "H"
  EXPECT_EQ(f.octave, 6);
  EXPECT_EQ(f.velocity, 101);  // the two directions are not inverses
  EXPECT_DOUBLE_EQ(f.duration, 0.5);
  EXPECT_EQ(f.channel, 9);
  EXPECT_EQ(f.track, 3);
  EXPECT_EQ(f.program, 12);

  // OK at once changes nothing.
  WriteNoteDialogFields(*n, f);
  EXPECT_EQ(n->volume, -462);
  EXPECT_EQ(n->StartTime(), 44109);
  EXPECT_EQ(n->EndTime(), 44109 + 11025);

  // A velocity typed in reads back as typed.
  f.velocity = 100;
  WriteNoteDialogFields(*n, f);
  EXPECT_EQ(n->volume, -463);
  EXPECT_EQ(ReadNoteDialogFields(*n).velocity, 100);

  f = ReadNoteDialogFields(*n);
  f.keyIndex = 0;  // "C", octave 0: key 0
  f.octave = 0;
  f.time = 0.5;
  f.duration = 0.00001;  // shorter than a sample: one sample
  f.velocity = 300.7;   // the code is taken modulo 256: 44
  f.program = -1;
  f.channel = 16.9;
  f.track = 31.2;
  WriteNoteDialogFields(*n, f);
  EXPECT_EQ(n->key, 0);
  EXPECT_EQ(notes.keyMaps[0].notes.size(), 1u);
  EXPECT_TRUE(notes.keyMaps[83].notes.empty());
  EXPECT_EQ(n->StartTime(), 11025);
  EXPECT_EQ(n->EndTime(), 11026);
  EXPECT_EQ(ReadNoteDialogFields(*n).velocity, 44);
  EXPECT_EQ(n->program, -1);
  EXPECT_EQ(n->channel, 16);
  EXPECT_EQ(n->track, 31);
  EXPECT_TRUE(IndexesHold(notes));

  // Seconds the user typed are truncated to samples.
  f = ReadNoteDialogFields(*n);
  f.time = 2.00001;      // 44100.2 samples
  f.duration = 0.99999;  // 22049.8 samples
  WriteNoteDialogFields(*n, f);
  EXPECT_EQ(n->StartTime(), 44100);
  EXPECT_EQ(n->EndTime(), 44100 + 22049);
}

TEST(NoteDialogFields, VelocityCodes) {
  const struct {
    int32_t volume;
    int code;
  } toCode[] = {{-2773, 0}, {-2772, 1}, {0, 120}, {-462, 101}, {-438, 102}, {3000, 249}, {3500, 15}};
  for (const auto& c : toCode) EXPECT_EQ(VelocityCodeOfVolume(c.volume), c.code) << c.volume;
  const struct {
    int64_t code;
    int32_t volume;
  } toVolume[] = {{100, -463}, {101, -440}, {120, 0}, {0, -2773}, {127, 161}, {int64_t{1} << 40, INT32_MAX}};
  for (const auto& c : toVolume) EXPECT_EQ(VolumeOfVelocityCode(c.code), c.volume) << c.code;
  // Every code reads back as itself; below 120 from the loudest volume that shows it.
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(VelocityCodeOfVolume(VolumeOfVelocityCode(code)), code) << code;
    if (code < 120) {
      EXPECT_EQ(VelocityCodeOfVolume(VolumeOfVelocityCode(code) + 1), code + 1) << code;
    }
  }
}

// The journal outlives a save: undo after saving takes the document back and makes it unsaved again, and
// the file keeps what was saved.
TEST_F(Editing, UndoAfterSave) {
  rztest::TempDir dir;
  TNote* a = Add(1000, 2000, 40);
  Add(3000, 4000, 41);
  const auto initial = IdentityOf(Notes());
  edits.DeleteNote(a);
  TNote* b = edits.CreateNoteAt(8000, 50, false);
  edits.BeginDrag(b);
  edits.EndDrag(dgMoveNote, DragTarget(dgMoveNote, *b, 9000, 51, kLength), true, false);
  const auto edited = Snapshot(Notes());

  const std::string path = dir / "take.wne";
  document->WriteFile(path);
  document->SetFileName(path);
  EXPECT_TRUE(document->saved);

  EXPECT_TRUE(edits.Undo());  // the drag
  EXPECT_FALSE(document->saved);
  EXPECT_EQ(b->StartTime(), 8000);
  EXPECT_EQ(LoadNoteEditorFile(path)->notes->notes.size(), edited.size());
  EXPECT_EQ(Snapshot(*LoadNoteEditorFile(path)->notes), edited);

  EXPECT_TRUE(edits.Undo());
  EXPECT_TRUE(edits.Undo());
  EXPECT_FALSE(edits.Undo());
  EXPECT_EQ(IdentityOf(Notes()), initial);  // the deleted note is the same object again

  // Saved again, the file holds the state undo reached.
  document->WriteFile(path);
  EXPECT_EQ(Snapshot(*LoadNoteEditorFile(path)->notes), Snapshot(Notes()));
}

}  // namespace
