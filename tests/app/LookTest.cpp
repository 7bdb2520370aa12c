// What a new user sees: Qt's own dialogs in the program's language and the open dialog's filters, the tool
// bars' glyphs and their disabled look, the about box's close button, the splash's subtitle, the status
// line after an audio file opened, and the windows inside the frame after "Плиткой" and "Каскадом".
// With RZ_PICTURES set, each check also leaves its picture there to be looked at.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <map>

#include "app/OpenDocument.h"
#include "app/ToolBarGlyphs.h"
#include "app/iAbout.h"
#include "app/iMDIchld.h"
#include "core/TNotes.h"
#include "core/wGenData.h"
#include "documents/TMidData.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// Writes the picture only when RZ_PICTURES names a folder, as "<folder>/<name>.png"; grab()
// renders the widget as it stands now, and a failed save is ignored, so a missing folder never
// fails a test.
void KeepPicture(QWidget* widget, const std::string& name) {
  if (const char* folder = std::getenv("RZ_PICTURES")) widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// The average saturation and lightness of the visible pixels of a picture.
std::pair<double, double> Colourfulness(const QImage& picture) {
  // Each pixel counts in proportion to its alpha, so the transparent margins of a glyph do not
  // pull the averages toward the colour of empty pixels; an opaque pure red pixel (saturation 1,
  // lightness 0.5) beside a fully transparent one gives exactly 1 and 0.5.
  double saturation = 0, lightness = 0, weight = 0;
  // Converting first makes pixel() carry an alpha channel whatever format the icon's pixmap came
  // in.
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      const double a = c.alphaF();
      saturation += c.hslSaturationF() * a;
      lightness += c.lightnessF() * a;
      weight += a;
    }
  // A fully transparent picture has zero weight and gives 0 and 0 instead of dividing by zero.
  return weight > 0 ? std::pair{saturation / weight, lightness / weight} : std::pair{0.0, 0.0};
}

class LookTest : public ShellTest {};

TEST_F(LookTest, QtsOwnFileDialogSpeaksRussianAndShowsEachFiltersPatternsOnce) {
  StartMain();
  // With no script the real dialog runs modally, so trigger() below does not return until the
  // dialog closes; every look at the dialog must therefore happen in the queued callback.
  forms::SetFileDialogScript(nullptr);  // the real dialog, shown modally
  QStringList filters;
  std::map<std::string, std::string> texts;
  bool shown = false;
  // The zero-delay timer fires inside the dialog's modal event loop; any other modal widget is
  // closed so the test cannot hang waiting on it.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no file dialog";
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    shown = true;
    KeepPicture(dialog, "open-dialog");
    // The children are found by the object names Qt's widget-based dialog gives them; when one is
    // missing, its entry stays empty and the comparisons below fail instead of the callback
    // stopping.
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
      for (int i = 0; i < types->count(); ++i) filters << types->itemText(i);
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name))) texts[name] = label->text().toStdString();
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
      texts["open"] = buttons->button(QDialogButtonBox::Open)->text().toStdString();
      texts["cancel"] = buttons->button(QDialogButtonBox::Cancel)->text().toStdString();
    }
    // Rejecting ends the modal loop, so the trigger returns to the checks.
    dialog->reject();
  });
  main->doOpenFile->trigger();
  // False here means the callback ran but found no QFileDialog to inspect.
  ASSERT_TRUE(shown);
  const QStringList expected = {
      "Файлы аудио (.wav,.mp?,.cda,.aif,.au,.snd,.sf,.flac,.ogg,.oga,.opus,.m4a,.mp4,.aac,.wma,.wv,.ape,.ac3,.mka,.webm,"
      ".m4b,.m4r,.weba,.tta,.eac3,.ec3,.caf,.dts,.spx,.ra)",
      "MIDI Files (*.mid)",
      "GS files (*.gs)",
      "Редактор Radedeza файлы (*.wne)",
      "Файлы MPEG (*.mp1,*.mp2,*.mp3,*.mpp,*.mpa)",
      "Формат Audio Interchange File (*.aif,*.aiff,*.aifc)",
      "NeXT/Sun Format files (*.au,*.snd)",
      "Berkeley/IRCAM/CARL Sound files (*.sf)",
      "Файлы FLAC, Ogg, Opus, MP4, AAC, WMA, WavPack, APE, AC-3, Matroska, WebM, TTA, E-AC-3, DTS, CAF, Speex, RealAudio "
      "(*.flac,*.ogg,*.oga,*.opus,*.m4a,*.mp4,*.aac,*.wma,*.wv,*.ape,*.ac3,*.mka,*.webm,*.m4b,*.m4r,*.weba,*.tta,*.eac3,"
      "*.ec3,*.caf,*.dts,*.spx,*.ra)",
      "Все файлы (*.*)",
  };
  // The whole list is compared in order, so a filter whose patterns repeat, or a filter added or
  // dropped, fails the test.
  EXPECT_EQ(filters, expected);
  // These labels are Qt's own texts, so they match only while Qt's Russian translation is loaded.
  EXPECT_EQ(texts["lookInLabel"], "Перейти к:");
  EXPECT_EQ(texts["fileNameLabel"], "&Имя файла:");
  EXPECT_EQ(texts["fileTypeLabel"], "Типы файлов:");
  EXPECT_EQ(texts["open"], "&Открыть");
  EXPECT_EQ(texts["cancel"], "Отмена");
}

TEST_F(LookTest, EveryToolBarGlyphHasTheBarsSizeAndLooksDisabledWhenItsCommandIs) {
  StartMain();
  for (QToolBar* bar : {main->SpeedPanel, main->SpeedPanelS}) {
    // The bar is shown so its buttons get their real sizes before they are measured.
    bar->show();
    const QSize size = bar->iconSize();
    int buttons = 0;
    for (QAction* a : bar->actions()) {
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      // Separators and actions without a glyph are skipped; only buttons with an icon are checked
      // and counted.
      if (!button || a->icon().isNull()) continue;
      ++buttons;
      SCOPED_TRACE(a->text().toStdString());
      // The small bar's buttons are about 28 x 29, the large bar's 50 x 50 in its 63 pixels.
      EXPECT_EQ(button->size(), bar == main->SpeedPanelS ? QSize(28, 29) : QSize(50, 50));
      EXPECT_EQ(bar->height(), bar == main->SpeedPanelS ? 34 : 63);
      // actualSize() never exceeds the size asked for, so equality means the icon supplies a glyph
      // at the bar's full icon size.
      EXPECT_EQ(a->icon().actualSize(size), size) << "a glyph as large as its neighbours";
      const QImage normal = a->icon().pixmap(size, QIcon::Normal).toImage();
      const QImage disabled = a->icon().pixmap(size, QIcon::Disabled).toImage();
      const auto [normalSaturation, normalLightness] = Colourfulness(normal);
      const auto [disabledSaturation, disabledLightness] = Colourfulness(disabled);
      // The disabled glyph must be nearly grey (average saturation under 0.05) and lighter on
      // average than the normal one.
      EXPECT_LT(disabledSaturation, 0.05) << "grey";
      EXPECT_GT(disabledLightness, normalLightness) << "pale";
      EXPECT_LE(normalSaturation, 1.0);
    }
    // Each of the two bars must hold exactly 10 buttons with glyphs.
    EXPECT_EQ(buttons, 10);
  }
  // Without a document window the save and close commands are disabled: their buttons show it.
  main->SpeedPanel->show();
  // Only the large bar stays visible, and UpdateMenuItems recomputes each command's enabled state
  // while no document window is open.
  main->SpeedPanelS->hide();
  main->UpdateMenuItems();
  Pump();
  KeepPicture(main, "main-window");
  EXPECT_FALSE(main->doSave->isEnabled());
  EXPECT_TRUE(main->doOpenFile->isEnabled());
}

TEST_F(LookTest, TheAboutBoxShowsWhereItCloses) {
  TAboutBox box(nullptr);
  box.show();
  Pump();
  KeepPicture(&box, "about-box");
  const QImage picture = box.grab().toImage();
  // The label's geometry is in the box's coordinates, the same ones as the grabbed picture, so the
  // loop reads exactly the pixels over the button.
  const QRect spot = box.Image4->geometry();
  // The spot holds a drawn button: dark text and a frame over the pale background of the box.
  int dark = 0;
  // Pixels whose HSL lightness is below 100 of 255 are counted; more than 40 of them shows that
  // something dark is drawn there rather than bare background.
  for (int y = spot.top(); y <= spot.bottom(); ++y)
    for (int x = spot.left(); x <= spot.right(); ++x) dark += QColor(picture.pixel(x, y)).lightness() < 100;
  EXPECT_GT(dark, 40);
  EXPECT_EQ(box.Image4->toolTip().toStdString(), "Закрыть");
}

TEST_F(LookTest, TheSplashsTextsFitTheSplash) {
  auto* splash = new TLogoForm(nullptr);
  Pump();
  KeepPicture(splash, "splash");
  for (QLabel* label : splash->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    SCOPED_TRACE(label->text().toStdString());
    const QRect inside = label->contentsRect();
    // The label's alignment and word wrapping are passed on so the text is measured the way the
    // label lays it out.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    // Measured inside the label's contents rectangle, the needed rectangle grows past it when the
    // text does not fit, which the next check catches.
    const QRect needed = label->fontMetrics().boundingRect(inside, flags, label->text());
    EXPECT_TRUE(inside.contains(needed)) << "needs " << needed.width() << "x" << needed.height() << " in "
                                         << inside.width() << "x" << inside.height();
    // The label's geometry is in the splash's coordinates, so this checks that the label itself
    // lies wholly on the splash.
    EXPECT_TRUE(splash->rect().contains(label->geometry()));
  }
  splash->Image1Click();
  Pump();
}

TEST_F(LookTest, TheStatusLineIsClearedOnceTheWaveformIsDrawn) {
  MakeTone(dir / "tone.wav", 1.0);
  StartMain({dir / "tone.wav"});
  ASSERT_EQ(main->DocumentWindows().size(), 1u);
  // An empty status line means the message shown during loading was removed once the document
  // window opened.
  EXPECT_EQ(main->StatusLabel->text().toStdString(), "");
  // A file the window refuses clears it too.
  MakeTone(dir / "short.wav", 0.1);
  GetGenData()->AskCloseWave = false;
  OpenFile(dir / "short.wav");
  Pump();
  EXPECT_EQ(main->StatusLabel->text().toStdString(), "");
}

TEST_F(LookTest, TileAndCascadeKeepEveryWindowInsideTheFrame) {
  MakeTone(dir / "tone.wav", 1.0);
  StartMain({dir / "tone.wav"});
  // Four MIDI windows join the audio window, so five windows have to be arranged.
  for (int i = 0; i < 4; ++i) {
    TPtr<TMidData> document;
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    // One note from 0 to 22050 units; at 22050 units a second that is one second, well above the
    // 100 ms below which a MIDI window refuses to open.
    notes->NewNote(0, 22050, 36, 0, 0, 1, 1);
    MakeMidiData(TPtr<TGSData>(), notes, "RealTime", document);
    OpenDocumentWindow(TPtr<TWinData>(document));
  }
  Pump();
  // The frame is made small so the five windows must be squeezed to fit it.
  main->resize(700, 450);
  Pump();
  for (bool tile : {true, false}) {
    SCOPED_TRACE(tile ? "tile" : "cascade");
    tile ? main->WindowTileItemClick() : main->WindowCascadeItemClick();
    Pump();
    KeepPicture(main, tile ? "tiled" : "cascaded");
    // The viewport's rectangle starts at 0,0, and sub-window geometry is in viewport coordinates,
    // so contains() checks that no edge sticks out.
    const QRect area = main->MdiArea()->viewport()->rect();
    for (TMDIChild* w : main->DocumentWindows())
      EXPECT_TRUE(area.contains(w->SubWindow()->geometry()))
          << w->Caption() << " at " << w->SubWindow()->geometry().x() << "," << w->SubWindow()->geometry().y() << " "
          << w->SubWindow()->width() << "x" << w->SubWindow()->height() << " in " << area.width() << "x" << area.height();
    // Hidden scroll bars confirm that nothing reaches beyond the visible area.
    EXPECT_FALSE(main->MdiArea()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(main->MdiArea()->verticalScrollBar()->isVisible());
  }
}

}  // namespace
