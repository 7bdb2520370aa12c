// The note editor's time grid driven as a user drives it: Q's quantise dialog over all notes or the selected
// one, with Ctrl+Z giving back every note; snapping a dragged note, start or end to the grid from the tool
// bar, and Ctrl held while dragging leaving it off; the View menu's bars and beats drawn over the picture
// with the bar numbers on the time line; the tempo and time signature dialog moving the grid, not the notes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolBar>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/DocumentShell.h"
#include "app/OpenDocument.h"
#include "app/iChildM.h"
#include "documents/TMidData.h"
#include "documents/hNEData.h"
#include "noteeditor/GridDialogs.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/StatusLine.h"
#include "tests/app/ModalAnswer.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/noteeditor/JournalTestUtil.h"

namespace {

using namespace shelltest;
using journaltest::IdentityOf;
using journaltest::PlainNote;
using journaltest::Snapshot;

class NoteEditorGridTest : public ShellTest {
public:
  void SetUp() override {
    ShellTest::SetUp();
    StartMain();
  }

  TNoteEditor* OpenNotes(const TPtr<TNotes>& notes, const char* name) {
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
  // Pressed without keys; `moving` held while moving and at the release.
  static void DragOn(QWidget* box, QPoint from, QPoint to, Qt::KeyboardModifiers moving = Qt::NoModifier) {
    Send(box, QEvent::MouseMove, from.x(), from.y(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    Send(box, QEvent::MouseButtonPress, from.x(), from.y(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Send(box, QEvent::MouseMove, (from.x() + to.x()) / 2, to.y(), Qt::NoButton, Qt::LeftButton, moving);
    Send(box, QEvent::MouseMove, to.x(), to.y(), Qt::NoButton, Qt::LeftButton, moving);
    Send(box, QEvent::MouseButtonRelease, to.x(), to.y(), Qt::LeftButton, Qt::NoButton, moving);
  }
  static QPoint At(TNoteEditor* e, int64_t t, int key) {
    noteview::TNoteView& v = e->View();
    return QPoint(v.SampleToX(t), v.KeyToY(key) + v.RowHeight() / 2);
  }
  void Type(TNoteEditor* e, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Pump();
    main->activateWindow();
    Pump();
    e->MainPaintBox->setFocus();
    ASSERT_TRUE(e->isAncestorOf(QApplication::focusWidget())) << "the keys go elsewhere";
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    Pump();
  }
  static void ChooseGrid(QComboBox* box, GridDivision grid) {
    const int index = box->findData(grid.noteValue * (grid.triplet ? -1 : 1));
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
};

// At the document's 120 quarter notes a minute a quarter note is 11025 samples (0.5 s).
TPtr<TNotes> FourNotes() {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(2205, 6615, 30, 0, 0, 1, 1);    // A: 0.1 s to 0.3 s
  notes->NewNote(13000, 20000, 32, 0, 0, 1, 1);  // B: 0.59 s to 0.91 s
  notes->NewNote(30500, 31500, 34, 0, 0, 1, 1);  // C: 1.38 s to 1.43 s
  notes->NewNote(7300, 9000, 36, 0, 0, 1, 1);    // D: 0.33 s to 0.41 s
  return notes;
}

TEST_F(NoteEditorGridTest, QKeyQuantizesAllNotesOrTheSelectedOneAndCtrlZGivesThemBack) {
  struct QuantizeCase {
    const char* name;
    bool selectD;
    GridDivision grid;
    int strength, swing;
    bool ends, cancel;
    std::vector<PlainNote> after;  // A, B, C, D by key
  };
  const auto note = [](int32_t start, int32_t end, int key) { return PlainNote{start, end, key, 0, 0, 1, 1, nfAudible}; };
  const QuantizeCase cases[] = {
      {"all notes, quarters, starts", false, {4, false}, 100, 50, false, false,
       {note(0, 4410, 30), note(11025, 18025, 32), note(33075, 34075, 34), note(11025, 12725, 36)}},
      // C's end and D's fall on their starts' lines: they keep their own lengths.
      {"all notes, quarters, ends", false, {4, false}, 100, 50, true, false,
       {note(0, 11025, 30), note(11025, 22050, 32), note(33075, 34075, 34), note(11025, 12725, 36)}},
      // The off-beat eighth of swing 75 lies at 0.375 s.
      {"D alone, swung eighths", true, {8, false}, 100, 75, false, false,
       {note(2205, 6615, 30), note(13000, 20000, 32), note(30500, 31500, 34), note(8269, 9969, 36)}},
      {"half way to quarters", true, {4, false}, 50, 50, false, false,
       {note(2205, 6615, 30), note(13000, 20000, 32), note(30500, 31500, 34), note(9163, 10863, 36)}},
      {"canceled", false, {4, false}, 100, 50, true, true,
       {note(2205, 6615, 30), note(13000, 20000, 32), note(30500, 31500, 34), note(7300, 9000, 36)}},
  };
  for (const QuantizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPtr<TNotes> notes = FourNotes();
    TNoteEditor* e = OpenNotes(notes, c.name);
    ASSERT_NE(e, nullptr);
    if (c.selectD) {
      TNote* d = notes->keyMaps[36].notes.front();
      const QPoint p = At(e, (d->StartTime() + d->EndTime()) / 2, 36);
      DragOn(e->MainPaintBox, p, p);  // a click selects it
      ASSERT_EQ(e->SelectedCount(), 1u);
    }
    const auto before = IdentityOf(*notes);
    WhenShown<TNEQuantizeForm>([&c](TNEQuantizeForm& f) {
      const int index = f.GridBox->findData(c.grid.noteValue * (c.grid.triplet ? -1 : 1));
      f.GridBox->setCurrentIndex(index);
      f.StrengthSpin->SetValue(c.strength);
      f.SwingSpin->SetValue(c.swing);
      (c.ends ? f.EndsBtn : f.StartsBtn)->setChecked(true);
      (c.cancel ? f.CancelBtn : f.OKBtn)->click();
    });
    Type(e, Qt::Key_Q);
    std::vector<PlainNote> after = Snapshot(*notes);
    std::sort(after.begin(), after.end(), [](const PlainNote& a, const PlainNote& b) { return a.key < b.key; });
    EXPECT_EQ(after, c.after);
    // Quantized notes lie on the grid; drags keep them there from now on.
    EXPECT_EQ(e->Snapping(), !c.cancel);
    EXPECT_EQ(e->SnapBtn->isChecked(), !c.cancel);
    if (!c.cancel) {
      EXPECT_FALSE(e->Data()->saved);
      // The dialog's grid becomes the tool bar's.
      EXPECT_EQ(e->GridChoice(), c.grid);
      EXPECT_EQ(GridOfBox(e->GridBox), c.grid);
    }
    Type(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(IdentityOf(*notes), before);
    e->Data()->saved = true;
    e->SubWindow()->close();
    Pump();
  }
}

// Notes whose recording had no steady beat say so: a bar under the tool bar names the settings' tempo and
// meter and offers the tempo dialog, the status line's last field says it while no note is shown; a tempo
// set in the dialog ends both. Other notes show neither.
TEST_F(NoteEditorGridTest, NoSteadyBeatIsSaidAndTheTempoDialogOffered) {
  TPtr<TNotes> plain = FourNotes();
  TNoteEditor* other = OpenNotes(plain, "beat");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->BeatNotice->isVisible());
  EXPECT_EQ(other->StatusLine->Text(7).toStdString(), "Инструмент: ");
  TPtr<TNotes> notes = FourNotes();
  notes->noSteadyBeat = true;
  notes->tempo = 96;
  notes->meterNumerator = 3;
  TNoteEditor* e = OpenNotes(notes, "no beat");
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->BeatNotice->isVisible());
  EXPECT_EQ(e->BeatNoticeLabel->text().toStdString(),
            "Устойчивая доля не найдена: темп 96 и размер 3/4 взяты из настроек, а не из музыки. Задайте их здесь или "
            "отстучите темп клавишей T во время проигрывания.");
  EXPECT_EQ(e->StatusLine->Text(7).toStdString(), "Устойчивая доля не найдена");
  // The offered button opens the tempo dialog; its OK sets the grid and ends the word.
  bool offered = false;
  WhenShown<TNETempoForm>([&](TNETempoForm& f) {
    offered = true;
    f.TempoSpin->SetValue(100);
    f.OKBtn->click();
  });
  e->BeatNoticeBtn->click();
  Pump();
  EXPECT_TRUE(offered);
  EXPECT_FALSE(notes->noSteadyBeat);
  ASSERT_TRUE(notes->tempoMap.has_value());
  EXPECT_NEAR(notes->tempoMap->TempoAt(1.0), 100.0, 0.01);
  EXPECT_FALSE(e->BeatNotice->isVisible());
  EXPECT_EQ(e->StatusLine->Text(7).toStdString(), "Инструмент: ");
  e->Data()->saved = other->Data()->saved = true;
}

// Snap is a button in both states, not a word on the tool bar: framed when off, pressed in (darker) when on.
TEST_F(NoteEditorGridTest, SnapLooksLikeAButtonAndPressedWhenOn) {
  TNoteEditor* e = OpenNotes(FourNotes(), "snap");
  ASSERT_NE(e, nullptr);
  auto picture = [e] {
    QImage image(e->SnapBtn->size(), QImage::Format_RGB32);
    image.fill(e->ToolBar1->palette().color(QPalette::Window));
    e->SnapBtn->render(&image);
    return image;
  };
  auto luminance = [](const QImage& image) {
    double sum = 0;
    for (int y = 3; y < image.height() - 3; ++y)
      for (int x = 3; x < image.width() - 3; ++x) sum += qGray(image.pixel(x, y));
    return sum / ((image.height() - 6) * (image.width() - 6));
  };
  const QRgb bar = e->ToolBar1->palette().color(QPalette::Window).rgb();
  ASSERT_FALSE(e->Snapping());
  const QImage off = picture();
  int framed = 0;
  for (int x = 0; x < off.width(); ++x) framed += off.pixel(x, 0) != bar || off.pixel(x, off.height() - 1) != bar;
  EXPECT_GT(framed, off.width() / 2) << "a frame around the word while off";
  e->SnapBtn->click();
  ASSERT_TRUE(e->Snapping());
  const QImage on = picture();
  EXPECT_LT(luminance(on), luminance(off) - 5) << "pressed in while on";
  e->SnapBtn->click();
  EXPECT_FALSE(e->Snapping());
  EXPECT_EQ(picture(), off);
}

TEST_F(NoteEditorGridTest, DragsSnapToTheGridUnlessCtrlIsHeld) {
  struct DragCase {
    const char* name;
    bool snap;
    int edge;  // 0 the body, 1 the start, 2 the end
    double toSeconds;  // where the dragged edge (the start for the body) is let go
    Qt::KeyboardModifiers moving;
    int32_t wantStart, wantEnd;  // -1: not on the grid, near the mouse
  };
  const DragCase cases[] = {
      {"body onto a quarter", true, 0, 0.55, Qt::NoModifier, 11025, 18025},
      {"body onto the next quarter", true, 0, 0.8, Qt::NoModifier, 22050, 29050},
      {"start onto an eighth (5512.5 samples)", true, 1, 0.27, Qt::NoModifier, 5513, 20000},
      {"end", true, 2, 1.07, Qt::NoModifier, 13000, 22050},
      {"Ctrl held: the body stays off the grid", true, 0, 0.55, Qt::ControlModifier, -1, -1},
      {"Ctrl held: the end stays off the grid", true, 2, 1.07, Qt::ControlModifier, 13000, -1},
      {"snapping off", false, 0, 0.55, Qt::NoModifier, -1, -1},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    TNote* n = notes->NewNote(13000, 20000, 32, 0, 0, 1, 1);
    notes->NewNote(100000, 132300, 20, 0, 0, 1, 1);  // the document reaches 6 s: drags may go past 20000
    TNoteEditor* e = OpenNotes(notes, c.name);
    ASSERT_NE(e, nullptr);
    ASSERT_FALSE(e->Snapping());  // off until the user turns it on
    if (c.snap) e->SnapBtn->click();
    ChooseGrid(e->GridBox, c.edge == 1 ? GridDivision{8, false} : GridDivision{4, false});
    ASSERT_EQ(e->Snapping(), c.snap);
    const noteview::TNoteView& v = e->View();
    QPoint from, to;
    if (c.edge == 0) {
      from = At(e, 16000, 32);
      to = QPoint(from.x() + v.SampleToX(std::llround(c.toSeconds * 22050)) - v.SampleToX(13000), from.y());
    } else if (c.edge == 1) {
      from = QPoint(v.SampleToX(13000) + 1, At(e, 0, 32).y());
      to = QPoint(v.SampleToX(std::llround(c.toSeconds * 22050)) + 1, from.y());
    } else {
      from = QPoint(v.SampleToX(20000) - 1, At(e, 0, 32).y());
      to = QPoint(v.SampleToX(std::llround(c.toSeconds * 22050)) - 1, from.y());
    }
    DragOn(e->MainPaintBox, from, to, c.moving);
    const int64_t pixel = v.XToSample(1) - v.XToSample(0);
    if (c.wantStart >= 0)
      EXPECT_EQ(n->StartTime(), c.wantStart);
    else
      EXPECT_NEAR(n->StartTime(), c.toSeconds * 22050, 2 * pixel);
    if (c.wantEnd >= 0)
      EXPECT_EQ(n->EndTime(), c.wantEnd);
    else
      EXPECT_NEAR(n->EndTime(), c.edge == 2 ? c.toSeconds * 22050 : c.toSeconds * 22050 + 7000, 2 * pixel);
    e->Data()->saved = true;
    e->SubWindow()->close();
    Pump();
  }
}

// With snapping on, a click on a note selects it and leaves it where it is, as without: only a drag (the
// mouse gone a few pixels from the press, even if it comes back) puts the note on the grid. A click that
// moved a chord's note onto the grid parted it from the chord in the score.
TEST_F(NoteEditorGridTest, AClickOnANoteSelectsItAndSnappingLeavesItWhereItIs) {
  struct ClickCase {
    const char* name;
    int edge;  // 0 the body, 1 the start, 2 the end
    bool all;  // every note selected first
    std::vector<int> wobble;  // x offsets the mouse goes through, held down, before the release at the last
    bool snapped;  // the click became a drag: B on the grid
  };
  const ClickCase cases[] = {
      {"the body", 0, false, {}, false},
      {"the start", 1, false, {}, false},
      {"the end", 2, false, {}, false},
      {"a hand's tremble of two pixels", 0, false, {1, 2, 1}, false},
      {"a note of the selection", 0, true, {}, false},
      {"a note of the selection, trembling", 0, true, {-2, 0}, false},
      {"away and back: a drag", 0, false, {4, 0}, true},
      {"the selection away and back: a drag", 0, true, {0, 4, 0}, true},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPtr<TNotes> notes = FourNotes();
    TNoteEditor* e = OpenNotes(notes, c.name);
    ASSERT_NE(e, nullptr);
    e->SnapBtn->click();
    ChooseGrid(e->GridBox, GridDivision{4, false});
    ASSERT_TRUE(e->Snapping());
    if (c.all) {
      Type(e, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
      ASSERT_EQ(e->SelectedCount(), 4u);
    }
    const std::vector<PlainNote> before = Snapshot(*notes);
    TNote* b = nullptr;
    for (TNote* n : notes->notes)
      if (n->key == 32) b = n;
    ASSERT_NE(b, nullptr);
    const noteview::TNoteView& v = e->View();
    const int y = At(e, 0, 32).y();
    const QPoint at = c.edge == 0   ? At(e, 16000, 32)
                      : c.edge == 1 ? QPoint(v.SampleToX(13000) + 1, y)
                                    : QPoint(v.SampleToX(20000) - 1, y);
    Send(e->MainPaintBox, QEvent::MouseMove, at.x(), at.y(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    Send(e->MainPaintBox, QEvent::MouseButtonPress, at.x(), at.y(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    int x = at.x();
    for (int dx : c.wobble) {
      x = at.x() + dx;
      Send(e->MainPaintBox, QEvent::MouseMove, x, at.y(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    }
    Send(e->MainPaintBox, QEvent::MouseButtonRelease, x, at.y(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    Pump();
    if (c.snapped) {
      // 0.59 s to the quarter at 0.5 s.
      EXPECT_EQ(b->StartTime(), 11025);
      EXPECT_EQ(b->EndTime(), 18025);
      EXPECT_TRUE(e->Journal().CanUndo());
    } else {
      EXPECT_EQ(Snapshot(*notes), before);
      EXPECT_FALSE(e->Journal().CanUndo());
      EXPECT_EQ(e->SelectedCount(), c.all ? 4u : 1u);
      if (!c.all) {
        EXPECT_EQ(e->SelectedNote(), b);
      }
    }
    e->Data()->saved = true;
    e->SubWindow()->close();
    Pump();
  }
}

TEST_F(NoteEditorGridTest, SnappingMovesASelectionByItsGrabbedNote) {
  TPtr<TNotes> notes = FourNotes();
  TNoteEditor* e = OpenNotes(notes, "selection");
  ASSERT_NE(e, nullptr);
  e->SnapBtn->click();
  ChooseGrid(e->GridBox, GridDivision{4, false});
  Type(e, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(e->SelectedCount(), 4u);
  const QPoint from = At(e, 16000, 32);
  const noteview::TNoteView& v = e->View();
  DragOn(e->MainPaintBox, from, QPoint(from.x() + v.SampleToX(13000 + 9000) - v.SampleToX(13000), from.y()));
  // 0.59 s + 0.41 s = 1.0 s: B starts on the second beat's quarter, every note moved as much.
  std::vector<PlainNote> after = Snapshot(*notes);
  std::sort(after.begin(), after.end(), [](const PlainNote& a, const PlainNote& b) { return a.key < b.key; });
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[1].start, 22050);
  const int32_t dt = 22050 - 13000;
  EXPECT_EQ(after[0].start, 2205 + dt);
  EXPECT_EQ(after[2].start, 30500 + dt);
  EXPECT_EQ(after[3].end, 9000 + dt);
  e->Data()->saved = true;
}

TEST_F(NoteEditorGridTest, ViewMenuDrawsBarsAndBeatsAndTheTempoDialogMovesOnlyTheGrid) {
  TPtr<TNotes> notes = FourNotes();
  TNoteEditor* e = OpenNotes(notes, "grid");
  ASSERT_NE(e, nullptr);
  ASSERT_FALSE(e->GridShown());  // a document without a found map starts without it
  const noteview::TNoteView& v = e->View();
  const int y = At(e, 0, 33).y();  // a row without notes
  const int bar2 = v.SampleToX(44100), beat2 = v.SampleToX(11025), between = v.SampleToX(44100 + 5000);
  const QImage plain = e->MainPaintBox->grab().toImage();
  const QImage plainRuler = e->TimeLinePaintBox->grab().toImage();
  e->doShowGrid->trigger();
  Pump();
  ASSERT_TRUE(e->GridShown());
  EXPECT_TRUE(e->doShowGrid->isChecked());
  const QImage drawn = e->MainPaintBox->grab().toImage();
  const QImage drawnRuler = e->TimeLinePaintBox->grab().toImage();
  EXPECT_NE(drawn.pixel(bar2, y), plain.pixel(bar2, y)) << "no bar line at 2 s";
  EXPECT_NE(drawn.pixel(beat2, y), plain.pixel(beat2, y)) << "no beat line at 0.5 s";
  EXPECT_EQ(drawn.pixel(between, y), plain.pixel(between, y)) << "a line between the beats";
  // The bar line is stronger than the beat line.
  const auto distance = [](QRgb a, QRgb b) { return std::abs(qGray(a) - qGray(b)); };
  EXPECT_GT(distance(drawn.pixel(bar2, y), plain.pixel(bar2, y)), distance(drawn.pixel(beat2, y), plain.pixel(beat2, y)));
  // Bar 2's number on the time line, right of its mark.
  int changed = 0;
  for (int x = bar2; x < bar2 + 8; ++x)
    for (int yy = 0; yy < 10; ++yy) changed += drawnRuler.pixel(x, yy) != plainRuler.pixel(x, yy);
  EXPECT_GT(changed, 4);

  // 100 a minute in 3/4 from 0.5 s: bar lines at 0.5 s and 2.3 s; the notes stay.
  const auto before = Snapshot(*notes);
  WhenShown<TNETempoForm>([](TNETempoForm& f) {
    EXPECT_DOUBLE_EQ(static_cast<double>(f.TempoSpin->Value()), 120.0);  // the document's own
    f.TempoSpin->SetValue(100);
    f.MeterUSpin->SetValue(3);
    f.MeterDBox->setCurrentIndex(f.MeterDBox->findData(4));
    f.DownbeatSpin->SetValue(0.5);
    f.OKBtn->click();
  });
  e->doTempoMeter->trigger();
  Pump();
  EXPECT_EQ(Snapshot(*notes), before);
  const TempoMap map = e->GridMap();
  EXPECT_NEAR(map.TempoAt(5.0), 100.0, 1e-9);
  EXPECT_EQ(map.FirstMeter(), (Meter{3, 4}));
  for (const double downbeat : {0.5, 2.3, 4.1}) {
    const BeatPoint beat = map.BeatNear(downbeat);
    EXPECT_NEAR(beat.seconds, downbeat, 1e-9);
    EXPECT_EQ(beat.beatInBar, 1);
  }
  EXPECT_FALSE(e->Data()->saved);
  // The corrected map is the document's: the MIDI file made from the editor carries it.
  ASSERT_TRUE(notes->tempoMap.has_value());
  EXPECT_EQ(*notes->tempoMap, map);
  // And its file: the editor's .wne reads back with it.
  notes->tempoMapDivision = 480;  // as if the notes had come from a file
  WhenShown<TNETempoForm>([](TNETempoForm& f) { f.OKBtn->click(); });
  e->doTempoMeter->trigger();
  Pump();
  EXPECT_EQ(notes->tempoMapDivision, 0) << "a corrected map lies on no file's ticks";
  ASSERT_TRUE(e->WriteTo(dir / "grid.wne"));
  const TPtr<hNEData> back = LoadNoteEditorFile(dir / "grid.wne");
  ASSERT_TRUE(back && back->notes && back->notes->tempoMap);
  EXPECT_NEAR(back->notes->tempoMap->TempoAt(5.0), 100.0, 1e-9);
  EXPECT_NEAR(back->notes->tempoMap->BeatNear(2.3).seconds, 2.3, 1e-9);
  e->doGenerateMIDI->trigger();
  Pump();
  TMIDIChild* midi = nullptr;
  for (TMDIChild* child : DocumentShell().DocumentWindows())
    if (auto* m = dynamic_cast<TMIDIChild*>(child)) midi = m;
  ASSERT_NE(midi, nullptr);
  ASSERT_TRUE(midi->MidDocument()->notes->tempoMap.has_value());
  EXPECT_EQ(*midi->MidDocument()->notes->tempoMap, map);
  midi->Document()->saved = true;
  main->ActivateDocumentWindow(e);
  Pump();
  const QImage moved = e->MainPaintBox->grab().toImage();
  EXPECT_NE(moved.pixel(v.SampleToX(std::llround(2.3 * 22050)), y), plain.pixel(v.SampleToX(std::llround(2.3 * 22050)), y));
  EXPECT_EQ(moved.pixel(bar2, y), plain.pixel(bar2, y)) << "the old bar line stayed";
  // Tapping asks for playback.
  EXPECT_FALSE(e->doTapTempo->isEnabled());
  e->Data()->saved = true;
}

TEST_F(NoteEditorGridTest, AFoundMapShowsItsBarsFromTheStart) {
  TPtr<TNotes> notes = FourNotes();
  notes->NewNote(100000, 132300, 20, 0, 0, 1, 1);  // the document reaches 6 s
  notes->tempoMap = TempoMap::FromBeats({0.3, 0.9, 1.5, 2.1, 2.7, 3.3}, Meter{3, 4}, 1);
  TNoteEditor* e = OpenNotes(notes, "found");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->GridShown());
  EXPECT_TRUE(e->doShowGrid->isChecked());
  EXPECT_EQ(e->GridMap(), *notes->tempoMap);
  // Snapping goes to the found beats: a start dragged near 2.1 s lands on it.
  e->SnapBtn->click();
  ChooseGrid(e->GridBox, GridDivision{4, false});
  TNote* b = notes->keyMaps[32].notes.front();
  const noteview::TNoteView& v = e->View();
  const QPoint from = At(e, 16000, 32);
  DragOn(e->MainPaintBox, from, QPoint(from.x() + v.SampleToX(46000) - v.SampleToX(13000), from.y()));
  EXPECT_EQ(b->StartTime(), std::llround(2.1 * 22050));
  e->Data()->saved = true;
}

// A score's pickup is bar 0 in the editor "Notes and score" opens; the MIDI file made from those notes
// starts with a short bar of its own meter, and the editor of that file numbers its bars as the score does:
// the same time line, bar numbers included, in both editors.
TEST_F(NoteEditorGridTest, AMidiFilesShortFirstBarIsNumberedAsThePickupItWasMadeFrom) {
  struct Case {
    double tempo;
    Meter meter;
    double downbeat;  // seconds: the beats before it make the pickup
  };
  for (const Case& c : {Case{120, {4, 4}, 0.5}, Case{90, {3, 4}, 1.0 / 1.5}, Case{100, {6, 8}, 0.9}}) {
    SCOPED_TRACE(c.meter.numerator);
    TPtr<TNotes> notes = FourNotes();
    notes->NewNote(100000, 132300, 20, 0, 0, 1, 1);  // the document reaches 6 s
    notes->tempoMap = TempoMap::Steady(c.tempo, c.meter, c.downbeat);
    ASSERT_GT(notes->tempoMap->PickupQuarters(), 0.0);
    TNoteEditor* scored = OpenNotes(notes, "scored");
    ASSERT_NE(scored, nullptr);
    const TempoMap& scoredMap = scored->GridMap();
    const std::vector<BarSpan> shown = scoredMap.Bars(0.0, 5.5);
    ASSERT_GE(shown.size(), 3u);
    const QImage scoredRuler = scored->TimeLinePaintBox->grab().toImage();

    scored->doGenerateMIDI->trigger();
    Pump();
    auto* made = dynamic_cast<TMIDIChild*>(main->ActiveDocumentWindow());
    ASSERT_NE(made, nullptr);
    const std::string file = dir / "pickup.mid";
    choices.push_back(file);
    ASSERT_TRUE(made->SaveAs());
    made->SubWindow()->close();
    Pump();
    OpenFile(file);
    Pump();
    auto* opened = dynamic_cast<TMIDIChild*>(main->ActiveDocumentWindow());
    ASSERT_NE(opened, nullptr);
    opened->doEditMidi->trigger();
    Pump();
    auto* fromFile = dynamic_cast<TNoteEditor*>(main->ActiveDocumentWindow());
    ASSERT_TRUE(fromFile && fromFile != scored);
    ASSERT_TRUE(fromFile->GridShown());
    fromFile->SubWindow()->resize(scored->SubWindow()->size());
    Pump();
    fromFile->ZoomXOutBtn->click();
    Pump();
    const TempoMap& fileMap = fromFile->GridMap();
    const std::vector<BarSpan> read = fileMap.Bars(0.0, 5.5);
    ASSERT_EQ(read.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(scoredMap.WrittenBarNumber(shown[i]), static_cast<int64_t>(i));
      EXPECT_EQ(fileMap.WrittenBarNumber(read[i]), static_cast<int64_t>(i)) << "bar " << i << " of the file";
      EXPECT_NEAR(read[i].startSeconds, shown[i].startSeconds, 1e-3);
    }
    const QImage fileRuler = fromFile->TimeLinePaintBox->grab().toImage();
    ASSERT_EQ(fileRuler.size(), scoredRuler.size());
    EXPECT_TRUE(fileRuler == scoredRuler) << "the time lines differ";
    for (TMDIChild* child : DocumentShell().DocumentWindows()) {
      child->Document()->saved = true;
      child->SubWindow()->close();
    }
    Pump();
  }
}

// A map of a million million quarters a second (a file's, as no music has): the window draws at once, a bar
// mark in every pixel of the time line and no line over the picture, where they would only grey it; a map
// of ten bars a second, denser than a screen's lines too, still gets its bar numbers.
TEST_F(NoteEditorGridTest, AMapOfMillionsOfBarsAPixelDrawsItsMarksAndNoLines) {
  for (const double quartersASecond : {1e12, 40.0}) {
    SCOPED_TRACE(quartersASecond);
    TPtr<TNotes> notes = FourNotes();
    notes->tempoMap = TempoMap::FromParts({{0, 0}, {quartersASecond, 1}}, {{0, {4, 4}}}, 0);
    ASSERT_TRUE(notes->tempoMap);
    TNoteEditor* e = OpenNotes(notes, "dense");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->GridShown());
    const QImage ruler = e->TimeLinePaintBox->grab().toImage();
    const QImage picture = e->MainPaintBox->grab().toImage();
    e->doShowGrid->trigger();
    Pump();
    const QImage plainRuler = e->TimeLinePaintBox->grab().toImage();
    const QImage plainPicture = e->MainPaintBox->grab().toImage();
    const noteview::TNoteView& v = e->View();
    int marked = 0, columns = 0;
    for (int x = 0; x < ruler.width() - 1; ++x, ++columns) marked += ruler.pixel(x, 1) != plainRuler.pixel(x, 1);
    // At 40 quarters a second a bar lasts 1/10 s, 2205 samples.
    const int apart = v.SampleToX(2205) - v.SampleToX(0);
    if (quartersASecond > 1e6) {
      EXPECT_EQ(marked, columns);
      EXPECT_EQ(picture, plainPicture);
    } else {
      ASSERT_GT(apart, 10);
      for (int64_t t = 0; v.SampleToX(t) < ruler.width() - 1; t += 2205)
        EXPECT_NE(ruler.pixel(v.SampleToX(t), 2), plainRuler.pixel(v.SampleToX(t), 2)) << "no mark at " << t;
      int labelled = 0;
      for (int x = 0; x < ruler.width(); ++x)
        for (int y = 4; y < 12; ++y) labelled += ruler.pixel(x, y) != plainRuler.pixel(x, y);
      EXPECT_GT(labelled, 100);
    }
    e->Data()->saved = true;
    e->SubWindow()->close();
    Pump();
  }
}

}  // namespace
