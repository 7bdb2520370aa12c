// The note editor's selection driven as a user drives it: rubber bands in both directions with Shift and
// Ctrl, Ctrl+Shift+click, the keyboard's keys and the time line; every edit of a selection by its key or
// gesture with undo and redo giving back the whole note list; notes of several tracks; every edit with
// nothing selected; moves stopped at time 0 and at the top row; the selection through scrolling, zoom and
// undo; copy and paste into a second editor, and a paste of a MIDI file that mido made.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "app/OpenDocument.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/SelectionDialogs.h"
#include "noteeditor/StatusLine.h"
#include "noteeditor/journal/NoteFields.h"
#include "noteeditor/selection/NoteClipboard.h"
#include "platform/forms/CaptionRoom.h"
#include "tests/app/ModalAnswer.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/noteeditor/JournalTestUtil.h"

namespace {

using namespace shelltest;
using journaltest::IdentityOf;
using journaltest::Snapshot;

class NoteEditorSelectionTest : public ShellTest {
public:
  void SetUp() override {
    ShellTest::SetUp();
    StartMain();
  }

  TNoteEditor* OpenNotes(const TPtr<TNotes>& notes, const char* name = "Notes") {
    TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), notes, name);
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    auto* editor = dynamic_cast<TNoteEditor*>(document->window);
    EXPECT_NE(editor, nullptr);
    if (editor) {
      editor->SubWindow()->resize(900, 560);
      Pump();
      editor->ZoomXOutBtn->click();  // 2 px a column: four seconds in view
      Pump();
    }
    return editor;
  }

  static void Send(QWidget* box, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, QPointF(x, y), box->mapToGlobal(QPointF(x, y)), button, buttons, modifiers);
    QApplication::sendEvent(box, &event);
  }
  // Press, move through the middle, release: on the paint box unless another box is given.
  // The keys held at the press, and those held while moving and at the release.
  static void DragOn(QWidget* box, int x0, int y0, int x1, int y1, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     std::optional<Qt::KeyboardModifiers> moving = std::nullopt) {
    const Qt::KeyboardModifiers later = moving.value_or(modifiers);
    Send(box, QEvent::MouseMove, x0, y0, Qt::NoButton, Qt::NoButton, modifiers);
    Send(box, QEvent::MouseButtonPress, x0, y0, Qt::LeftButton, Qt::LeftButton, modifiers);
    Send(box, QEvent::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2, Qt::NoButton, Qt::LeftButton, later);
    Send(box, QEvent::MouseMove, x1, y1, Qt::NoButton, Qt::LeftButton, later);
    Send(box, QEvent::MouseButtonRelease, x1, y1, Qt::LeftButton, Qt::NoButton, later);
  }
  static void ClickOn(QWidget* box, int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Send(box, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton, modifiers);
    Send(box, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton, modifiers);
    Send(box, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton, modifiers);
  }
  static QPoint At(TNoteEditor* e, int64_t t, int key) {
    noteview::TNoteView& v = e->View();
    return QPoint(v.SampleToX(t), v.KeyToY(key) + v.RowHeight() / 2);
  }
  static QPoint MiddleOf(TNoteEditor* e, const TNote* n) { return At(e, (int64_t(n->StartTime()) + n->EndTime()) / 2, n->key); }
  void Type(TNoteEditor* e, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A dialog that has just closed gives the keyboard back to the main window a moment later.
    Pump();
    main->activateWindow();
    Pump();
    e->MainPaintBox->setFocus();
    EXPECT_TRUE(e->isAncestorOf(QApplication::focusWidget())) << "the keys go elsewhere";
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    Pump();
  }
};

// Eight notes: four on keys 30..33 within the first second, four on keys 40..43 in the third.
TPtr<TNotes> EightNotes() {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  for (int i = 0; i < 4; ++i) {
    notes->NewNote(2205 + i * 4410, 6615 + i * 4410, static_cast<uint8_t>(30 + i), VelocityToVolume(80 + i), 0,
                   static_cast<uint8_t>(1 + i % 2), 1);
    notes->NewNote(44100 + i * 4410, 48510 + i * 4410, static_cast<uint8_t>(40 + i), VelocityToVolume(90 + i), 0,
                   static_cast<uint8_t>(1 + i % 2), 1);
  }
  return notes;
}

std::vector<int> SelectedKeysOf(const TNoteEditor* e) {
  std::vector<int> keys;
  for (const TNote* n : e->Selection().Notes()) keys.push_back(n->key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST_F(NoteEditorSelectionTest, RubberBandsKeysAndTheTimeLineChooseNotes) {
  TPtr<TNotes> notes = EightNotes();
  TNoteEditor* e = OpenNotes(notes);
  ASSERT_NE(e, nullptr);
  QWidget* box = e->MainPaintBox;
  // Left to right, top to bottom over keys 31..32 of the first second.
  const QPoint a = At(e, 0, 32), b = At(e, 22050, 31);
  DragOn(box, a.x(), a.y() - 2, b.x(), b.y() + 2);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{31, 32}));
  EXPECT_EQ(e->StatusLine->Section(7)->text.toStdString(), "Выделено нот: 2");
  EXPECT_FALSE(e->Journal().CanUndo()) << "choosing changes no note";
  // Right to left, bottom to top over keys 40..41: replaces.
  const QPoint c = At(e, 66150, 40), d = At(e, 40000, 41);
  DragOn(box, c.x(), c.y(), d.x(), d.y());
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{40, 41}));
  // Shift adds keys 30..31; Ctrl toggles 31..32 (31 leaves, 32 joins).
  const QPoint f = At(e, 0, 31), g = At(e, 22050, 30);
  DragOn(box, f.x(), f.y(), g.x(), g.y(), Qt::ShiftModifier);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{30, 31, 40, 41}));
  const QPoint h = At(e, 0, 32), i = At(e, 22050, 31);
  DragOn(box, h.x(), h.y(), i.x(), i.y(), Qt::ControlModifier);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{30, 32, 40, 41}));
  // Ctrl+Shift+click takes one note out and puts it back; Ctrl+click still mutes, as it always did.
  TNote* n43 = nullptr;
  for (TNote* n : notes->notes)
    if (n->key == 43) n43 = n;
  ClickOn(box, MiddleOf(e, n43).x(), MiddleOf(e, n43).y(), Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{30, 32, 40, 41, 43}));
  ClickOn(box, MiddleOf(e, n43).x(), MiddleOf(e, n43).y(), Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{30, 32, 40, 41}));
  // A plain click on an empty place drops the selection.
  const QPoint empty = At(e, 30000, 60);
  ClickOn(box, empty.x(), empty.y());
  EXPECT_EQ(e->SelectedCount(), 0u);
  EXPECT_FALSE(e->doDeleteNote->isEnabled());

  // A key of the keyboard: its notes; with Shift added.
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 30).y());
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{30}));
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 42).y(), Qt::ShiftModifier);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{30, 42}));
  // The time line from 1.9 s to 2.3 s: the notes starting there (keys 40 and 41, at 2.0 and 2.2 s).
  DragOn(e->TimeLinePaintBox, At(e, 41895, 0).x(), 10, At(e, 50715, 0).x(), 10);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{40, 41}));
  // Select all and select none by their keys.
  Type(e, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(e->SelectedCount(), 8u);
  Type(e, Qt::Key_Escape);
  EXPECT_EQ(e->SelectedCount(), 0u);
}

// Each edit of a selection by its key or gesture: one step; undo gives back every note exactly and keeps
// the notes selected, redo gives the edited list again.
TEST_F(NoteEditorSelectionTest, EachEditUndoesAndRedoesTheWholeNoteList) {
  struct Case {
    const char* name;
    std::function<void(NoteEditorSelectionTest&, TNoteEditor*)> edit;
    size_t notesAfter;
  };
  const Case cases[] = {
      {"Delete", [](NoteEditorSelectionTest& t, TNoteEditor* e) { t.Type(e, Qt::Key_Delete); }, 5},
      {"M", [](NoteEditorSelectionTest& t, TNoteEditor* e) { t.Type(e, Qt::Key_M); }, 8},
      {"Right", [](NoteEditorSelectionTest& t, TNoteEditor* e) { t.Type(e, Qt::Key_Right); }, 8},
      {"Up", [](NoteEditorSelectionTest& t, TNoteEditor* e) { t.Type(e, Qt::Key_Up); }, 8},
      {"Shift+Down", [](NoteEditorSelectionTest& t, TNoteEditor* e) { t.Type(e, Qt::Key_Down, Qt::ShiftModifier); }, 8},
      {"Ctrl+Shift+D", [](NoteEditorSelectionTest& t, TNoteEditor* e) { t.Type(e, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier); }, 11},
      {"Ctrl+X", [](NoteEditorSelectionTest& t, TNoteEditor* e) { t.Type(e, Qt::Key_X, Qt::ControlModifier); }, 5},
      {"drag", [](NoteEditorSelectionTest&, TNoteEditor* e) {
         TNote* grabbed = e->Selection().Notes().front();
         const QPoint p = MiddleOf(e, grabbed);
         DragOn(e->MainPaintBox, p.x(), p.y(), p.x() + 40, p.y() - 2 * e->View().RowHeight());
       }, 8},
      {"end", [](NoteEditorSelectionTest&, TNoteEditor* e) {
         TNote* grabbed = e->Selection().Notes().front();
         const int xe = e->View().SampleToX(grabbed->EndTime()) - 1, y = MiddleOf(e, grabbed).y();
         DragOn(e->MainPaintBox, xe, y, xe + 20, y);
       }, 8},
      {"stretch dialog", [](NoteEditorSelectionTest& t, TNoteEditor* e) {
         WhenShown<TNEStretchForm>([](TNEStretchForm& f) {
           f.PercentSpin->SetValue(150);
           f.OKBtn->click();
         });
         t.Type(e, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
       }, 8},
      {"attributes dialog", [](NoteEditorSelectionTest& t, TNoteEditor* e) {
         WhenShown<TNESelectionAttributesForm>([](TNESelectionAttributesForm& f) {
           f.PercentSpin->SetValue(50);
           f.ChnlSpin->SetValue(5);
           f.OKBtn->click();
         });
         t.Type(e, Qt::Key_E);
       }, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPtr<TNotes> notes = EightNotes();
    TNoteEditor* e = OpenNotes(notes, c.name);
    ASSERT_NE(e, nullptr);
    // The three notes of keys 31..33 (tracks 2, 1 and 2).
    DragOn(e->MainPaintBox, At(e, 0, 33).x(), At(e, 0, 33).y(), At(e, 22050, 31).x(), At(e, 22050, 31).y());
    ASSERT_EQ(SelectedKeysOf(e), (std::vector<int>{31, 32, 33}));
    const auto before = IdentityOf(*notes);
    c.edit(*this, e);
    const auto after = Snapshot(*notes);
    EXPECT_EQ(notes->notes.size(), c.notesAfter);
    EXPECT_NE(IdentityOf(*notes), before) << "the edit changed nothing";
    EXPECT_FALSE(e->Data()->saved);
    Type(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(IdentityOf(*notes), before);
    if (c.notesAfter <= 8) {
      EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{31, 32, 33})) << "the selection survives undo";
    }
    Type(e, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Snapshot(*notes), after);
    EXPECT_TRUE(journaltest::IndexesHold(*notes));
    e->Data()->saved = true;
    e->SubWindow()->close();
    Pump();
  }
}

TEST_F(NoteEditorSelectionTest, TheAttributesDialogChangesOnlyTheFieldsEditedOnEveryTrack) {
  TPtr<TNotes> notes = EightNotes();
  TNoteEditor* e = OpenNotes(notes);
  ASSERT_NE(e, nullptr);
  Type(e, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  std::vector<int> codes, tracks;
  for (const TNote* n : notes->notes) {
    codes.push_back(VelocityCodeOfVolume(n->volume));
    tracks.push_back(n->track);
  }
  WhenShown<TNESelectionAttributesForm>([](TNESelectionAttributesForm& f) {
    EXPECT_FALSE(f.TrkCheck->isChecked());
    f.GMPatchBox->setCurrentIndex(40);  // ticks the program
    f.PercentSpin->SetValue(200);
    EXPECT_TRUE(f.PercentCheck->isChecked());
    f.OKBtn->click();
  });
  e->doEditNote->trigger();
  Pump();
  size_t i = 0;
  for (const TNote* n : notes->notes) {
    EXPECT_EQ(n->program, 40);
    EXPECT_EQ(n->track, tracks[i]) << "tracks 1 and 2 stay";
    EXPECT_EQ(VelocityCodeOfVolume(n->volume), std::min(127, codes[i] * 2));
    ++i;
  }
  // Cancel changes nothing and records nothing.
  const auto before = Snapshot(*notes);
  const size_t records = e->Journal().Operations().size();
  WhenShown<TNESelectionAttributesForm>([](TNESelectionAttributesForm& f) {
    f.ChnlSpin->SetValue(9);
    f.CancelBtn->click();
  });
  e->doEditNote->trigger();
  Pump();
  EXPECT_EQ(Snapshot(*notes), before);
  EXPECT_EQ(e->Journal().Operations().size(), records);
}

TEST_F(NoteEditorSelectionTest, WithNothingSelectedEveryEditDoesNothing) {
  TPtr<TNotes> notes = EightNotes();
  TNoteEditor* e = OpenNotes(notes);
  ASSERT_NE(e, nullptr);
  const auto before = IdentityOf(*notes);
  const bool saved = e->Data()->saved;
  QApplication::clipboard()->clear();
  for (auto [key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
           {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_M, Qt::NoModifier}, {Qt::Key_E, Qt::NoModifier},
           {Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Up, Qt::NoModifier},
           {Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
           {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_C, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier},
           {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_Y, Qt::ControlModifier}, {Qt::Key_Escape, Qt::NoModifier}})
    Type(e, key, modifiers);
  for (QAction* a : {e->doDeleteNote, e->doMuteNote, e->doCut, e->doCopy, e->doDuplicate, e->doStretch})
    a->trigger();
  e->DeleteSelection();
  e->MuteSelection();
  e->MoveSelection(100, 1);
  e->StretchSelection(2);
  e->DuplicateSelection();
  e->CopySelection();
  e->Paste();
  e->Redo();
  Pump();
  EXPECT_EQ(IdentityOf(*notes), before);
  EXPECT_FALSE(e->Journal().CanUndo());
  EXPECT_EQ(e->Data()->saved, saved);
}

TEST_F(NoteEditorSelectionTest, MovesStopAtTimeZeroAndAtTheTopRowKeepingTheSelectionsShape) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* low = notes->NewNote(1000, 5000, 10, VelocityToVolume(90), 0, 1, 1);
  TNote* high = notes->NewNote(3000, 9000, 82, VelocityToVolume(90), 0, 1, 1);
  TNoteEditor* e = OpenNotes(notes);
  ASSERT_NE(e, nullptr);
  e->ZoomYOutBtn->click();  // rows 4 px high: all 84 in view
  Pump();
  ASSERT_FALSE(e->ScrollBarY->isVisible());
  Type(e, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  Type(e, Qt::Key_Up, Qt::ShiftModifier);  // an octave up would take key 82 past 83: both go up 1
  EXPECT_EQ(high->key, 83);
  EXPECT_EQ(low->key, 11);
  Type(e, Qt::Key_Up);  // at the top: refused, nothing recorded
  EXPECT_EQ(high->key, 83);
  Type(e, Qt::Key_Left);  // a sixteenth at 120 (2756 samples) would pass 0: the earliest stops at 0
  EXPECT_EQ(low->StartTime(), 0);
  EXPECT_EQ(high->StartTime(), 2000);
  EXPECT_EQ(high->Length(), 6000);
  // Dragged far to the left and above the rows: the same stops.
  const QPoint p = MiddleOf(e, low);
  DragOn(e->MainPaintBox, p.x(), p.y(), 1, 1);
  EXPECT_EQ(low->StartTime(), 0);
  EXPECT_EQ(high->key, 83);
  EXPECT_EQ(low->key, 11);
  // Shift keeps the time in a drag.
  const QPoint q = MiddleOf(e, low);
  DragOn(e->MainPaintBox, q.x(), q.y(), q.x() + 60, q.y() + 3 * e->View().RowHeight(), Qt::NoModifier,
         Qt::ShiftModifier);
  EXPECT_EQ(low->StartTime(), 0);
  EXPECT_EQ(low->key, 8);
  EXPECT_EQ(high->key, 80);
}

TEST_F(NoteEditorSelectionTest, TheSelectionSurvivesScrollingZoomAndUndo) {
  TPtr<TNotes> notes = EightNotes();
  notes->NewNote(22050 * 30, 22050 * 31, 50, VelocityToVolume(90), 0, 1, 1);  // far away: a scroll bar
  TNoteEditor* e = OpenNotes(notes);
  ASSERT_NE(e, nullptr);
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 41).y());
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 31).y(), Qt::ShiftModifier);
  ASSERT_EQ(SelectedKeysOf(e), (std::vector<int>{31, 41}));
  e->doZoomIn->trigger();
  e->ScrollBarX->setValue(e->ScrollBarX->maximum());
  e->doZoomOut->trigger();
  e->ScrollBarX->setValue(0);
  Pump();
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{31, 41}));
  Type(e, Qt::Key_Up);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{32, 42}));
  Type(e, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{31, 41}));
  // An erased selection comes back selected.
  Type(e, Qt::Key_Delete);
  EXPECT_EQ(e->SelectedCount(), 0u);
  Type(e, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(SelectedKeysOf(e), (std::vector<int>{31, 41}));
}

TEST_F(NoteEditorSelectionTest, CopyAndPasteIntoASecondEditorAndFromAMidiClipboard) {
  TPtr<TNotes> notes = EightNotes();
  TNoteEditor* first = OpenNotes(notes, "First");
  ASSERT_NE(first, nullptr);
  ClickOn(first->PianoPaintBox, 10, At(first, 0, 40).y());
  ClickOn(first->PianoPaintBox, 10, At(first, 0, 43).y(), Qt::ShiftModifier);
  // Mute one of them: the program's own record keeps it muted.
  for (TNote* n : notes->notes)
    if (n->key == 43) n->flags.store(n->flags.load() & ~nfAudible);
  Type(first, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat(kClipMidiMime));
  // The text names its columns, gives the times of the editor's time line and the MIDI file's velocities.
  EXPECT_EQ(mime->text().toStdString(),
            "# начало и конец (секунды по шкале времени редактора), номер MIDI, громкость, трек, канал, скорость "
            "нажатия MIDI\n    2.000     2.200  64   -693   1   1  91\n    2.600     2.800  67   -623   2   1  94\n");

  TPtr<TNotes> other = TPtr<TNotes>::New();
  other->NewNote(0, 22050 * 8, 20, VelocityToVolume(90), 0, 1, 1);
  TNoteEditor* second = OpenNotes(other, "Second");
  ASSERT_NE(second, nullptr);
  second->ScrollBarX->setValue(second->View().BarX().position + 250);  // the view starts at 1.0 s
  Pump();
  const int64_t at = second->View().XToSample(0);
  Type(second, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(other->notes.size(), 3u);
  EXPECT_EQ(second->SelectedCount(), 2u) << "the pasted notes are selected";
  std::vector<journaltest::PlainNote> pasted;
  for (const TNote* n : second->Selection().Notes()) pasted.push_back(journaltest::Plain(*n));
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(pasted[0].start, at);
  EXPECT_EQ(pasted[0].key, 40);
  EXPECT_EQ(pasted[1].start, at + 3 * 4410);
  EXPECT_EQ(pasted[1].key, 43);
  EXPECT_EQ(pasted[1].flags & nfAudible, 0u) << "muted as copied";
  Type(second, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(other->notes.size(), 1u);
  Type(second, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(other->notes.size(), 3u);

  // Another program's clipboard: a MIDI file of two notes that mido writes (C4 at 0 s, E4 at 0.5 s).
  rztest::TempDir clipDir;
  rztest::WriteFileText(clipDir / "make.py",
                        "import mido,sys\n"
                        "m=mido.MidiFile(ticks_per_beat=480); t=mido.MidiTrack(); m.tracks.append(t)\n"
                        "t.append(mido.Message('note_on',note=60,velocity=100,time=0))\n"
                        "t.append(mido.Message('note_off',note=60,velocity=0,time=480))\n"
                        "t.append(mido.Message('note_on',note=64,velocity=70,time=0))\n"
                        "t.append(mido.Message('note_off',note=64,velocity=0,time=240))\n"
                        "m.save(sys.argv[1])\n");
  const rztest::RunResult made = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(clipDir / "make.py") +
                                             " " + rztest::ShellQuote(clipDir / "clip.mid"));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::vector<uint8_t> smf = rztest::ReadFileBytes(clipDir / "clip.mid");
  auto* midi = new QMimeData;
  midi->setData(kClipMidiMime, QByteArray(reinterpret_cast<const char*>(smf.data()), static_cast<qsizetype>(smf.size())));
  QApplication::clipboard()->setMimeData(midi);
  Type(second, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(other->notes.size(), 5u);
  const std::vector<TNote*> sel = second->Selection().Notes();
  ASSERT_EQ(sel.size(), 2u);
  EXPECT_EQ(sel[0]->key, 60 - 24);
  EXPECT_EQ(sel[0]->StartTime(), at);
  EXPECT_EQ(sel[0]->Length(), 11025);
  EXPECT_EQ(sel[1]->key, 64 - 24);
  EXPECT_EQ(sel[1]->StartTime(), at + 11025);
  first->Data()->saved = second->Data()->saved = true;
}

// Keys 40..43 lie from 2.0 s to 2.8 s; all eight from 0.1 s to 2.8 s. At the document's 120 quarter notes
// a minute in 4/4 a bar is 2 s (44100 samples), a sixteenth 0.125 s, a quarter 0.5 s.
TEST_F(NoteEditorSelectionTest, DuplicateGoesWholeBarsOrGridStepsTheViewFollowsAndUndoGivesTheSelectionBack) {
  struct DuplicateCase {
    const char* name;
    bool bars;
    int gridValue;       // the grid box's note value
    bool all;            // all eight notes, else keys 40..43
    int64_t firstCopy;   // where the earliest copy starts
  };
  const DuplicateCase cases[] = {
      {"bars: a bar on", true, 16, false, 44100 + 44100},
      {"bars: a span of two bars", true, 16, true, 2205 + 88200},
      // 0.8 s is 6.4 sixteenths: seven; 1.6 quarters: two.
      {"sixteenths", false, 16, false, 44100 + 19294},
      {"quarters", false, 4, false, 44100 + 22050},
  };
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPtr<TNotes> notes = EightNotes();
    TNoteEditor* e = OpenNotes(notes, c.name);
    ASSERT_NE(e, nullptr);
    if (c.bars) e->doShowGrid->trigger();
    ASSERT_EQ(e->GridShown(), c.bars);
    const int index = e->GridBox->findData(c.gridValue);
    ASSERT_GE(index, 0);
    e->GridBox->setCurrentIndex(index);
    emit e->GridBox->activated(index);
    ClickOn(e->PianoPaintBox, 10, At(e, 0, 40).y());
    for (int key : {41, 42, 43}) ClickOn(e->PianoPaintBox, 10, At(e, 0, key).y(), Qt::ShiftModifier);
    if (c.all)
      for (int key : {30, 31, 32, 33}) ClickOn(e->PianoPaintBox, 10, At(e, 0, key).y(), Qt::ShiftModifier);
    const std::vector<TNote*> originals = e->Selection().Notes();
    ASSERT_EQ(originals.size(), c.all ? 8u : 4u);
    int64_t first = INT64_MAX;
    for (const TNote* n : originals) first = std::min<int64_t>(first, n->StartTime());
    Type(e, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(notes->notes.size(), 8u + originals.size());
    const std::vector<TNote*> copies = e->Selection().Notes();
    ASSERT_EQ(copies.size(), originals.size());
    int64_t copyFirst = INT64_MAX;
    for (const TNote* n : copies) {
      EXPECT_EQ(std::count(originals.begin(), originals.end(), n), 0) << "the copies are selected";
      copyFirst = std::min<int64_t>(copyFirst, n->StartTime());
    }
    EXPECT_EQ(copyFirst, c.firstCopy);
    for (size_t i = 0; i < copies.size(); ++i)
      EXPECT_EQ(copies[i]->StartTime() - originals[i]->StartTime(), c.firstCopy - first) << "one offset for all";
    // The view shows where the copy starts.
    const int x = e->View().SampleToX(copyFirst);
    EXPECT_GE(x, 0);
    EXPECT_LT(x, e->MainPaintBox->width() * 9 / 10);
    // Undo takes the copies away and gives back the selection they replaced; redo selects them again.
    Type(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(notes->notes.size(), 8u);
    EXPECT_EQ(e->Selection().Notes(), originals);
    Type(e, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(notes->notes.size(), 8u + originals.size());
    EXPECT_EQ(e->Selection().Notes(), copies);
    e->Data()->saved = true;
    e->SubWindow()->close();
    Pump();
  }
}

TEST_F(NoteEditorSelectionTest, UndoOfAPasteGivesBackTheSelectionItReplaced) {
  TPtr<TNotes> notes = EightNotes();
  TNoteEditor* e = OpenNotes(notes);
  ASSERT_NE(e, nullptr);
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 30).y());
  Type(e, Qt::Key_C, Qt::ControlModifier);
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 41).y());
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 42).y(), Qt::ShiftModifier);
  const std::vector<TNote*> before = e->Selection().Notes();
  ASSERT_EQ(before.size(), 2u);
  Type(e, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(notes->notes.size(), 9u);
  ASSERT_EQ(e->SelectedCount(), 1u);
  EXPECT_EQ(e->Selection().Notes().front()->key, 30);
  Type(e, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(notes->notes.size(), 8u);
  EXPECT_EQ(e->Selection().Notes(), before);
  e->Data()->saved = true;
}

TEST_F(NoteEditorSelectionTest, TheStretchDialogIsWholeAndTakesTheTypedValueEveryTime) {
  TPtr<TNotes> notes = EightNotes();
  TNoteEditor* e = OpenNotes(notes);
  ASSERT_NE(e, nullptr);
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 40).y());
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 41).y(), Qt::ShiftModifier);
  const TNote* second = e->Selection().Notes()[1];
  ASSERT_EQ(second->StartTime(), 44100 + 4410);
  // Twice in a row: the user types the percentage and Enter, as the dialog's field has the keyboard.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    bool focused = false, whole = false;
    WhenShown<TNEStretchForm>([&](TNEStretchForm& f) {
      // The window system hands the keyboard to a window shown a moment after it shows it (a slow build
      // sees the dialog before its focus): wait for it as a user would.
      QDeadlineTimer deadline(5000);
      while (!f.isAncestorOf(QApplication::focusWidget()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      focused = QApplication::focusWidget() == f.PercentSpin;
      whole = f.width() >= forms::CaptionRoom(f);
      QTest::keyClicks(QApplication::focusWidget(), "150");
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      // Keys that went elsewhere leave the dialog open: close it, so that the test fails instead of waiting.
      if (f.isVisible()) f.reject();
    });
    Type(e, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(focused);
    EXPECT_TRUE(whole) << "the title bar shows the whole caption";
  }
  // 4410 samples from the earliest start, times 1.5 twice.
  EXPECT_EQ(second->StartTime(), 44100 + 9923);
  e->Data()->saved = true;
}

TEST_F(NoteEditorSelectionTest, TheEditMenuSpeaksOfNotesWhenSeveralAreSelected) {
  TPtr<TNotes> notes = EightNotes();
  TNoteEditor* e = OpenNotes(notes);
  ASSERT_NE(e, nullptr);
  auto texts = [e] {
    return std::vector<std::string>{e->doEditNote->text().toStdString(), e->doDeleteNote->text().toStdString(),
                                    e->doMuteNote->text().toStdString()};
  };
  const std::vector<std::string> one = {"Редактировать ноту", "Стереть ноту", "Заглушить(Вернуть) ноту"};
  const std::vector<std::string> many = {"Редактировать ноты", "Стереть ноты", "Заглушить(Вернуть) ноты"};
  EXPECT_EQ(texts(), one);
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 40).y());
  EXPECT_EQ(texts(), one);
  ClickOn(e->PianoPaintBox, 10, At(e, 0, 41).y(), Qt::ShiftModifier);
  EXPECT_EQ(texts(), many);
  EXPECT_EQ(e->doMuteNote->statusTip().toStdString(), many[2]);
  Type(e, Qt::Key_Escape);
  EXPECT_EQ(texts(), one);
}

}  // namespace
