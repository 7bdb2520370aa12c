// The note editor driven as a user drives it, through mouse events on its paint box and its actions: a
// drag to another key and time, stretching, creating, gluing, erasing, muting, undoing each, saving (the
// MIDI file read back by mido, the ".wne" file read back whole); a long random sequence of mouse edits and
// undos against the journal's own replay of the same edits; the cursor, the wheel and automatic scrolling.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <random>
#include <sstream>

#include "app/OpenDocument.h"
#include "app/iChildM.h"
#include "documents/TMidData.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/NEDialogs.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/journal/EditGeometry.h"
#include "noteeditor/journal/NoteFields.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/noteeditor/JournalTestUtil.h"

namespace {

using namespace shelltest;
using journaltest::PlainNote;
using journaltest::Ranked;
using journaltest::Snapshot;

class NoteEditorEditTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedAttributes_ = GetNENoteAttributes();
    GetNENoteAttributes() = NENoteAttributes();
    StartMain();
  }
  void TearDown() override {
    ShellTest::TearDown();
    GetNENoteAttributes() = savedAttributes_;
  }

  TNoteEditor* Open(const TPtr<TNotes>& notes, int w = 900, int h = 560) {
    TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), notes, "Notes");
    OpenDocumentWindow(TPtr<TWinData>(document));
    Pump();
    auto* editor = dynamic_cast<TNoteEditor*>(document->window);
    EXPECT_NE(editor, nullptr);
    if (editor) {
      editor->SubWindow()->resize(w, h);
      Pump();
    }
    return editor;
  }

  static void Mouse(TNoteEditor* e, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* box = e->MainPaintBox;
    QMouseEvent event(type, QPointF(x, y), box->mapToGlobal(QPointF(x, y)), button, buttons, modifiers);
    QApplication::sendEvent(box, &event);
  }
  static void Move(TNoteEditor* e, int x, int y, Qt::MouseButtons buttons = Qt::NoButton) {
    Mouse(e, QEvent::MouseMove, x, y, Qt::NoButton, buttons);
  }
  // Press at (x0, y0), move to (x1, y1) and release there.
  static void Drag(TNoteEditor* e, int x0, int y0, int x1, int y1) {
    Move(e, x0, y0);
    Mouse(e, QEvent::MouseButtonPress, x0, y0, Qt::LeftButton, Qt::LeftButton);
    Move(e, (x0 + x1) / 2, (y0 + y1) / 2, Qt::LeftButton);
    Move(e, x1, y1, Qt::LeftButton);
    Mouse(e, QEvent::MouseButtonRelease, x1, y1, Qt::LeftButton, Qt::NoButton);
  }
  static void Click(TNoteEditor* e, int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    Qt::MouseButton button = Qt::LeftButton) {
    Move(e, x, y);
    Mouse(e, QEvent::MouseButtonPress, x, y, button, button, modifiers);
    Mouse(e, QEvent::MouseButtonRelease, x, y, button, Qt::NoButton, modifiers);
  }
  // The middle of a note's box on the screen.
  static QPoint Middle(TNoteEditor* e, const TNote* n) {
    noteview::TNoteView& v = e->View();
    return QPoint((v.SampleToX(n->StartTime()) + v.SampleToX(n->EndTime())) / 2, v.KeyToY(n->key) + v.RowHeight() / 2);
  }

  NENoteAttributes savedAttributes_;
};

TNote* FindNote(const TNotes& notes, int key) {
  for (TNote* n : notes.notes)
    if (n->key == key) return n;
  return nullptr;
}

// Notes of a MIDI file as mido reads them: key, velocity, start and end in seconds.
struct MidoNote {
  int key, velocity;
  double start, end;
};
std::vector<MidoNote> ReadMido(const std::string& path) {
  const std::string script =
      "import mido,sys\n"
      "m=mido.MidiFile(sys.argv[1])\n"
      "t=0.0; on={}\n"
      "for e in m:\n"
      "  t+=e.time\n"
      "  if e.type=='note_on' and e.velocity>0: on[(e.channel,e.note)]=(t,e.velocity)\n"
      "  elif e.type in('note_off','note_on') and (e.channel,e.note) in on:\n"
      "    s,v=on.pop((e.channel,e.note)); print(e.note,v,'%.6f'%s,'%.6f'%t)\n";
  rztest::WriteFileText(path + ".py", script);
  const rztest::RunResult r =
      rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(path + ".py") + " " + rztest::ShellQuote(path));
  std::vector<MidoNote> out;
  std::istringstream in(r.output);
  MidoNote n{};
  while (in >> n.key >> n.velocity >> n.start >> n.end) out.push_back(n);
  std::sort(out.begin(), out.end(), [](const MidoNote& a, const MidoNote& b) {
    return std::tie(a.start, a.key) < std::tie(b.start, b.key);
  });
  return out;
}

TEST_F(NoteEditorEditTest, AUserDragsStretchesCreatesGluesErasesMutesUndoesAndSaves) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  // Three notes on their own keys, half a second each, within three seconds.
  notes->NewNote(11025, 22050, 40, VelocityToVolume(100), 0, 1, 1);
  notes->NewNote(33075, 44100, 44, VelocityToVolume(90), 0, 1, 1);
  notes->NewNote(55125, 66150, 47, VelocityToVolume(80), 0, 1, 1);
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  hNEData* data = e->Data();
  const auto initial = Snapshot(*notes);
  e->ZoomXOutBtn->click();  // 2 px a column: all three seconds in view
  const int R = v.RowHeight();
  e->ScrollBarY->setValue(v.KeyToY(47) + v.ScrollY() - 40);
  std::vector<std::vector<PlainNote>> history{initial};

  // 1. Drag the first note two rows up and 0.1 s later.
  TNote* a = FindNote(*notes, 40);
  QPoint p = Middle(e, a);
  const int dx = v.SampleToX(a->StartTime() + 2205) - v.SampleToX(a->StartTime());
  Drag(e, p.x(), p.y(), p.x() + dx, p.y() - 2 * R);
  EXPECT_EQ(a->key, 42);
  EXPECT_NEAR(a->StartTime(), 11025 + 2205, v.Step());
  EXPECT_EQ(a->EndTime() - a->StartTime(), 11025) << "a move keeps the length";
  EXPECT_EQ(e->SelectedNote(), a);
  EXPECT_FALSE(data->saved);
  history.push_back(Snapshot(*notes));

  // 2. Stretch the second note by its end edge, 0.25 s further.
  TNote* b = FindNote(*notes, 44);
  const int xe = v.SampleToX(b->EndTime()) - 1;
  const int yb = v.KeyToY(44) + R / 2;
  Move(e, xe, yb);
  EXPECT_EQ(e->CursorKind(), ncEndEdge);
  Drag(e, xe, yb, xe + v.SampleToX(b->EndTime() + 5512) - v.SampleToX(b->EndTime()), yb);
  EXPECT_EQ(b->StartTime(), 33075);
  EXPECT_NEAR(b->EndTime(), 44100 + 5512, v.Step());
  history.push_back(Snapshot(*notes));

  // 3. Create a note on an empty place of key 50 (the default 0.2 s).
  e->CheckBox1->click();
  EXPECT_TRUE(e->CreateNotesMode());
  const int xc = v.SampleToX(22050);
  Click(e, xc, v.KeyToY(50) + R / 2);
  TNote* c = FindNote(*notes, 50);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->StartTime(), v.XToSample(xc));
  EXPECT_EQ(c->EndTime() - c->StartTime(), static_cast<int32_t>(0.2 * 22050));
  EXPECT_EQ(VelocityCodeOfVolume(c->volume), 100) << "new notes show the default velocity";
  EXPECT_EQ(e->SelectedNote(), c);
  const int32_t createdEnd = c->EndTime();
  history.push_back(Snapshot(*notes));

  // 4. Glue: a new note on key 50 just before the first one overlaps it; both become one, in one step.
  e->CheckBox2->click();
  EXPECT_TRUE(e->GlueMode());
  Click(e, v.SampleToX(22050 - 2205), v.KeyToY(50) + R / 2);
  int onKey50 = 0;
  for (TNote* n : notes->notes) onKey50 += n->key == 50;
  EXPECT_EQ(onKey50, 1);
  TNote* glued = FindNote(*notes, 50);
  EXPECT_NEAR(glued->StartTime(), 22050 - 2205, v.Step());
  EXPECT_EQ(glued->EndTime(), createdEnd);
  history.push_back(Snapshot(*notes));
  e->CheckBox2->click();
  e->CheckBox1->click();

  // 5. Mute the third note with Ctrl+click, then with M after selecting it (muted again back), then mute.
  TNote* d = FindNote(*notes, 47);
  p = Middle(e, d);
  Click(e, p.x(), p.y(), Qt::ControlModifier);
  EXPECT_FALSE(d->flags.load() & nfAudible);
  history.push_back(Snapshot(*notes));

  // 6. Erase the second note with the erase tool.
  e->doDeleteMode->trigger();
  EXPECT_EQ(e->Tool(), ntErase);
  EXPECT_EQ(e->CursorKind(), ncErase);
  p = Middle(e, b);
  Click(e, p.x(), p.y());
  EXPECT_EQ(FindNote(*notes, 44), nullptr);
  history.push_back(Snapshot(*notes));
  e->doEditMode->trigger();
  EXPECT_EQ(e->Tool(), ntEdit);

  // Undo each step, newest first; Ctrl+Z's action.
  for (size_t i = history.size() - 1; i > 0; --i) {
    ASSERT_TRUE(e->doUndo->isEnabled()) << i;
    e->doUndo->trigger();
    EXPECT_EQ(Snapshot(*notes), history[i - 1]) << "after undo to step " << i - 1;
  }
  EXPECT_FALSE(e->doUndo->isEnabled());
  EXPECT_EQ(Snapshot(*notes), initial);

  // Redo the work by hand, then save as MIDI and as ".wne".
  p = Middle(e, a);
  Drag(e, p.x(), p.y(), p.x() + dx, p.y() - 2 * R);
  p = Middle(e, d);
  Click(e, p.x(), p.y(), Qt::ControlModifier);
  const auto edited = Snapshot(*notes);
  ASSERT_NE(edited, initial);

  e->doGenerateMIDI->trigger();
  Pump();
  auto* midi = dynamic_cast<TMIDIChild*>(main->ActiveDocumentWindow());
  ASSERT_NE(midi, nullptr);
  const std::string midPath = dir / "edited.mid";
  choices.push_back(midPath);
  ASSERT_TRUE(midi->SaveAs());
  const auto read = ReadMido(midPath);
  std::vector<PlainNote> audible;
  for (const PlainNote& n : edited)
    if (n.flags & nfAudible) audible.push_back(n);
  std::sort(audible.begin(), audible.end(), [](const PlainNote& x, const PlainNote& y) {
    return std::tie(x.start, x.key) < std::tie(y.start, y.key);
  });
  ASSERT_EQ(read.size(), audible.size()) << "the muted note is not written";
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].key, audible[i].key + 24);
    EXPECT_EQ(read[i].velocity, VolumeToVelocity(audible[i].volume));
    // Within a tick of the file's time grid.
    EXPECT_NEAR(read[i].start, audible[i].start / 22050.0, 0.006);
    EXPECT_NEAR(read[i].end, audible[i].end / 22050.0, 0.006);
  }

  const std::string wnePath = dir / "edited.wne";
  choices.push_back(wnePath);
  ASSERT_TRUE(e->SaveAs());
  EXPECT_TRUE(data->saved);
  TPtr<hNEData> again = LoadNoteEditorFile(wnePath);
  ASSERT_TRUE(again->notes);
  EXPECT_EQ(Snapshot(*again->notes), edited);
  EXPECT_EQ(again->source.Get(), nullptr);
}

TEST_F(NoteEditorEditTest, PressAndReleaseInPlaceRecordsNothingAndAReleaseOutsideCancels) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(22050, 33075, 60, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  e->View().MakeVisible(n->StartTime(), n->key);
  e->UpdateLayout();
  const QPoint p = Middle(e, n);
  Drag(e, p.x(), p.y(), p.x(), p.y());
  EXPECT_EQ(e->SelectedNote(), n);
  EXPECT_FALSE(e->Journal().CanUndo());
  EXPECT_TRUE(e->doDeleteNote->isEnabled());
  // A drag released outside the paint box applies nothing.
  Drag(e, p.x(), p.y(), p.x() + 40, -30);
  EXPECT_EQ(n->StartTime(), 22050);
  EXPECT_EQ(n->key, 60);
  EXPECT_FALSE(e->Journal().CanUndo());
  EXPECT_FALSE(e->MovingNoteBox->isVisible());
  // During a drag Delete, M, E and undo do nothing.
  Move(e, p.x(), p.y());
  Mouse(e, QEvent::MouseButtonPress, p.x(), p.y(), Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(e->IsDragging());
  e->doDeleteNote->trigger();
  e->doMuteNote->trigger();
  EXPECT_EQ(notes->notes.size(), 1u);
  EXPECT_TRUE(n->flags.load() & nfAudible);
  EXPECT_FALSE(e->doUndo->isEnabled());
  Mouse(e, QEvent::MouseButtonRelease, p.x(), p.y(), Qt::LeftButton, Qt::NoButton);
  // Ctrl+click on an empty place clears the selection; Delete, M and E are then disabled.
  Click(e, p.x(), p.y() + 3 * e->View().RowHeight(), Qt::ControlModifier);
  EXPECT_EQ(e->SelectedNote(), nullptr);
  for (QAction* a : {e->doDeleteNote, e->doMuteNote, e->doEditNote}) EXPECT_FALSE(a->isEnabled());
}

TEST_F(NoteEditorEditTest, TheCursorFollowsTheZonesAndTheTool) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(22050, 22050 + 2200, 60, 0, 0, 1, 1);  // 10 columns: 40 px at zoom 4
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  v.MakeVisible(n->StartTime(), n->key);
  e->UpdateLayout();
  const int xs = v.SampleToX(n->StartTime()), xe = v.SampleToX(n->EndTime());
  ASSERT_EQ(xe - xs, 40);
  const int y = v.KeyToY(60) + 2;
  struct Case {
    int x;
    int kind;
  } cases[] = {{xs, ncStartEdge}, {xs + 9, ncStartEdge}, {xs + 10, ncBody}, {xe - 10, ncBody},
               {xe - 9, ncEndEdge},   {xe, ncEndEdge},        {xe + 3, ncEmpty}};
  for (const Case& c : cases) {
    Move(e, c.x, y);
    EXPECT_EQ(e->CursorKind(), c.kind) << c.x - xs;
  }
  Move(e, -5, y);
  EXPECT_EQ(e->CursorKind(), ncOutside);
  e->doPlayMode->setEnabled(true);
  e->SetTool(ntErase);
  EXPECT_EQ(e->CursorKind(), ncErase);
  EXPECT_EQ(e->MainPaintBox->cursor().shape(), Qt::PointingHandCursor);
  e->SetTool(ntEdit);
  Move(e, xs + 20, y);
  EXPECT_EQ(e->MainPaintBox->cursor().shape(), Qt::DragMoveCursor);
}

TEST_F(NoteEditorEditTest, TheWheelScrollsATenthOfAPageAndCtrlScrollsRows) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(0, 22050 * 60, 60, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes, 700, 400);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  const int pageX = v.BarX().page, pageY = v.BarY().page;
  e->ScrollBarX->setValue(100);
  e->ScrollBarY->setValue(100);
  auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(10, 10), e->MainPaintBox->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(e->MainPaintBox, &event);
  };
  wheel(120, Qt::NoModifier);
  EXPECT_EQ(v.FirstColumn(), 100 + pageX / 10);
  wheel(-240, Qt::NoModifier);
  EXPECT_EQ(v.FirstColumn(), 100 + pageX / 10 - 240 * pageX / 1200);
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(v.ScrollY(), 100 + pageY / 10);
}

TEST_F(NoteEditorEditTest, DraggingOutOfTheBoxScrollsEvery100Ms) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(22050, 33075, 60, 0, 0, 1, 1);
  notes->NewNote(0, 22050 * 60, 10, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes, 700, 400);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  v.MakeVisible(n->StartTime(), n->key);
  e->UpdateLayout();
  const QPoint p = Middle(e, n);
  Move(e, p.x(), p.y());
  Mouse(e, QEvent::MouseButtonPress, p.x(), p.y(), Qt::LeftButton, Qt::LeftButton);
  Move(e, e->MainPaintBox->width() + 5, p.y(), Qt::LeftButton);
  EXPECT_EQ(e->AutoScrollDirection(), 2);
  EXPECT_TRUE(e->AutoScrollTimer->isActive());
  EXPECT_EQ(e->AutoScrollTimer->interval(), 100);
  const int before = v.FirstColumn();
  e->AutoScrollTimerTimer();
  e->AutoScrollTimerTimer();
  EXPECT_EQ(v.FirstColumn(), before + 2 * v.BarX().small);
  Move(e, p.x(), -3, Qt::LeftButton);
  EXPECT_EQ(e->AutoScrollDirection(), 3);
  Move(e, -3, -3, Qt::LeftButton);
  EXPECT_EQ(e->AutoScrollDirection(), 1) << "left wins over up";
  Move(e, p.x(), p.y(), Qt::LeftButton);
  EXPECT_FALSE(e->AutoScrollTimer->isActive());
  Mouse(e, QEvent::MouseButtonRelease, p.x(), p.y(), Qt::LeftButton, Qt::NoButton);
}

TEST_F(NoteEditorEditTest, UndoOfAChangeOutOfViewFirstScrollsToIt) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(22050, 33075, 60, 0, 0, 1, 1);
  notes->NewNote(0, 22050 * 60, 10, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes, 700, 400);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  v.MakeVisible(n->StartTime(), n->key);
  e->UpdateLayout();
  const QPoint p = Middle(e, n);
  Click(e, p.x(), p.y(), Qt::ControlModifier);
  ASSERT_FALSE(n->flags.load() & nfAudible);
  e->ScrollBarX->setValue(4000);
  ASSERT_FALSE(v.IsNoteVisible(n));
  e->doUndo->trigger();
  EXPECT_FALSE(n->flags.load() & nfAudible) << "the first undo only shows the note";
  EXPECT_TRUE(v.IsNoteVisible(n));
  EXPECT_EQ(e->SelectedNote(), n);
  e->doUndo->trigger();
  EXPECT_TRUE(n->flags.load() & nfAudible);
  EXPECT_FALSE(e->doUndo->isEnabled());
}

// A few thousand mouse edits and undos through the window, each replayed on a copy of the document by a
// journal of its own with the operation the window should have carried out; both documents stay equal,
// and undoing everything in the window gives back the first document.
TEST_F(NoteEditorEditTest, RandomMouseEditsAndUndosMatchTheJournalsReplay) {
  constexpr int32_t kLength = 3 * 22050;
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  std::mt19937 random(12345);
  for (int i = 0; i < 60; ++i) {
    const int32_t start = static_cast<int32_t>(random() % (kLength - 6000));
    notes->NewNote(start, start + 500 + static_cast<int32_t>(random() % 5000), static_cast<uint8_t>(20 + random() % 40),
                   -400, 0, 1, 1);
  }
  notes->NewNote(0, kLength, 83, 0, 0, 1, 1);  // the length
  const auto initial = Snapshot(*notes);
  // Every column on the screen and every row: nothing ever goes out of view.
  TNoteEditor* e = Open(notes, 900, 600);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  e->ZoomYOutBtn->click();
  e->ZoomXOutBtn->click();
  ASSERT_FALSE(v.BarX().visible);
  ASSERT_FALSE(v.BarY().visible);
  ASSERT_EQ(v.Length(), kLength);
  const int R = v.RowHeight();

  TPtr<TNotes> copy = TPtr<TNotes>::NewCopy(*notes);
  TNoteProcessor shadowJournal;
  shadowJournal.SetNotes(copy);
  TNoteEditing shadow(shadowJournal);
  shadow.SetLength(kLength);

  auto counterpart = [&](TNote* n) -> TNote* {
    const auto ranked = Ranked(*notes);
    const auto shadowRanked = Ranked(*copy);
    const size_t rank = std::find(ranked.begin(), ranked.end(), n) - ranked.begin();
    return rank < shadowRanked.size() ? shadowRanked[rank] : nullptr;
  };
  const int W = e->MainPaintBox->width();
  const int rowsBottom = noteview::kRows * R;
  int edits = 0, undos = 0;
  for (int step = 0; step < 4000; ++step) {
    const int what = static_cast<int>(random() % 10);
    const bool glue = random() % 4 == 0;
    if (e->GlueMode() != glue) e->CheckBox2->click();
    int x = static_cast<int>(random() % W), y = static_cast<int>(random() % rowsBottom);
    if (what < 6 && !notes->notes.empty()) {
      // Most edits aim at a note: somewhere on its box or just beside it.
      const TNote* n = notes->notes[random() % notes->notes.size()];
      const int xs = v.SampleToX(n->StartTime()), xe = v.SampleToX(n->EndTime());
      x = std::clamp(xs - 1 + static_cast<int>(random() % static_cast<unsigned>(xe - xs + 3)), 0, W - 1);
      y = v.KeyToY(n->key) + static_cast<int>(random() % static_cast<unsigned>(R));
    }
    Move(e, x, y);
    TNote* under = e->NoteUnderMouse();
    const int kind = e->CursorKind();
    if (what < 4 && under) {
      // A drag from the zone under the mouse to a random place (now and then out of the box).
      TNote* twin = counterpart(under);
      ASSERT_NE(twin, nullptr);
      const int x1 = static_cast<int>(random() % (W + 40)) - 20, y1 = static_cast<int>(random() % (rowsBottom + 40)) - 20;
      const TDragKind drag = kind == ncStartEdge ? dgMoveStart : kind == ncEndEdge ? dgMoveEnd : dgMoveNote;
      const int64_t grab = static_cast<int64_t>(v.XToSample(x)) - under->StartTime();
      const int grabY = y - v.KeyToY(under->key) - R / 2;
      const TNoteSpan target = DragTarget(drag, *twin, static_cast<int64_t>(v.XToSample(x1)) - grab,
                                          v.YToKey(static_cast<int64_t>(y1) - grabY), kLength);
      const bool apply = x1 >= 0 && x1 < W && y1 >= 0 && y1 < std::min(rowsBottom, e->MainPaintBox->height());
      Drag(e, x, y, x1, y1);
      shadow.BeginDrag(twin);
      shadow.EndDrag(drag, target, apply, glue);
      ++edits;
    } else if (what == 4 && under) {
      TNote* twin = counterpart(under);
      Click(e, x, y, Qt::ControlModifier);
      shadow.ToggleMute(twin);
      ++edits;
    } else if (what == 5) {
      // The erase tool takes the note drawn on top (the selected note has no say).
      e->SetTool(ntErase);
      Move(e, x, y);
      TNote* erased = e->NoteUnderMouse();
      TNote* twin = erased ? counterpart(erased) : nullptr;
      Click(e, x, y);
      e->SetTool(ntEdit);
      if (twin) {
        shadow.DeleteNote(twin);
        ++edits;
      }
    } else if (what == 6 && !under && kind == ncEmpty) {
      if (!e->CreateNotesMode()) e->CheckBox1->click();
      Click(e, x, y);
      e->CheckBox1->click();
      shadow.CreateNoteAt(v.XToSample(x), v.YToKey(y), glue);
      ++edits;
    } else if (what >= 7) {
      e->doUndo->trigger();
      shadow.Undo();
      ++undos;
    }
    const auto mine = Snapshot(*notes), theirs = Snapshot(*copy);
    if (mine != theirs) {
      std::vector<PlainNote> onlyMine, onlyTheirs;
      std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyMine));
      std::set_difference(theirs.begin(), theirs.end(), mine.begin(), mine.end(), std::back_inserter(onlyTheirs));
      ADD_FAILURE() << "step " << step << " action " << what << " glue " << glue << " at " << x << "," << y
                    << " cursor " << kind << "\n window only: " << ::testing::PrintToString(onlyMine)
                    << "\n replay only: " << ::testing::PrintToString(onlyTheirs);
      return;
    }
    ASSERT_FALSE(e->Journal().IsGroupOpen());
  }
  EXPECT_GT(edits, 1500);
  EXPECT_GT(undos, 800);
  while (e->doUndo->isEnabled()) e->doUndo->trigger();
  EXPECT_EQ(Snapshot(*notes), initial);
  EXPECT_TRUE(journaltest::IndexesHold(*notes));
}

}  // namespace
