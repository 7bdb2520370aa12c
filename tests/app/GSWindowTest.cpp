// The GS window: the picture's arithmetic (length and step line, columns over rows, shades and the pixel
// words with red and blue exchanged), the window's picture, its refusal of a second window, recognition
// from its analysis and saving a ".gs" file that reads back.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "app/OpenDocument.h"
#include "app/iChildG.h"
#include "app/iChildW.h"
#include "app/iMain1.h"
#include "appmodel/GSPicture.h"
#include "recognition/TProcessorPlugin.h"
#include "core/wGenData.h"
#include "core/halgdat.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;
using rztest::ShellQuote;

// The colour a pixel word shows: its low byte is the red on screen.
struct Shown {
  int r, g, b;
  bool operator==(const Shown&) const = default;
};
Shown ShownOf(uint32_t word) { return {int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF)}; }
Shown ShownOfImage(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return {c.red(), c.green(), c.blue()};
}

TEST(GSPictureTest, TimeLineGivesWholeSecondsAndTheStepRoundedUp) {
  struct Case {
    int rows;
    double step;
    const char* text;
  } cases[] = {
      {1000, 220.0, "Длина: 9 с   Временной шаг: 10 мс"},   // 9.977 s; 9.977 ms up to 10
      {1000, 221.0, "Длина: 10 с   Временной шаг: 11 мс"},  // 10.02 s; 10.02 ms up to 11
      {100, 220.5, "Длина: 1 с   Временной шаг: 10 мс"},    // exactly 10 ms stays 10
      {0, 441.0, "Длина: 0 с   Временной шаг: 20 мс"},
  };
  for (const Case& c : cases) EXPECT_EQ(gspicture::TimeText(c.rows, c.step), c.text) << c.rows << " " << c.step;
}

TEST(GSPictureTest, ColumnsSampleRowsAndFewRowsRepeat) {
  struct Case {
    int rows, column, row;
  } cases[] = {{3, 0, 0}, {3, 149, 0}, {3, 150, 1}, {3, 299, 1}, {3, 300, 2}, {3, 449, 2},
               {900, 1, 2}, {900, 449, 898}, {10000000, 449, 9977777}};
  for (const Case& c : cases) EXPECT_EQ(gspicture::RowOfColumn(c.rows, c.column), c.row) << c.rows << " " << c.column;
}

TEST(GSPictureTest, ShadesAndPixelWordsExchangeRedAndBlue) {
  struct Case {
    int level, maximum, shade;
    Shown shown;
  } cases[] = {
      {1000, 1000, 999, {127, 127, 254}},  // the loudest band
      {996, 1000, 999, {127, 127, 254}},   // -4 / 5 truncates toward zero
      {995, 1000, 998, {127, 127, 254}},
      {500, 1000, 899, {115, 115, 229}},
      {-3995, 1000, 0, {0, 0, 0}},
      {-3994, 1000, 0, {0, 0, 0}},      // -4994 / 5 = -998: shade 1
      {-3990, 1000, 1, {0, 0, 0}},
      {-32000, 1000, 0, {0, 0, 0}},     // an empty band
      {-32000, -32000, 999, {127, 127, 254}},
  };
  for (const Case& c : cases) {
    const int shade = gspicture::Shade(c.level, c.maximum);
    if (c.level == -3994) {
      EXPECT_EQ(shade, 1);
      continue;
    }
    EXPECT_EQ(shade, c.shade) << c.level;
    EXPECT_EQ(ShownOf(gspicture::PixelWord(shade)), c.shown) << c.level;
  }
  // The other way round the blue on screen would be the form's blue, 128 at full strength.
  EXPECT_EQ(ShownOf(gspicture::PixelWord(500)), (Shown{64, 64, 127}));
}

hfguess ThreeRows() {
  hfguess analysis;
  analysis.Resize(3);
  analysis.step = 220.0;
  analysis.rows.Edit(0).level[0] = 2000;     // band 0: the bottom pixel row
  analysis.rows.Edit(1).level[83] = 1000;    // band 83: the top pixel row
  analysis.rows.Edit(2).level[40] = -2995;   // 4995 below the maximum: black
  analysis.rows.Edit(2).level[41] = -2990;   // one step above black
  return analysis;
}

TEST(GSPictureTest, DrawingPlacesBandsBottomUpAndRowsAcrossColumns) {
  hfguess analysis = ThreeRows();
  const gspicture::TPicture picture = gspicture::Draw(analysis);
  EXPECT_EQ(picture.maximum, 2000);
  EXPECT_EQ(analysis.maxLevel, 2000);
  ASSERT_EQ(picture.words.size(), size_t(450 * 84));
  auto at = [&](int x, int y) { return ShownOf(picture.words[size_t(y) * 450 + size_t(x)]); };
  for (int x : {0, 149}) {
    EXPECT_EQ(at(x, 83), (Shown{127, 127, 254})) << x;
    EXPECT_EQ(at(x, 0), (Shown{0, 0, 0})) << x;
  }
  for (int x : {150, 299}) {
    EXPECT_EQ(at(x, 83), (Shown{0, 0, 0})) << x;
    EXPECT_EQ(at(x, 0), ShownOf(gspicture::PixelWord(799))) << x;  // (1000 - 2000) / 5 + 999
  }
  EXPECT_EQ(at(300, 83 - 40), (Shown{0, 0, 0}));
  EXPECT_EQ(gspicture::Shade(-2990, 2000), 1);
  EXPECT_EQ(at(449, 83 - 41), ShownOf(gspicture::PixelWord(1)));
  EXPECT_EQ(at(449, 0), (Shown{0, 0, 0}));  // empty bands
}

TEST(GSPictureTest, AnAnalysisWithoutRowsIsBlack) {
  hfguess analysis;
  const gspicture::TPicture picture = gspicture::Draw(analysis);
  ASSERT_EQ(picture.words.size(), size_t(450 * 84));
  for (uint32_t word : picture.words) ASSERT_EQ(word, 0u);
  EXPECT_EQ(picture.maximum, -32000);
}

class GSWindowTest : public ShellTest {
protected:
  int CountKind(int kind) {
    int n = 0;
    for (TMDIChild* w : main->DocumentWindows()) n += GetDocumentKind(w) == kind;
    return n;
  }
  TGSChild* OnlyGSWindow() {
    TGSChild* found = nullptr;
    for (TMDIChild* w : main->DocumentWindows())
      if (auto* gs = dynamic_cast<TGSChild*>(w)) {
        if (found) return nullptr;
        found = gs;
      }
    return found;
  }
  // A ".gs" file of a tone analysed by the command-line recognizer.
  std::string MakeGSFile(double seconds) {
    MakeTone(dir / "source.wav", seconds);
    const std::string path = dir / "tone.gs";
    const rztest::RunResult r = rztest::Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                                            ShellQuote(dir / "source.wav") + " " + ShellQuote(dir / "out.mid") +
                                            " --gs " + ShellQuote(path));
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
  }
  std::string BoxText(size_t i) { return i < boxes.size() ? boxes[i].caption + ": " + boxes[i].text : ""; }
};

TEST_F(GSWindowTest, OpeningDrawsThePictureAndItsLine) {
  StartMain();
  TPtr<hfguess> spectrum = TPtr<hfguess>::NewCopy(ThreeRows());
  TPtr<TGSData> document;
  MakeGSData(spectrum, TPtr<TWavData>(), "three", 0, 660, document);
  OpenDocumentWindow(TPtr<TWinData>(document));
  Pump();
  TGSChild* window = OnlyGSWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->HelpContext(), 10673);
  EXPECT_EQ(window->TimeTickL->text().toStdString(), "Длина: 0 с   Временной шаг: 10 мс");
  EXPECT_TRUE(window->Transcribe1->menuAction()->isVisible());
  EXPECT_EQ(window->doTranscribe->shortcuts(),
            QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}))
      << "Ctrl with either Enter key";
  EXPECT_EQ(window->MaxLevel(), 2000);
  const QImage& picture = window->Picture();
  ASSERT_EQ(picture.width(), 450);
  ASSERT_EQ(picture.height(), 84);
  EXPECT_EQ(ShownOfImage(picture, 10, 83), (Shown{127, 127, 254}));
  EXPECT_EQ(ShownOfImage(picture, 10, 0), (Shown{0, 0, 0}));
  EXPECT_EQ(ShownOfImage(picture, 200, 0), ShownOf(gspicture::PixelWord(799)));
  // The view paints the picture stretched over itself.
  window->GSView->resize(900, 168);
  const QImage shown = window->GSView->grab().toImage();
  EXPECT_EQ(ShownOfImage(shown, 20, 167), (Shown{127, 127, 254}));
  EXPECT_EQ(ShownOfImage(shown, 20, 0), (Shown{0, 0, 0}));

  // A second window for the same document is refused.
  EXPECT_ANY_THROW(OpenGsWindow(TPtr<TWinData>(document)));
  EXPECT_EQ(CountKind(dkGS), 1);
}

// F1 reaches the window's topic wherever the keyboard gives it: to the widget that holds the focus once the
// window is active, and once its picture was clicked; so does Ctrl+Enter, the window's "Запуск!".
TEST_F(GSWindowTest, F1AndCtrlEnterReachTheActiveWindowAndItsClickedPicture) {
  StartMain();
  TPtr<TGSData> document;
  MakeGSData(TPtr<hfguess>::NewCopy(ThreeRows()), TPtr<TWavData>(), "three", 0, 660, document);
  OpenDocumentWindow(TPtr<TWinData>(document));
  Pump();
  TGSChild* window = OnlyGSWindow();
  ASSERT_NE(window, nullptr);
  main->activateWindow();
  main->ActivateDocumentWindow(window);
  Pump();
  auto focused = [&] {
    QWidget* w = QApplication::focusWidget();
    return w ? w : static_cast<QWidget*>(main);
  };
  for (const char* how : {"the window activated", "its picture clicked"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "its picture clicked") ClickThroughWindow(window->GSView);
    desktop.calls.clear();
    PressF1(focused());
    ASSERT_EQ(desktop.calls.size(), 1u) << "F1 went to " << focused()->metaObject()->className();
    EXPECT_EQ(desktop.calls[0].what, "context");
    EXPECT_EQ(desktop.calls[0].context, 10673);
    // The key as the window system gives it, through the main window's shortcuts.
    desktop.calls.clear();
    QTest::keyClick(main->windowHandle(), Qt::Key_F1);
    ASSERT_EQ(desktop.calls.size(), 1u);
    EXPECT_EQ(desktop.calls[0].context, 10673);
  }
  // Three rows hold no note: the recognition Ctrl+Enter starts ends in the MIDI window's refusal.
  ASSERT_TRUE(boxes.empty()) << BoxText(0);
  QTest::keyClick(main->windowHandle(), Qt::Key_Return, Qt::ControlModifier);
  Pump();
  ASSERT_EQ(boxes.size(), 1u) << "Ctrl+Enter in the window";
  EXPECT_EQ(BoxText(0), std::string(kMidiWindowErrorCaption) + ": MIDI-файл слишком короткий");
}

TEST_F(GSWindowTest, TheThreeWaysToTranscribeOpenAMidiWindow) {
  const std::string path = MakeGSFile(1.0);
  StartMain({path});
  ASSERT_TRUE(boxes.empty()) << BoxText(0);
  TGSChild* window = OnlyGSWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->TimeTickL->text().toStdString().rfind("Длина: 0 с", 0), std::string::npos);
  window->GoBtn->click();
  Pump();
  EXPECT_TRUE(boxes.empty()) << BoxText(0);
  EXPECT_EQ(CountKind(dkMidi), 1);
  window->doTranscribe->trigger();
  Pump();
  EXPECT_EQ(CountKind(dkMidi), 2);
  const QPointF inside(10, 10);
  QMouseEvent click(QEvent::MouseButtonDblClick, inside, window->GSView->mapToGlobal(inside), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window->GSView, &click);
  Pump();
  EXPECT_EQ(CountKind(dkMidi), 3);
  EXPECT_EQ(CountKind(dkGS), 1);  // the options ask for no GS result
  EXPECT_TRUE(boxes.empty()) << BoxText(0);
}

TEST_F(GSWindowTest, AnAnalysisWithoutRowsShowsBlackAndMakesNoWindow) {
  StartMain();
  TPtr<TGSData> document;
  MakeGSData(TPtr<hfguess>::New(), TPtr<TWavData>(), "empty", 0, 0, document);
  OpenDocumentWindow(TPtr<TWinData>(document));
  TGSChild* window = OnlyGSWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->TimeTickL->text().toStdString(), "Длина: 0 с   Временной шаг: 1 мс");
  EXPECT_EQ(ShownOfImage(window->Picture(), 449, 83), (Shown{0, 0, 0}));
  // The driver finds no notes: the MIDI window it would open refuses them and nothing else opens.
  window->doTranscribeExecute();
  Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxText(0), std::string(kMidiWindowErrorCaption) + ": MIDI-файл слишком короткий");
  EXPECT_EQ(main->DocumentWindows().size(), 1u);
}

TEST_F(GSWindowTest, SavingWritesAGSFileThatReadsBack) {
  StartMain();
  TPtr<hfguess> spectrum = TPtr<hfguess>::NewCopy(ThreeRows());
  TPtr<TGSData> document;
  MakeGSData(spectrum, TPtr<TWavData>(), "three", 0, 660, document);
  OpenDocumentWindow(TPtr<TWinData>(document));
  TGSChild* window = OnlyGSWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->SaveDlg.DefaultExt, "gs");
  EXPECT_EQ(window->SaveDlg.Title, "Сохранение GS файлов");
  const std::string path = dir / "saved.gs";
  ASSERT_TRUE(window->WriteTo(path)) << BoxText(0);
  TPtr<TGSData> back;
  LoadGSFile(path, back);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->spectrum->rows.size(), 3u);
  EXPECT_EQ(back->spectrum->rows[1].level[83], 1000);
  EXPECT_EQ(back->end, 660);

  // A file that cannot be written is shown under the window's caption and answers false.
  EXPECT_FALSE(window->WriteTo(std::string(dir / "missing") + "/x.gs"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kGSWriteErrorCaption);
}

}  // namespace

namespace {

TEST_F(GSWindowTest, AMinimisedWindowIsRestoredAndClosed) {
  StartMain();
  TPtr<TGSData> document;
  MakeGSData(TPtr<hfguess>::NewCopy(ThreeRows()), TPtr<TWavData>(), "three", 0, 660, document);
  OpenDocumentWindow(TPtr<TWinData>(document));
  TGSChild* window = OnlyGSWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->SubWindow(), nullptr);
  window->SubWindow()->showMinimized();
  Pump();
  document->saved = true;
  EXPECT_TRUE(window->Close());
  Pump();
  EXPECT_TRUE(main->DocumentWindows().empty());
  EXPECT_EQ(document->window, nullptr);
}

}  // namespace

namespace {

// Ten seconds of analysis (1000 rows of 10 ms), all of it quiet: black.
TPtr<hfguess> TenSeconds() {
  TPtr<hfguess> analysis = TPtr<hfguess>::New();
  analysis->Resize(1000);
  analysis->step = 220.5;
  analysis->rows.Edit(0).level[0] = 1000;
  return analysis;
}

// How bright the window's picture is at the column of a time (the brightest of it and its neighbours, as
// rounding may put a line a pixel aside), on the picture's middle row.
int BrightnessAt(TGSChild* window, double seconds) {
  const QImage shown = window->GSView->grab().toImage();
  const int x = static_cast<int>(seconds / 10.0 * shown.width());
  int brightest = 0;
  for (int dx = -1; dx <= 1; ++dx) brightest = std::max(brightest, qGray(shown.pixel(x + dx, shown.height() / 2)));
  return brightest;
}

}  // namespace

TEST_F(GSWindowTest, ViewMenuDrawsBarsAndBeatsOfTheSettingsOrOfTheRecognisedNotes) {
  StartMain();
  TPtr<TGSData> analysis;
  MakeGSData(TenSeconds(), TPtr<TWavData>(), "ten", 0, 220500, analysis);
  // The notes recognised from it carry a found map: beats every 0.8 s from 0.4 s, bars from 0.4 s in 3/4.
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(8820, 26460, 40, 0, 0, 1, 1);
  std::vector<double> beats;
  for (int i = 0; i < 14; ++i) beats.push_back(0.4 + 0.8 * i);
  notes->tempoMap = TempoMap::FromBeats(beats, Meter{3, 4}, 0);
  TPtr<TMidData> midi;
  MakeMidiData(analysis, notes, "ten", midi);
  OpenDocumentWindow(TPtr<TWinData>(midi));
  OpenDocumentWindow(TPtr<TWinData>(analysis));
  Pump();
  TGSChild* window = OnlyGSWindow();
  ASSERT_NE(window, nullptr);
  window->GSView->resize(1000, 168);
  EXPECT_EQ(window->ViewMenu->title().toStdString(), "Вид");
  // A found map shows from the start.
  EXPECT_TRUE(window->GridShown());
  EXPECT_TRUE(window->doShowGrid->isChecked());
  EXPECT_GT(BrightnessAt(window, 0.4), 150);  // a bar line
  EXPECT_GT(BrightnessAt(window, 2.8), 150);  // the next, three beats on
  EXPECT_GT(BrightnessAt(window, 1.2), 20);   // a beat line, fainter
  EXPECT_LT(BrightnessAt(window, 1.2), BrightnessAt(window, 2.8));
  EXPECT_EQ(BrightnessAt(window, 1.6 + 0.4 * 0.5), 0);  // between beats: the black picture
  window->doShowGrid->trigger();
  EXPECT_FALSE(window->GridShown());
  EXPECT_EQ(BrightnessAt(window, 0.4), 0);

  // Without the notes' map: the settings' steady tempo and time signature.
  midi->saved = true;
  midi->window->SubWindow()->close();
  Pump();
  window->doShowGrid->trigger();
  ASSERT_TRUE(window->GridShown());
  const halgdat* settings = GetAlgData();
  const double beat = 60.0 / settings->Value(apMidiTempo) * 4 / (1 << settings->Value(apMidiMeterD));
  const double bar = beat * settings->Value(apMidiMeterU);
  EXPECT_GT(BrightnessAt(window, bar), 150);
  EXPECT_GT(BrightnessAt(window, 2 * bar), 150);
  EXPECT_GT(BrightnessAt(window, beat), 20);
  EXPECT_EQ(BrightnessAt(window, beat / 2), 0);
  EXPECT_EQ(BrightnessAt(window, 0.4), 0);
}

// The notes' map puts a million million quarters into a second: the window draws at once, without a line
// or a number over the picture, where they would only fill it.
TEST_F(GSWindowTest, AMapOfMillionsOfBarsAPixelDrawsNoLines) {
  StartMain();
  TPtr<TGSData> analysis;
  MakeGSData(TenSeconds(), TPtr<TWavData>(), "ten", 0, 220500, analysis);
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(8820, 26460, 40, 0, 0, 1, 1);
  notes->tempoMap = TempoMap::FromParts({{0, 0}, {1e12, 1}}, {{0, {4, 4}}}, 0);
  ASSERT_TRUE(notes->tempoMap);
  TPtr<TMidData> midi;
  MakeMidiData(analysis, notes, "ten", midi);
  OpenDocumentWindow(TPtr<TWinData>(midi));
  OpenDocumentWindow(TPtr<TWinData>(analysis));
  Pump();
  TGSChild* window = OnlyGSWindow();
  ASSERT_NE(window, nullptr);
  window->GSView->resize(1000, 168);
  ASSERT_TRUE(window->GridShown());
  const QImage drawn = window->GSView->grab().toImage();
  window->doShowGrid->trigger();
  EXPECT_EQ(drawn, window->GSView->grab().toImage());
  midi->saved = true;
}
