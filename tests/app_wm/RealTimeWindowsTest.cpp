// The real-time dialog's windows on a real X server under a window manager (openbox), at the screen size the
// wrapper gave (a laptop's 1024x768 or 1366x768): the equalizer beside the dialog, and the dialog's error
// box. The frames are the window manager's, the clicks and keys come through the X server, and every place
// and size checked is read back from the X server (xwininfo, xprop), never from Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app/iRealTimeForm.h"
#include "app/iequaliz.h"
#include "core/wGenData.h"
#include "platform/forms/MessageBox.h"
#include "platform/mm/Devices.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// Handles events until pred holds; false after the limit.
bool PumpUntil(const std::function<bool()>& pred, int limitMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The standard output of an X client run to its end; empty when it failed (a window that is gone).
QString RunClient(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

void Xdotool(const QStringList& args) {
  QProcess p;
  p.start("xdotool", args);
  ASSERT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
  ASSERT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
}

void ClickAt(QPoint at) { Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}); }

int Field(const QString& text, const QString& label) {
  const QRegularExpressionMatch m = QRegularExpression(QRegularExpression::escape(label) + R"(\s*(-?\d+))").match(text);
  return m.hasMatch() ? m.captured(1).toInt() : INT32_MIN;
}

// A top-level window as the X server has it: its own area and the frame the window manager put around it.
struct XWindow {
  bool viewable = false;
  bool framed = false;  // the window manager has said how wide its frame is
  QRect client;
  QMargins frame;
  QRect Frame() const { return client.marginsAdded(frame); }
};

std::string Describe(const QRect& r) {
  std::ostringstream s;
  s << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
  return s.str();
}

XWindow ReadXWindow(const QString& window) {
  XWindow w;
  const QString info = RunClient("xwininfo", {"-id", window});
  if (info.isEmpty()) return w;
  w.viewable = info.contains("Map State: IsViewable");
  w.client = QRect(Field(info, "Absolute upper-left X:"), Field(info, "Absolute upper-left Y:"), Field(info, "Width:"),
                   Field(info, "Height:"));
  // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
  const QRegularExpressionMatch m = QRegularExpression(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))")
                                        .match(RunClient("xprop", {"-id", window, "_NET_FRAME_EXTENTS"}));
  if (m.hasMatch()) {
    w.framed = true;
    w.frame = QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
  }
  return w;
}

// The X server's visible window of a top-level widget, found by its title (Qt may have made the widget a new
// native window since, when it changed its owner or its flags); an empty id when none shows.
QString XWindowOf(QWidget* window) {
  const QString ids = RunClient(
      "xdotool", {"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(window->windowTitle()) + "$"});
  return ids.split('\n', Qt::SkipEmptyParts).value(0);
}

XWindow ReadXWindow(QWidget* window) {
  const QString id = XWindowOf(window);
  return id.isEmpty() ? XWindow() : ReadXWindow(id);
}

// A window is settled once the X server shows it framed and Qt has heard where the window manager put it.
bool Settled(QWidget* window) {
  if (!window->isVisible()) return false;
  const XWindow x = ReadXWindow(window);
  return x.viewable && x.framed && x.client == window->geometry();
}

QRect XScreen() {
  const QString info = RunClient("xwininfo", {"-root"});
  return QRect(0, 0, Field(info, "Width:"), Field(info, "Height:"));
}

// With RZ_SCREEN_SHOTS naming a folder, the screen is kept there as <name>-<width>x<height>.png for a person
// to look at.
void KeepScreen(const QString& name) {
  const char* folder = std::getenv("RZ_SCREEN_SHOTS");
  if (!folder) return;
  PumpUntil([] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && !(window->windowHandle() && window->windowHandle()->isExposed())) return false;
    return true;
  });
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) window->repaint();  // drawn and handed to the X server now
  const QRect screen = XScreen();
  RunClient("import", {"-window", "root",
                       QString("%1/%2-%3x%4.png").arg(folder, name).arg(screen.width()).arg(screen.height())});
}

// The middle of a widget on the screen, from the X server's place of its window.
QPoint XCentre(QWidget* widget) {
  return ReadXWindow(widget->window()).client.topLeft() + widget->mapTo(widget->window(), widget->rect().center());
}

class RealTimeWindowsTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedDevices_ = platform::GetDeviceSettings();
    platform::DeviceSettings s;
    s.alsa = false;
    s.virtualDevices = true;
    s.sineHz = 440;
    platform::SetDeviceSettings(s);
    GetGenData()->WaveInDevice = platform::kVirtualSine;
    GetGenData()->MidiOutDevice = platform::kVirtualMidiLog1;
  }
  void TearDown() override {
    if (TEquaForm* eq = GetEqualizerPlugin()->Form()) eq->hide();
    ShellTest::TearDown();
    platform::SetDeviceSettings(savedDevices_);
  }

  // The main window maximised, as on a small laptop screen, and holding the keyboard.
  void StartMaximised() {
    StartMain();
    main->showMaximized();
    main->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return main->isMaximized() && QApplication::activeWindow() == main && Settled(main); }))
        << "the main window is not maximised and active";
  }

  // Ctrl+T through the X server opens the real-time dialog; act runs once it shows and ends it.
  void WithRealTimeDialog(const std::function<void(TFormRealTime*)>& act) {
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<TFormRealTime*>(QApplication::activeModalWidget());
      if (!dialog || acted || !Settled(dialog)) return;
      acted = true;
      poll.stop();
      act(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    poll.start();
    Xdotool({"key", "ctrl+t"});
    EXPECT_TRUE(PumpUntil([&] { return acted && !QApplication::activeModalWidget(); }, 30000))
        << "no real-time dialog after Ctrl+T, or it did not close";
    poll.stop();
  }

  // "Экв." clicked through the X server; the equalizer once it has settled where it opened.
  TEquaForm* ClickEqualizerButton(TFormRealTime* d) {
    ClickAt(XCentre(d->BitBtnEqualizer));
    TEquaForm* eq = GetEqualizerPlugin()->Form();
    EXPECT_TRUE(PumpUntil([&] { return Settled(eq); })) << "the equalizer did not show";
    return eq;
  }

  // The equalizer's own "Готово" hides it.
  void HideEqualizer(TEquaForm* eq) {
    ClickAt(XCentre(eq->HideBtn));
    EXPECT_TRUE(PumpUntil([&] { return !eq->isVisible() && XWindowOf(eq).isEmpty(); }));
  }

  // The dialog's frame put at (x, y) by the window manager, as a user drags it.
  void MoveDialog(TFormRealTime* d, int x, int y) {
    const QRect before = ReadXWindow(d).client;
    const QMargins frame = ReadXWindow(d).frame;  // xdotool places the window's own area
    Xdotool({"windowmove", XWindowOf(d), QString::number(x + frame.left()), QString::number(y + frame.top())});
    EXPECT_TRUE(PumpUntil([&] { return ReadXWindow(d).client != before && Settled(d); }))
        << "the dialog did not move to " << x << ", " << y;
  }

  // The equalizer's frame, as the X server has it, covers none of the dialog's three buttons and lies on
  // the screen.
  void ExpectButtonsClear(TFormRealTime* d, TEquaForm* eq, const std::string& where) {
    const XWindow dialog = ReadXWindow(d), equalizer = ReadXWindow(eq);
    const QRect screen = XScreen();
    for (QWidget* button :
         {static_cast<QWidget*>(d->DoneBtn), static_cast<QWidget*>(d->CancelBtn), static_cast<QWidget*>(d->HelpBtn)}) {
      const QRect onScreen(dialog.client.topLeft() + button->mapTo(d, QPoint(0, 0)), button->size());
      EXPECT_FALSE(equalizer.Frame().intersects(onScreen))
          << where << ": the equalizer's frame " << Describe(equalizer.Frame()) << " covers "
          << button->objectName().toStdString() << " at " << Describe(onScreen) << " (the dialog's frame "
          << Describe(dialog.Frame()) << ", screen " << Describe(screen) << ")";
    }
    EXPECT_TRUE(screen.contains(equalizer.Frame()))
        << where << ": the equalizer's frame " << Describe(equalizer.Frame()) << " leaves the screen "
        << Describe(screen);
  }

  platform::DeviceSettings savedDevices_;
};

// Wherever the dialog stands (where it opened, and dragged to each edge of the screen), "Экв." opens the
// equalizer clear of "Готово", "Отменить" and "Помощь", measured on the window manager's frames; the second
// and later openings too, when the window has a frame of its own. (Qt's own frame geometry of a dialog shown
// a moment ago may still lack the frame: a placement that used it put the equalizer a title bar too low,
// over the buttons, in about one run of three.)
TEST_F(RealTimeWindowsTest, TheEqualizerKeepsTheDialogsButtonsClearWhereverTheDialogStands) {
  ASSERT_NO_FATAL_FAILURE(StartMaximised());
  WithRealTimeDialog([&](TFormRealTime* d) {
    const QRect screen = XScreen();
    TEquaForm* eq = ClickEqualizerButton(d);
    ExpectButtonsClear(d, eq, "where the dialog opened");
    KeepScreen("realtime-equalizer");
    HideEqualizer(eq);
    eq = ClickEqualizerButton(d);
    ExpectButtonsClear(d, eq, "opened again where the dialog opened");
    // "Поверх всех окон" changed makes the window anew.
    ClickAt(XCentre(eq->Ontop));
    EXPECT_TRUE(PumpUntil([&] { return !eq->StayOnTop() && Settled(eq); }));
    HideEqualizer(eq);
    eq = ClickEqualizerButton(d);
    ExpectButtonsClear(d, eq, "opened again after \"Поверх всех окон\" was unticked");
    const QRect frame = ReadXWindow(d).Frame();
    const int right = screen.width() - frame.width(), bottom = screen.height() - frame.height();
    const struct {
      const char* where;
      int x, y;
    } places[] = {{"at the left edge", 0, bottom / 2},
                  {"at the right edge", right, bottom / 2},
                  {"at the bottom", right / 2, bottom},
                  {"at the top", right / 2, 0},
                  {"at the bottom left", 0, bottom}};
    for (const auto& place : places) {
      HideEqualizer(eq);
      MoveDialog(d, place.x, place.y);
      eq = ClickEqualizerButton(d);
      ExpectButtonsClear(d, eq, place.where);
    }
    ClickAt(XCentre(d->CancelBtn));
    EXPECT_TRUE(PumpUntil([&] { return !d->isVisible(); }));
  });
}

// The equalizer shown from the main window before (the real-time command hides it) opens clear of the
// buttons too.
TEST_F(RealTimeWindowsTest, AnEqualizerShownBeforeFromTheMainWindowKeepsTheButtonsClear) {
  ASSERT_NO_FATAL_FAILURE(StartMaximised());
  main->doShowEqualizer->trigger();
  TEquaForm* eq = GetEqualizerPlugin()->Form();
  ASSERT_TRUE(PumpUntil([&] { return Settled(eq); })) << "the equalizer did not show";
  main->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == main; }));
  WithRealTimeDialog([&](TFormRealTime* d) {
    eq = ClickEqualizerButton(d);
    ExpectButtonsClear(d, eq, "shown from the main window before");
  });
}

// The equalizer stays where it is on the screen when the dialog closes with it shown and gives it back to
// the main window.
TEST_F(RealTimeWindowsTest, TheEqualizerStaysInPlaceWhenTheDialogGivesItBack) {
  ASSERT_NO_FATAL_FAILURE(StartMaximised());
  QRect inDialog;
  WithRealTimeDialog([&](TFormRealTime* d) {
    TEquaForm* eq = ClickEqualizerButton(d);
    inDialog = ReadXWindow(eq).Frame();
    ClickAt(XCentre(d->CancelBtn));
    EXPECT_TRUE(PumpUntil([&] { return !d->isVisible(); }));
  });
  TEquaForm* eq = GetEqualizerPlugin()->Form();
  ASSERT_TRUE(PumpUntil([&] { return eq->parentWidget() == main && Settled(eq); }))
      << "the equalizer did not stay shown";
  EXPECT_EQ(Describe(ReadXWindow(eq).Frame()), Describe(inDialog));
  // A click on the main window's lower left corner, which the equalizer leaves free, gives it the keyboard.
  const QRect mainArea = ReadXWindow(main).client;
  ClickAt(mainArea.bottomLeft() + QPoint(4, -4));
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == main; }));
  WithRealTimeDialog([&](TFormRealTime* d) {
    eq = ClickEqualizerButton(d);
    ExpectButtonsClear(d, eq, "the dialog opened again");
    HideEqualizer(eq);
    MoveDialog(d, 0, 231);
    eq = ClickEqualizerButton(d);
    ExpectButtonsClear(d, eq, "the dialog opened again and moved");
  });
}

// A box with a short text under a long caption is wide enough for the window manager to show the whole
// caption: "Распознавать" ticked with the WAV source and no file named says "Драйвер устройства не
// включен." under "Распознавание в реальном времени", which was cut to "Распознаван… ом времени". The room
// the title bar needs is the caption's width in the window manager's title font (openbox's default, sans bold
// 8 points, measured by ImageMagick, and a tenth more for its hinting), and five title bars' height for its
// icon and three buttons.
TEST_F(RealTimeWindowsTest, AnErrorBoxIsWideEnoughForItsWholeCaption) {
  GetGenData()->WaveInDevice = platform::kVirtualWavSource;  // with no file named
  forms::SetMessageScript(nullptr);
  ASSERT_NO_FATAL_FAILURE(StartMaximised());
  const QString caption = QString::fromUtf8(kRealTimeBoxCaption.Shown());
  const int captionWidth = RunClient("convert", {"-font", "DejaVu-Sans-Bold", "-pointsize", "8", "-density", "96",
                                                 "label:" + caption, "-format", "%w", "info:"})
                               .toInt();
  ASSERT_GT(captionWidth, 100);
  XWindow box;
  bool answered = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (answered || !modal || modal->windowTitle() != caption || !Settled(modal)) return;
    answered = true;
    box = ReadXWindow(modal);
    KeepScreen("realtime-error-box");
    ClickAt(XCentre(modal->findChild<QPushButton*>()));
  });
  poll.start();
  WithRealTimeDialog([&](TFormRealTime* d) {
    // On the box's square: a check box takes clicks on its square and its text only.
    QCheckBox* tick = d->CheckBoxWaveIn;
    ClickAt(ReadXWindow(d).client.topLeft() + tick->mapTo(d, QPoint(tick->height() / 2, tick->height() / 2)));
    EXPECT_TRUE(PumpUntil([&] { return answered && QApplication::activeModalWidget() == d; })) << "no error box";
    ClickAt(XCentre(d->CancelBtn));
    EXPECT_TRUE(PumpUntil([&] { return !d->isVisible(); }));
  });
  const int needed = captionWidth * 11 / 10 + 5 * box.frame.top();
  EXPECT_GE(box.Frame().width(), needed) << "the box " << Describe(box.Frame()) << " cuts its caption";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  shelltest::UseRealDisplay();
  return RUN_ALL_TESTS();
}
