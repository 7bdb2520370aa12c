// The note editor's window, its view and painting: the notes land on the pixels the view's conversions
// give, muted notes are dotted over the spectrum and drawn in the muted colours without one, the spectrum
// follows the palette at two contrasts, the bars and zoom, the status line kept between windows, the MIDI
// window made from the editor's notes and the colour scheme applied to every open editor.
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include "appmodel/ColorRamp.h"
#include "controls/ZxIniStore.h"
#include "core/Iregistry.h"
#include "core/ProductInfo.h"
#include "platform/base/Exception.h"
#include "app/OpenDocument.h"
#include "app/iSettings.h"
#include "app/iChildM.h"
#include "core/hguess.h"
#include "documents/TMidData.h"
#include "documents/TNEState.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/PaintBox.h"
#include "noteeditor/StatusLine.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

QRgb Rgb(uint32_t formColor) { return qRgb(formColor & 0xFF, (formColor >> 8) & 0xFF, (formColor >> 16) & 0xFF); }

class NoteEditorViewTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedColors_ = GetNEColors();
    GetNEColors() = NEColorScheme0();
    StartMain();
  }
  void TearDown() override {
    ShellTest::TearDown();
    GetNEColors() = savedColors_;
  }

  TNoteEditor* Open(const TPtr<TNotes>& notes, const TPtr<TGSData>& gs = TPtr<TGSData>(), int w = 900, int h = 600) {
    TPtr<hNEData> document = MakeNoteEditorData(gs, notes, "Notes");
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

  static QImage Picture(TNoteEditor* editor) {
    QImage image(editor->MainPaintBox->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    editor->MainPaintBox->render(&image);
    return image;
  }

  // A GS document over an analysis whose band b of row r has a level that is a known function.
  static TPtr<TGSData> MakeGS(int rows, double step) {
    TPtr<hfguess> s = TPtr<hfguess>::New();
    s->step = step;
    s->Resize(rows);
    for (int r = 0; r < rows; ++r)
      for (int b = 0; b < kBands; ++b) s->rows.Edit(r).level[b] = static_cast<int16_t>(-((r * 131 + b * 977) % 6000));
    s->rows.Edit(0).level[0] = 0;
    TPtr<TGSData> gs = TPtr<TGSData>::New();
    gs->spectrum = s;
    return gs;
  }

  NEColorStructure savedColors_;
};

TEST_F(NoteEditorViewTest, NotesWithoutAnalysisAreFilledBoxesWhereTheConversionsSay) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* loud = notes->NewNote(22050, 22050 + 11025, 40, 0, 0, 1, 1);   // 1 s to 1.5 s
  TNote* muted = notes->NewNote(44100, 44100 + 4410, 38, 0, 0, 1, 1);   // 2 s to 2.2 s
  muted->flags.store(0);
  notes->NewNote(0, 22050 * 30, 83, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->SpectrumMode());
  noteview::TNoteView& v = e->View();
  EXPECT_EQ(v.Step(), 220.0);
  EXPECT_EQ(v.ZoomX(), 4);
  EXPECT_EQ(v.RowHeight(), 8);
  EXPECT_EQ(v.Width(), e->MainPaintBox->width());
  e->ZoomXOutBtn->click();  // 2 px a column: both notes in view
  v.MakeVisible(22050 * 16 / 10, 39);
  const QImage image = Picture(e);
  const NEColorStructure& c = GetNEColors();
  for (TNote* n : {loud, muted}) {
    const bool sounding = n == loud;
    const int x1 = v.SampleToX(n->StartTime()), x2 = v.SampleToX(n->EndTime());
    const int y1 = v.KeyToY(n->key), y2 = y1 + v.RowHeight();
    ASSERT_GE(x1, 1);
    ASSERT_LT(x2, image.width() - 1);
    ASSERT_GE(y1, 1);
    ASSERT_LT(y2, image.height() - 1);
    const QRgb frame = Rgb(sounding ? c.notes : c.muted), fill = Rgb(sounding ? c.noteFill : c.mutedFill);
    for (int x = x1; x < x2; ++x) {
      EXPECT_EQ(image.pixel(x, y1), frame) << x;
      EXPECT_EQ(image.pixel(x, y2 - 1), frame) << x;
      EXPECT_NE(image.pixel(x, y1 - 1), frame) << "above the row";
      EXPECT_NE(image.pixel(x, y2), frame) << "below the row";
    }
    for (int y = y1 + 1; y < y2 - 1; ++y) {
      EXPECT_EQ(image.pixel(x1, y), frame);
      EXPECT_EQ(image.pixel(x2 - 1, y), frame);
      EXPECT_EQ(image.pixel((x1 + x2) / 2, y), fill);
    }
    EXPECT_EQ(image.pixel(x1 - 1, (y1 + y2) / 2), Rgb(c.midiBackground)) << "left of the note";
    EXPECT_EQ(image.pixel(x2, (y1 + y2) / 2), Rgb(c.midiBackground)) << "right of the note";
    // The note painted there is the note under the point.
    EXPECT_EQ(v.NoteAt((x1 + x2) / 2, (y1 + y2) / 2), n);
  }
}

TEST_F(NoteEditorViewTest, OverTheSpectrumNotesAreFramesAndMutedOnesDotted) {
  TPtr<TGSData> gs = MakeGS(2000, 220.0);
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* loud = notes->NewNote(2205, 2205 + 8820, 60, 0, 0, 1, 1);
  TNote* muted = notes->NewNote(2205, 2205 + 8820, 62, 0, 0, 1, 1);
  muted->flags.store(0);
  TNoteEditor* e = Open(notes, gs);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->SpectrumMode());
  noteview::TNoteView& v = e->View();
  v.MakeVisible(loud->StartTime(), 61);
  e->UpdateLayout();
  const QImage image = Picture(e);
  const QRgb frame = Rgb(GetNEColors().notes);
  auto check = [&](TNote* n, bool dotted) {
    const int x1 = v.SampleToX(n->StartTime()), x2 = v.SampleToX(n->EndTime());
    const int y1 = v.KeyToY(n->key);
    int on = 0, off = 0;
    for (int x = x1; x < x2; ++x) (image.pixel(x, y1) == frame ? on : off)++;
    if (dotted) {
      EXPECT_GT(on, 5);
      EXPECT_GT(off, 5) << "a dotted frame leaves gaps";
      // Every other pixel.
      for (int x = x1; x + 1 < x2; x += 2) EXPECT_EQ(image.pixel(x, y1), frame) << x;
    } else {
      EXPECT_EQ(off, 0);
    }
    // The inside shows the spectrum.
    EXPECT_NE(image.pixel((x1 + x2) / 2, y1 + v.RowHeight() / 2), frame);
  };
  check(loud, false);
  check(muted, true);
}

// The pixel colour of a level through the palette the scheme's colours make.
QRgb SpectrumColor(int level, int maximum, const NEColorStructure& c) {
  int table[1024];
  MakeGradient3(table, c.background, c.middle, c.maximum, 1024);
  int index = (level - maximum) * 1024 / int(c.contrast * 300) + 1023;
  index = std::clamp(index, 0, 1023);
  return static_cast<QRgb>(table[index]) | 0xFF000000u;
}

TEST_F(NoteEditorViewTest, SpectrumPixelsFollowThePaletteAtTwoContrasts) {
  TPtr<TGSData> gs = MakeGS(3000, 220.0);
  TNoteEditor* e = Open(TPtr<TNotes>::New(), gs);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  v.SetBarXPosition(100);
  v.SetBarYPosition(50);
  e->UpdateLayout();
  for (uint32_t contrast : {13u, 5u}) {
    GetNEColors().contrast = contrast;
    RefreshNoteEditors();
    Pump();
    const QImage image = Picture(e);
    int checked = 0, distinct = 0;
    QRgb last = 0;
    for (int y = 2; y < image.height() && v.YToKey(y) >= 0; y += 5)
      for (int x = 1; x < image.width(); x += 7) {
        const int row = v.FirstColumn() + x / v.ZoomX();
        const int key = v.YToKey(y);
        const QRgb expected = SpectrumColor(gs->spectrum->rows[row].level[key], 0, GetNEColors());
        ASSERT_EQ(image.pixel(x, y) | 0xFF000000u, expected) << x << "," << y << " contrast " << contrast;
        if (expected != last) ++distinct;
        last = expected;
        ++checked;
      }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(distinct, 100);
  }
}

TEST_F(NoteEditorViewTest, BarsZoomAndTheSecondWindowForADocument) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(0, 22050 * 60, 20, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes, TPtr<TGSData>(), 700, 400);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  EXPECT_TRUE(e->ScrollBarX->isVisible());
  EXPECT_TRUE(e->ScrollBarY->isVisible());
  EXPECT_EQ(e->ScrollBarX->pageStep(), v.BarX().page);
  EXPECT_EQ(e->ScrollBarX->maximum(), v.BarX().max - v.BarX().page);
  // The user drags the bar: the view follows.
  e->ScrollBarX->setValue(500);
  EXPECT_EQ(v.FirstColumn(), 500);
  e->ScrollBarY->setValue(100);
  EXPECT_EQ(v.ScrollY(), 100);
  // Zoom buttons.
  e->ZoomXInBtn->click();
  EXPECT_EQ(v.ZoomX(), 8);
  e->ZoomYOutBtn->click();
  EXPECT_EQ(v.RowHeight(), 4);
  for (int i = 0; i < 6; ++i) e->doZoomIn->trigger();
  EXPECT_EQ(v.ZoomX(), 32);
  EXPECT_EQ(v.RowHeight(), 32);
  EXPECT_FALSE(e->doZoomIn->isEnabled());
  EXPECT_TRUE(e->doZoomOut->isEnabled());
  for (int i = 0; i < 6; ++i) e->doZoomOut->trigger();
  EXPECT_EQ(v.ZoomX(), 1);
  EXPECT_EQ(v.RowHeight(), 2);
  EXPECT_FALSE(e->doZoomOut->isEnabled());
  EXPECT_FALSE(e->ScrollBarY->isVisible()) << "84 rows of 2 px fit";
  EXPECT_EQ(v.ScrollY(), 0);

  try {
    OpenNoteEditorWindow(e->Document());
    ADD_FAILURE() << "a second window opened";
  } catch (const platform::Exception& error) {
    EXPECT_EQ(error.Message(), "Окно с этими данными уже открыто.");
  }
}

// A note one sample long still shows a selection box as wide as the pen, at every row height.
TEST_F(NoteEditorViewTest, TheSelectionBoxOfANoteOneSampleLongIsAsWideAsThePen) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(22050, 22051, 40, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  noteview::TNoteView& v = e->View();
  for (int i = 0; i < 2; ++i) e->ZoomYOutBtn->click();
  ASSERT_EQ(v.RowHeight(), 2);
  e->ShowNote(n, true);
  for (int rowHeight = 2; rowHeight <= 32; rowHeight *= 2) {
    SCOPED_TRACE(rowHeight);
    ASSERT_EQ(v.RowHeight(), rowHeight);
    e->ShowNote(n, true);
    EXPECT_TRUE(e->SelectedNoteBox->isVisible());
    EXPECT_EQ(e->SelectedNoteBox->width(), rowHeight / 16 + 1);
    EXPECT_EQ(e->SelectedNoteBox->height(), rowHeight);
    EXPECT_EQ(e->SelectedNoteBox->x(), v.SampleToX(n->StartTime()));
    EXPECT_EQ(e->SelectedNoteBox->y(), v.KeyToY(n->key));
    e->ZoomYInBtn->click();
  }
}

// The zoom buttons stay together at the end of their panels, the bars shown or hidden.
TEST_F(NoteEditorViewTest, TheZoomButtonsStayAtTheEndsOfTheirPanels) {
  for (int32_t length : {22050, 22050 * 60}) {
    SCOPED_TRACE(length);
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->NewNote(0, length, 20, 0, 0, 1, 1);
    TNoteEditor* e = Open(notes, TPtr<TGSData>(), 700, 400);
    ASSERT_NE(e, nullptr);
    for (int zoomY = 0; zoomY < 2; ++zoomY) {
      if (zoomY) {
        for (int i = 0; i < 2; ++i) e->ZoomYOutBtn->click();
        Pump();
        ASSERT_FALSE(e->ScrollBarY->isVisible());
      }
      EXPECT_EQ(e->ScrollBarX->isVisible(), length > 22050);
      QWidget* bottom = e->ZoomXOutBtn->parentWidget();
      EXPECT_EQ(e->ZoomXOutBtn->geometry().right(), bottom->width() - 1);
      EXPECT_EQ(e->ZoomXInBtn->geometry().right() + 1, e->ZoomXOutBtn->x());
      EXPECT_EQ(e->ZoomYInBtn->geometry().bottom(), e->RightPanel->height() - 1);
      EXPECT_EQ(e->ZoomYOutBtn->geometry().bottom() + 1, e->ZoomYInBtn->y());
    }
    e->SubWindow()->close();
    Pump();
  }
}

TEST_F(NoteEditorViewTest, TheStatusLinesSectionsComeBackInTheNextWindow) {
  TNoteEditor* e = Open(TPtr<TNotes>::New());
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->StatusLine->Sections()->Count(), 8);
  EXPECT_EQ(e->StatusLine->Text(7), "Инструмент: ");
  EXPECT_EQ(e->StatusLine->sectionSize(1), 130);
  e->StatusLine->resizeSection(1, 171);
  e->Document()->saved = true;
  ASSERT_TRUE(e->Close());
  Pump();
  controls::TRegIniFile store(std::string(kRegistryRootKey) + ProductString, true, reg->StorePath());
  EXPECT_EQ(store.ReadString("NoteEditor", "FormVersion", ""), "1");
  EXPECT_EQ(store.ReadString("NoteEditor", "StatusLine_Sections.Count", ""), "8");
  EXPECT_EQ(store.ReadString("NoteEditor.StatusLine_Sections", "Item1_Width", ""), "171");
  TNoteEditor* again = Open(TPtr<TNotes>::New());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->StatusLine->sectionSize(1), 171);
  EXPECT_EQ(again->StatusLine->sectionSize(7), 250);
}

TEST_F(NoteEditorViewTest, TheStatusLinesLastFieldIsWithinTheWindowAtTheDefaultSize) {
  // By itself the editor shows its whole status line; in the workspace it is as wide as the line, or as
  // the workspace where that is narrower (the main window's client is 897 pixels wide, the line in this
  // font a little wider).
  TNoteEditor alone(TPtr<TWinData>(MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "Notes")));
  alone.show();
  Pump();
  EXPECT_LE(alone.StatusLine->sectionViewportPosition(7) + alone.StatusLine->sectionSize(7),
            alone.StatusLine->viewport()->width());
  alone.hide();

  TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "Notes");
  OpenDocumentWindow(TPtr<TWinData>(document));
  Pump();
  auto* editor = dynamic_cast<TNoteEditor*>(document->window);
  ASSERT_NE(editor, nullptr);
  TStatusLine* line = editor->StatusLine;
  const QRect area = main->MdiArea()->viewport()->rect();
  const QRect frame = editor->SubWindow()->geometry();
  EXPECT_TRUE(area.contains(frame));
  const int lineEnd = line->sectionViewportPosition(7) + line->sectionSize(7);
  if (lineEnd > line->viewport()->width()) {
    EXPECT_EQ(frame.width(), area.width()) << "a line wider than the workspace makes the editor as wide as it";
  }
}

TEST_F(NoteEditorViewTest, TheEditorsNotesBecomeANewMidiWindow) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(0, 22050, 30, 0, 0, 1, 1);
  notes->NewNote(22050, 44100, 34, 0, 0, 1, 1);
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  e->doGenerateMIDI->trigger();
  Pump();
  ASSERT_TRUE(boxes.empty()) << boxes[0].text;
  auto* midi = dynamic_cast<TMIDIChild*>(main->ActiveDocumentWindow());
  ASSERT_NE(midi, nullptr);
  TMidData* data = midi->MidDocument();
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data->notes.Get(), notes.Get()) << "a copy";
  EXPECT_EQ(data->notes->notes.size(), 2u);
  EXPECT_EQ(data->baseName, "Notes");
}

TEST_F(NoteEditorViewTest, AColourChangeReachesEveryOpenEditor) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(2205, 22050, 40, 0, 0, 1, 1);
  TNoteEditor* a = Open(notes);
  TNoteEditor* b = Open(TPtr<TNotes>::NewCopy(*notes));
  ASSERT_TRUE(a && b);
  a->View().MakeVisible(n->StartTime(), n->key);
  a->UpdateLayout();
  GetNEColors() = NEColorScheme1();
  RefreshNoteEditors();
  Pump();
  for (TNoteEditor* e : {a, b}) {
    const QImage image = Picture(e);
    EXPECT_EQ(image.pixel(image.width() - 2, 2), Rgb(NEColorScheme1().midiBackground));
  }
  const QImage image = Picture(a);
  const int x = (a->View().SampleToX(n->StartTime()) + a->View().SampleToX(n->EndTime())) / 2;
  EXPECT_EQ(image.pixel(x, a->View().KeyToY(n->key) + 4), Rgb(NEColorScheme1().noteFill));
}

// A new editor's status line starts empty, whatever note the editor closed before showed there.
TEST_F(NoteEditorViewTest, ANewEditorsStatusLineShowsNoNoteOfTheOneClosedBefore) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TNote* n = notes->NewNote(22050, 33075, 40, VelocityToVolume(90), 0, 2, 3);
  TNoteEditor* e = Open(notes);
  ASSERT_NE(e, nullptr);
  e->ShowNote(n, true);
  ASSERT_EQ(e->StatusLine->Text(1), "Время: 1.000");
  e->Document()->saved = true;
  ASSERT_TRUE(e->Close());
  Pump();
  // Opened as any document window opens, at the size the frame gives it, in a workspace that holds it whole
  // (so that nothing lays it out again after it shows).
  main->resize(1270, 940);
  Pump();
  TPtr<hNEData> document = MakeNoteEditorData(TPtr<TGSData>(), TPtr<TNotes>::New(), "Again");
  OpenDocumentWindow(TPtr<TWinData>(document));
  Pump();
  auto* again = dynamic_cast<TNoteEditor*>(document->window);
  ASSERT_NE(again, nullptr);
  const std::vector<std::string> empty = {"", "Время: ", "Нота: ", "Громк: ", "Длит: ", "Канал: ", "Трек: ", "Инструмент: "};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(again->StatusLine->Text(i).toStdString(), empty[size_t(i)]) << i;
  // What the header draws is the section's text.
  EXPECT_EQ(again->StatusLine->model()->headerData(1, Qt::Horizontal).toString().toStdString(), "Время: ");
}

// Zoomed out with "-", a note is a few pixels of its row: in both schemes it still stands out of the
// background (the schemes' near-white frames alone would cover it).
TEST_F(NoteEditorViewTest, NotesWithoutAnalysisStayVisibleAtEveryZoom) {
  auto distance = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  };
  for (const NEColorStructure& scheme : {NEColorScheme0(), NEColorScheme1()}) {
    GetNEColors() = scheme;
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    std::vector<TNote*> shown;
    for (int i = 0; i < 6; ++i) {
      shown.push_back(notes->NewNote(22050 * i, 22050 * i + (i % 2 ? 22050 : 441), 30 + 3 * i, 0, 0, 1, 1));
      shown.back()->flags.store(i == 4 ? 0u : uint32_t(nfAudible));  // one muted
    }
    TNoteEditor* e = Open(notes);
    ASSERT_NE(e, nullptr);
    for (int presses = 0; presses <= 4; ++presses) {
      SCOPED_TRACE(testing::Message() << "scheme " << (scheme == NEColorScheme0() ? 0 : 1) << ", '-' pressed " << presses);
      if (presses > 0) {
        main->activateWindow();
        Pump();
        e->MainPaintBox->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus);
        Pump();
      }
      noteview::TNoteView& v = e->View();
      v.MakeVisible(22050 * 3, 38);
      e->UpdateLayout();
      const QImage image = Picture(e);
      for (const TNote* n : shown) {
        const int x = (v.SampleToX(n->StartTime()) + v.SampleToX(n->EndTime())) / 2;
        const int y = v.KeyToY(n->key) + v.RowHeight() / 2;
        if (x < 0 || x >= image.width() || y < 0 || y >= image.height()) continue;
        EXPECT_GE(distance(image.pixel(x, y), Rgb(scheme.midiBackground)), 100)
            << "note at " << n->StartTime() << ", row height " << v.RowHeight() << ", zoom " << v.ZoomX();
      }
    }
    e->Document()->saved = true;
    e->Close();
    Pump();
  }
}

// A bend is drawn in a colour of its own: not the selection's, and apart from the background in both modes.
TEST_F(NoteEditorViewTest, BendsHaveAColourOfTheirOwn) {
  for (bool spectrum : {false, true}) {
    SCOPED_TRACE(spectrum ? "over the spectrum" : "without analysis");
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    TNote* n = notes->NewNote(2205, 2205 + 22050, 50, 0, 0, 1, 1);
    auto bend = std::make_shared<TNoteBend>();
    bend->cents.assign(90, 100);  // a semitone up all along
    n->bend = bend;
    TNoteEditor* e = Open(notes, spectrum ? MakeGS(2000, 220.0) : TPtr<TGSData>());
    ASSERT_NE(e, nullptr);
    noteview::TNoteView& v = e->View();
    v.MakeVisible(n->StartTime(), n->key);
    e->UpdateLayout();
    const NEColorStructure& c = GetNEColors();
    const uint32_t background = spectrum ? c.background : c.midiBackground;
    const QColor ink = BendInk(c.selected, background);
    EXPECT_NE(ink.rgb(), Rgb(c.selected));
    EXPECT_NE(ink.rgb(), Rgb(c.moving));
    const QImage image = Picture(e);
    // The line lies on the middle of the row above the note's.
    const int y = v.KeyToY(n->key) + v.RowHeight() / 2 - v.RowHeight();
    auto distance = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    // The line is drawn smooth: on each column one of the three pixels about its middle is of its colour.
    int inked = 0;
    const int x1 = v.SampleToX(n->StartTime()) + 4, x2 = v.SampleToX(n->EndTime()) - 4;
    for (int x = x1; x < x2; ++x) {
      int nearest = 1000;
      for (int dy = -1; dy <= 1; ++dy) nearest = std::min(nearest, distance(image.pixel(x, y + dy), ink.rgb()));
      inked += nearest < 40;
    }
    EXPECT_GT(inked, (x2 - x1) * 3 / 4);
    EXPECT_GE(distance(ink.rgb(), Rgb(background)), 200) << "the line stands out of the background";
    e->Document()->saved = true;
    e->Close();
    Pump();
  }
}

}  // namespace
