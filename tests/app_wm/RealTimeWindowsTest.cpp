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

// The native window a top-level widget has now: Qt makes a new one when a window changes its owner or its
// flags, which the widget's own id does not follow (the window's handle does). 0 when it has none.
quint64 NativeWindowOf(QWidget* window) {
  QWindow* handle = window->windowHandle();
  return handle && handle->handle() ? quint64(handle->winId()) : 0;
}

// The X server's window of a top-level widget while the server shows it; an empty id when it shows none. Never
// another window of the same title (the real-time dialog's error box has the dialog's).
QString XWindowOf(QWidget* window) {
  const quint64 id = NativeWindowOf(window);
  if (id == 0) return {};
  const QString info = RunClient("xwininfo", {"-id", QString::number(id)});
  return info.contains("Map State: IsViewable") ? QString::number(id) : QString();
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

// The window just below the root that holds the given one: the frame the window manager put around it (the
// window itself where it has none); 0 when there is no such window.
quint64 TopOf(quint64 window) {
  static const QRegularExpression root(R"(Root window id: (0x[0-9a-f]+))"), parent(R"(Parent window id: (0x[0-9a-f]+))");
  for (int depth = 0; window != 0 && depth < 16; ++depth) {
    const QString tree = RunClient("xwininfo", {"-id", QString::number(window), "-tree"});
    const QRegularExpressionMatch r = root.match(tree), p = parent.match(tree);
    if (!r.hasMatch() || !p.hasMatch()) return 0;
    const quint64 up = p.captured(1).toULongLong(nullptr, 16);
    if (up == r.captured(1).toULongLong(nullptr, 16)) return window;
    window = up;
  }
  return 0;
}

// The window just below the root under the pointer, once the pointer is at `at`.
quint64 TopUnderPointer(QPoint at) {
  Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
  const QRegularExpressionMatch m =
      QRegularExpression(R"(WINDOW=(\d+))").match(RunClient("xdotool", {"getmouselocation", "--shell"}));
  return m.hasMatch() ? TopOf(m.captured(1).toULongLong()) : 0;
}

// Clicks a point of the screen as a user clicks what he sees there: once the window on top at that point is
// the given one, in its window manager's frame. On a busy machine the window manager takes down the frame of
// a window that has gone (the error box answered, the equalizer hidden) a moment later, and until then that
// empty frame takes the clicks: "Экв." and "Отменить" clicked at once did nothing.
void ClickAt(QWidget* window, QPoint at) {
  quint64 own = 0, under = 0;
  const bool onTop = PumpUntil([&] {
    own = TopOf(NativeWindowOf(window));
    under = TopUnderPointer(at);
    return own != 0 && own == under;
  });
  EXPECT_TRUE(onTop) << "at " << at.x() << ", " << at.y() << " the window on top is " << under << ", not the frame "
                     << own << " of \"" << window->windowTitle().toStdString() << "\"";
  Xdotool({"click", "1"});
}

// Clicks the middle of a widget.
void ClickOn(QWidget* widget) { ClickAt(widget->window(), XCentre(widget)); }

// Asks for the keyboard for a window and handles events until the window has it and done() holds. A window
// manager slowed by a busy machine may let a request go: it is made again each second, as a user would click
// the window again.
bool Activate(QWidget* window, const std::function<bool()>& done = [] { return true; }) {
  window->activateWindow();
  QElapsedTimer asked;
  asked.start();
  return PumpUntil([&] {
    if (QApplication::activeWindow() != window && asked.elapsed() > 1000) {
      window->activateWindow();
      asked.restart();
    }
    return QApplication::activeWindow() == window && done();
  });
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
    ASSERT_TRUE(Activate(main, [&] { return main->isMaximized() && Settled(main); }))
        << "the main window is not maximised and active: maximised " << main->isMaximized() << ", active "
        << (QApplication::activeWindow() == main) << ", settled " << Settled(main);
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
    ClickOn(d->BitBtnEqualizer);
    TEquaForm* eq = GetEqualizerPlugin()->Form();
    EXPECT_TRUE(PumpUntil([&] { return Settled(eq); })) << "the equalizer did not show";
    return eq;
  }

  // The equalizer's own "Готово" hides it.
  void HideEqualizer(TEquaForm* eq) {
    ClickOn(eq->HideBtn);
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
    ClickOn(eq->Ontop);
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
    ClickOn(d->CancelBtn);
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
  ASSERT_TRUE(Activate(main));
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
    ClickOn(d->CancelBtn);
    EXPECT_TRUE(PumpUntil([&] { return !d->isVisible(); }));
  });
  TEquaForm* eq = GetEqualizerPlugin()->Form();
  ASSERT_TRUE(PumpUntil([&] { return eq->parentWidget() == main && Settled(eq); }))
      << "the equalizer did not stay shown";
  EXPECT_EQ(Describe(ReadXWindow(eq).Frame()), Describe(inDialog));
  // A click on the main window's lower left corner, which the equalizer leaves free, gives it the keyboard.
  const QRect mainArea = ReadXWindow(main).client;
  ClickAt(main, mainArea.bottomLeft() + QPoint(4, -4));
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
    ClickOn(modal->findChild<QPushButton*>());
  });
  poll.start();
  WithRealTimeDialog([&](TFormRealTime* d) {
    // On the box's square: a check box takes clicks on its square and its text only.
    QCheckBox* tick = d->CheckBoxWaveIn;
    ClickAt(d, ReadXWindow(d).client.topLeft() + tick->mapTo(d, QPoint(tick->height() / 2, tick->height() / 2)));
    EXPECT_TRUE(PumpUntil([&] { return answered && QApplication::activeModalWidget() == d; })) << "no error box";
    ClickOn(d->CancelBtn);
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
