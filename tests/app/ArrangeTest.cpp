// The arrangement of the document windows, the ticker, the colour and line utilities, the hint line and
// the help commands.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include "app/Ibackgnd.h"
#include "app/iChildM.h"
#include "app/iChildW.h"
#include "app/OpenDocument.h"
#include "app/iMDIchld.h"
#include "app/iplay.h"
#include "appmodel/WindowArrangement.h"
#include "core/TNotes.h"
#include "documents/TMidData.h"
#include "documents/TWinData.h"
#include "platform/base/RecordingWindow.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// The audio window's height traces as (600 - 25 - 22 - 34) / 2 = 519 / 2 = 259, and its width is
// the frame width less 5: 895. The MIDI windows start below it at top 259.
TEST(ArrangeWindows, AnAudioWindowAndThreeMidiWindowsInA900By600Frame) {
  // Back-most first: the audio window, then the three MIDI windows.
  const TArrangeFrame frame{900, 600, 25, 34};
  std::vector<TArrangeWindow> windows = {{dkWave, false, false, true, 600, 200},
                                         {dkMidi, false, false, false, 369, 134},
                                         {dkMidi, false, true, false, 369, 134},
                                         {dkMidi, false, false, false, 369, 134}};
  TArrangeState state;
  const auto placed = ArrangeWindows(frame, windows, state);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0].index, 0);
  EXPECT_EQ(std::make_tuple(placed[0].left, placed[0].top, placed[0].width, placed[0].height),
            std::make_tuple(0, 0, 895, 259));
  // The cell is the first MIDI window's size plus one pixel each way: 369 x 134 gives 370 x 135.
  EXPECT_EQ(std::make_pair(state.cellWidth, state.cellHeight), std::make_pair(370, 135));
  EXPECT_FALSE(state.cellNotLearned);
  // Two cells fit in the first row at lefts 0 and 370, since 2 * 370 = 740 <= 900. The third
  // window goes to a second row, which is shifted to left 155 and top 381.
  const std::vector<std::pair<int, int>> expected = {{0, 259}, {370, 259}, {155, 381}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(placed[i + 1].index, static_cast<int>(i + 1));
    EXPECT_EQ(std::make_pair(placed[i + 1].left, placed[i + 1].top), expected[i]) << i;
    EXPECT_TRUE(placed[i + 1].normal) << "a maximized window is set to normal";
  }
  // The cell is learned once: another window size later does not change it.
  windows[1].width = 500;
  ArrangeWindows(frame, windows, state);
  EXPECT_EQ(state.cellWidth, 370);
}

// With only the audio window, the height is (600 - 25 - 22 - 63) / 2 = 245. A lone MIDI window is
// not placed at all and teaches no cell.
TEST(ArrangeWindows, OneWindowMovesOnlyTheAudioWindowAndMinimizedWindowsKeepTheirPlace) {
  const TArrangeFrame frame{900, 600, 25, 63};
  TArrangeState state;
  auto placed = ArrangeWindows(frame, {{dkWave, false, false, true, 10, 10}}, state);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].height, (600 - 25 - 22 - 63) / 2);
  EXPECT_TRUE(ArrangeWindows(frame, {{dkMidi, false, false, false, 10, 10}}, state).empty());
  EXPECT_TRUE(state.cellNotLearned);

  // The GS window (299 x 99) sets the cell to 300 x 100. Placed entries keep their input index, so
  // the first one placed has index 1.
  placed = ArrangeWindows(frame,
                          {{dkMidi, true, false, false, 100, 50},
                           {dkGS, false, false, false, 299, 99},
                           {dkNoteEditor, false, false, false, 640, 480}},
                          state);
  ASSERT_EQ(placed.size(), 2u) << "the minimized window is left to the icons and teaches no cell size";
  EXPECT_EQ(placed[0].index, 1);
  EXPECT_EQ(std::make_pair(state.cellWidth, state.cellHeight), std::make_pair(300, 100)) << "the GS window gives the cell";
  EXPECT_EQ(std::make_pair(placed[1].width, placed[1].height), std::make_pair(300, 100)) << "a note editor takes the cell";
  EXPECT_EQ(std::make_pair(placed[1].left, placed[1].top), std::make_pair(300, 0)) << "one row: no shift";

  // No free height at all still gives a positive height and no division by zero.
  placed = ArrangeWindows({100, 10, 25, 63}, {{dkWave, false, false, true, 1, 1}, {dkMidi, false, false, false, 1, 1}},
                          state);
  ASSERT_FALSE(placed.empty());
  EXPECT_GE(placed[0].height, 0);
}

// The note editor gets the larger of the cell and its least size, per dimension. Against the cell
// of 370 x 135, a least size of 520 x 330 wins, while 200 x 100 loses to the cell.
TEST(ArrangeWindows, ANoteEditorNeverGetsLessThanItsLeastSize) {
  const TArrangeFrame frame{1000, 700, 25, 34};
  TArrangeState state;
  TArrangeWindow editor{dkNoteEditor, false, false, false, 760, 520};
  editor.leastWidth = 520;
  editor.leastHeight = 330;
  TArrangeWindow small = editor;
  small.leastWidth = 200;
  small.leastHeight = 100;
  const auto placed = ArrangeWindows(frame, {{dkMidi, false, false, false, 369, 134}, editor, small}, state);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(std::make_pair(placed[1].width, placed[1].height), std::make_pair(520, 330)) << "the least size wins";
  EXPECT_EQ(std::make_pair(placed[2].width, placed[2].height), std::make_pair(370, 135)) << "the cell wins";
}

// FitInside shrinks a window to the area first, then moves it in. At 600 + 300 > 800, left becomes
// 800 - 300 = 500. A width of 900 is cut to 800, so left becomes 0.
TEST(FitInside, AWindowIsMovedAndShrunkIntoTheArea) {
  struct Case {
    TWindowRect window;
    TWindowRect fitted;  // in an area of 800 x 500
  } cases[] = {
      {{10, 20, 300, 200}, {10, 20, 300, 200}},    // inside: untouched
      {{600, 20, 300, 200}, {500, 20, 300, 200}},  // past the right edge
      {{10, 400, 300, 200}, {10, 300, 300, 200}},  // past the bottom
      {{-40, -5, 300, 200}, {0, 0, 300, 200}},     // above and left of the area
      {{100, 100, 900, 620}, {0, 0, 800, 500}},    // larger than the area
      {{700, 50, 900, 100}, {0, 50, 800, 100}},    // wider only
  };
  for (const Case& c : cases) {
    const TWindowRect r = FitInside(c.window, 800, 500);
    EXPECT_EQ(std::make_tuple(r.left, r.top, r.width, r.height),
              std::make_tuple(c.fitted.left, c.fitted.top, c.fitted.width, c.fitted.height))
        << c.window.left << "," << c.window.top << " " << c.window.width << "x" << c.window.height;
  }
  // A zero area still gives a one-pixel window at the corner, never an empty one.
  const TWindowRect none = FitInside({5, 5, 10, 10}, 0, 0);  // no area: a pixel at the corner
  EXPECT_EQ(std::make_tuple(none.left, none.top, none.width, none.height), std::make_tuple(0, 0, 1, 1));
}

// The odd size 701 x 433 forces remainders when dividing, and the cover check shows they are
// handed out with no gap and no overlap. The cases show later columns taking the extra rows: 5
// windows split as 2 then 3.
TEST(TileWindows, ColumnsOfWindowsFillTheAreaWithoutOverlap) {
  struct Case {
    int count;
    std::vector<int> rowsPerColumn;
  } cases[] = {{1, {1}}, {2, {2}}, {3, {3}}, {4, {2, 2}}, {5, {2, 3}}, {7, {3, 4}}, {9, {3, 3, 3}}, {11, {3, 4, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const auto rects = TileWindows(701, 433, c.count);
    ASSERT_EQ(rects.size(), static_cast<size_t>(c.count));
    // Every pixel of the area is covered exactly once.
    std::vector<int> cover(701 * 433, 0);
    for (const TWindowRect& r : rects) {
      ASSERT_GE(r.left, 0);
      ASSERT_GE(r.top, 0);
      ASSERT_LE(r.left + r.width, 701);
      ASSERT_LE(r.top + r.height, 433);
      for (int y = r.top; y < r.top + r.height; ++y)
        for (int x = r.left; x < r.left + r.width; ++x) ++cover[static_cast<size_t>(y * 701 + x)];
    }
    EXPECT_EQ(std::count(cover.begin(), cover.end(), 1), 701 * 433);
    // Relies on the rectangles coming column by column, top down: each one at top 0 opens a new
    // column.
    std::vector<int> rows;
    for (const TWindowRect& r : rects) {
      if (r.top == 0) rows.push_back(0);
      ++rows.back();
    }
    EXPECT_EQ(rows, c.rowsPerColumn);
  }
  EXPECT_TRUE(TileWindows(100, 100, 0).empty());
  const auto tiny = TileWindows(0, 0, 3);  // no area still gives windows of at least a pixel
  for (const TWindowRect& r : tiny) EXPECT_GE(std::min(r.width, r.height), 1);
}

TEST(CascadeWindows, StepsDownAndRightInsideTheAreaAndStartsAgainWhenItRunsOut) {
  // With three windows, each is smaller than the area by the two steps the last one is shifted:
  // 600 - 50 and 400 - 50.
  auto rects = CascadeWindows(600, 400, 3, 25);
  ASSERT_EQ(rects.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rects[i].left, 25 * i);
    EXPECT_EQ(rects[i].top, 25 * i);
    EXPECT_EQ(rects[i].width, 600 - 50);
    EXPECT_EQ(rects[i].height, 400 - 50);
  }
  // With 6 places, window 6 starts again at 0, and every window keeps at least two thirds of the
  // area's height.
  rects = CascadeWindows(600, 400, 12, 25);  // 400 / 3 / 25 + 1 = 6 places
  for (size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i].left, 25 * static_cast<int>(i % 6)) << i;
    EXPECT_LE(rects[i].left + rects[i].width, 600);
    EXPECT_LE(rects[i].top + rects[i].height, 400);
    EXPECT_GE(rects[i].height, 400 * 2 / 3);
  }
  // When the area is smaller than a step, every window fills it at 0,0.
  rects = CascadeWindows(30, 20, 4, 25);
  for (const TWindowRect& r : rects) EXPECT_EQ(std::make_tuple(r.left, r.top, r.width, r.height), std::make_tuple(0, 0, 30, 20));
}

class ShellUtilitiesTest : public ShellTest {};

// Ctrl+W is handled even while focus is inside a document window.
TEST_F(ShellUtilitiesTest, CtrlWArrangesEvenInADocumentWindowAndCtrlF4ClosesIt) {
  MakeTone(dir / "a.wav");
  StartMain({dir / "a.wav"});
  main->resize(900, 600);
  Pump();
  TMDIChild* audio = main->DocumentWindows().front();
  QMdiSubWindow* sub = audio->SubWindow();
  sub->setGeometry(40, 30, 300, 150);
  main->activateWindow();
  audio->setFocus();
  Pump();
  // Without this focus the key press would not reach the document window, and the test would show
  // nothing.
  ASSERT_TRUE(audio->hasFocus() || audio->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(sub->pos(), QPoint(0, 0)) << "the arrangement ran";
  // The same width rule as in the pure test: the area's width less 5.
  EXPECT_EQ(sub->width(), main->MdiArea()->width() - 5);
  ASSERT_EQ(main->DocumentWindows().size(), 1u) << "and the window stayed open";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
  Pump();
  EXPECT_TRUE(main->DocumentWindows().empty()) << "Ctrl+F4 closes the document window";
}

TEST_F(ShellUtilitiesTest, TheFileCommandsAnswerTheirKeysAndCtrlWithEitherEnterRunsAWindowsCommand) {
  MakeMidi(dir / "a.mid", {60, 64, 67});
  StartMain({dir / "a.mid"});
  Pump();
  ASSERT_EQ(main->DocumentWindows().size(), 1u);
  auto* midi = dynamic_cast<TMIDIChild*>(main->DocumentWindows().front());
  ASSERT_NE(midi, nullptr);
  main->activateWindow();
  midi->setFocus();
  Pump();
  const struct {
    QAction* action;
    QList<QKeySequence> keys;
  } commands[] = {
      {main->doOpenFile, {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F3)}},
      {main->doSave, {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::Key_F2)}},
      {main->doSaveAs, {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S), QKeySequence(Qt::ALT | Qt::Key_F2)}},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.action->text().toStdString());
    EXPECT_EQ(command.action->shortcuts(), command.keys);
    int runs = 0;
    // The lambda holds runs by reference, and runs ends with each pass of the loop. Disconnecting
    // stops a later trigger from writing to it.
    const QMetaObject::Connection counting = QObject::connect(command.action, &QAction::triggered, [&] { ++runs; });
    for (const QKeySequence& key : command.keys) {
      QTest::keySequence(QApplication::focusWidget(), key);
      Pump();
    }
    QObject::disconnect(counting);
    EXPECT_EQ(runs, command.keys.size());
  }
  // The open dialogs (F3, Ctrl+O) and the save-as dialogs were cancelled; the save wrote the file in place.
  EXPECT_EQ(dialogs.size(), 4u);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(main->doExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(main->doCustomArrange->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
  EXPECT_TRUE(main->doCloseFile->shortcuts().isEmpty());

  // Ctrl+Enter on the keypad runs the window's command as the main Enter key does: here the note editor opens.
  const QList<QKeySequence> ctrlEnter = {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)};
  EXPECT_EQ(midi->doEditMidi->shortcuts(), ctrlEnter);
  main->activateWindow();
  midi->setFocus();
  Pump();
  // KeypadModifier makes Key_Enter the keypad key rather than the main Return key.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  Pump();
  EXPECT_EQ(main->DocumentWindows().size(), 2u) << "the note editor opened";

  // The audio and GS windows' "Запуск!" take the same two keys (AudioWindowTest, GSWindowTest).
}

TEST_F(ShellUtilitiesTest, TheWindowMenuMinimizesLinesUpTheIconsAndListsTheWindowsToActivate) {
  MakeMidi(dir / "a.mid", {60, 64});
  MakeMidi(dir / "b.mid", {62, 65});
  MakeMidi(dir / "c.mid", {64, 67});
  StartMain({dir / "a.mid", dir / "b.mid", dir / "c.mid"});
  main->resize(900, 600);
  Pump();
  ASSERT_EQ(main->DocumentWindows().size(), 3u);

  // The menu lists the open windows after its commands, in the order they were opened, the active one checked.
  emit main->WindowMenu->aboutToShow();
  std::vector<std::string> listed;
  QAction* first = nullptr;
  for (QAction* a : main->WindowMenu->actions()) {
    if (!a->isCheckable()) continue;
    listed.push_back(a->text().toStdString() + (a->isChecked() ? " *" : ""));
    if (!first) first = a;
  }
  const std::string a = CanonicalPath(dir / "a.mid"), b = CanonicalPath(dir / "b.mid"), c = CanonicalPath(dir / "c.mid");
  // c.mid is checked because it was opened last and is active.
  EXPECT_EQ(listed, (std::vector<std::string>{"&1 " + a, "&2 " + b, "&3 " + c + " *"}));
  ASSERT_NE(first, nullptr);
  first->trigger();
  Pump();
  ASSERT_NE(main->ActiveDocumentWindow(), nullptr);
  EXPECT_EQ(main->ActiveDocumentWindow()->Caption(), a) << "an entry activates its window";

  // "Свернуть все" minimizes every window; "Расположить иконки" lines them up along the bottom edge.
  main->WindowMinimizeItemClick();
  Pump();
  std::vector<QMdiSubWindow*> subs;
  for (TMDIChild* w : main->DocumentWindows()) subs.push_back(w->SubWindow());
  for (QMdiSubWindow* sub : subs) EXPECT_TRUE(sub->isMinimized());
  // Moving the icons away first makes the arrangement put them back, instead of finding them
  // already in place.
  for (QMdiSubWindow* sub : subs) sub->move(100, 50);
  main->WindowArrangeItemClick();
  Pump();
  const int bottom = main->MdiArea()->viewport()->height();
  std::vector<int> lefts;
  for (QMdiSubWindow* sub : subs) {
    EXPECT_EQ(sub->geometry().bottom() + 1, bottom) << "on the bottom edge";
    lefts.push_back(sub->x());
  }
  std::sort(lefts.begin(), lefts.end());
  EXPECT_EQ(lefts[0], 0);
  // After sorting, each icon starts at least one icon width right of the previous one: side by
  // side, no overlap.
  for (size_t i = 1; i < lefts.size(); ++i) EXPECT_GE(lefts[i], lefts[i - 1] + subs[0]->width()) << "side by side";

  // A minimised window chosen from the menu opens again as the active one; the others stay minimised.
  const int iconHeight = subs[0]->height();
  emit main->WindowMenu->aboutToShow();
  QAction* second = nullptr;
  for (QAction* entry : main->WindowMenu->actions())
    if (entry->isCheckable() && entry->text().startsWith("&2 ")) second = entry;
  ASSERT_NE(second, nullptr);
  second->trigger();
  Pump();
  ASSERT_NE(main->ActiveDocumentWindow(), nullptr);
  EXPECT_EQ(main->ActiveDocumentWindow()->Caption(), b);
  QMdiSubWindow* restored = main->ActiveDocumentWindow()->SubWindow();
  EXPECT_FALSE(restored->isMinimized());
  EXPECT_GT(restored->height(), iconHeight * 2) << "shown whole, not as an icon";
  for (QMdiSubWindow* sub : subs) EXPECT_EQ(sub->isMinimized(), sub != restored);
}

TEST_F(ShellUtilitiesTest, TheArrangeActionPlacesRealWindowsAsComputed) {
  MakeTone(dir / "a.wav");
  StartMain({dir / "a.wav"});
  for (int i = 0; i < 3; ++i) {
    TPtr<TMidData> document;
    TPtr<TNotes> notes = TPtr<TNotes>::New();
    notes->NewNote(0, 22050, 36, 0, 0, 1, 1);  // a MIDI window needs at least 100 ms
    MakeMidiData(TPtr<TGSData>(), notes, "RealTime", document);
    OpenDocumentWindow(TPtr<TWinData>(document));
  }
  Pump();
  main->doCustomArrange->trigger();
  Pump();
  const int width = main->MdiArea()->width();
  // After reversing, windows[0] is expected to be the audio window, which takes the full width
  // less 5, as in the pure test.
  std::vector<TMDIChild*> windows = main->DocumentWindows();
  std::reverse(windows.begin(), windows.end());
  ASSERT_EQ(windows.size(), 4u);
  EXPECT_EQ(windows[0]->SubWindow()->geometry(), QRect(0, 0, width - 5, windows[0]->SubWindow()->height()));
  const int top = windows[0]->SubWindow()->height();
  EXPECT_EQ(windows[1]->SubWindow()->pos(), QPoint(0, top));
  EXPECT_EQ(windows[2]->SubWindow()->pos(), QPoint(370, top));
  // The real MIDI windows teach the same cell width as the 369-pixel windows of the pure test.
  EXPECT_EQ(main->ArrangeState().cellWidth, 370);
}

// Registering a handle twice keeps a single entry. The timer runs while any window is registered.
// Each tick posts one message per window, carrying the ticker's address as wParam and 0 as lParam.
TEST_F(ShellUtilitiesTest, TheTickerPostsToEachRegisteredWindowOnceAndStopsWithTheLast) {
  TZuziPlay ticker;
  platform::RecordingWindow a, b;
  ticker.RegisterTickWindow(a.Handle());
  ticker.RegisterTickWindow(a.Handle());
  ticker.RegisterTickWindow(b.Handle());
  EXPECT_EQ(ticker.Windows().size(), 2u);
  EXPECT_TRUE(ticker.TimerEnabled());
  ticker.Timer1Timer();
  ASSERT_EQ(a.Count(), 1u);
  ASSERT_EQ(b.Count(), 1u);
  const platform::Message m = a.Messages()[0];
  EXPECT_EQ(m.message, 33772u);
  EXPECT_EQ(m.wParam, reinterpret_cast<uintptr_t>(&ticker));
  EXPECT_EQ(m.lParam, 0);
  // Unregistering a handle that was never registered leaves the list and the timer as they were.
  ticker.UnregisterTickWindow(platform::WindowHandle{999999});  // never registered: nothing happens
  EXPECT_EQ(ticker.Windows().size(), 2u);
  ticker.UnregisterTickWindow(a.Handle());
  EXPECT_TRUE(ticker.TimerEnabled());
  EXPECT_EQ(ticker.Windows().front(), b.Handle());
  ticker.UnregisterTickWindow(b.Handle());
  EXPECT_FALSE(ticker.TimerEnabled());
}

TEST_F(ShellUtilitiesTest, ColourRampsSwapRedAndBlue) {
  // Red and blue are the low and high bytes of the 24-bit value, and the top byte is cleared.
  EXPECT_EQ(SwapRedBlue(0x00112233u), 0x00332211u);
  EXPECT_EQ(SwapRedBlue(0xFF112233u), 0x00332211u) << "the high byte is dropped";
  const uint32_t a = 0x000A1464, b = 0x00C850F0;
  // At step 0 or below, and on an empty ramp, the result is the swapped start colour; at the last
  // step it is the swapped end colour.
  EXPECT_EQ(BlendColor(a, b, 0, 7), SwapRedBlue(a));
  EXPECT_EQ(BlendColor(a, b, -3, 7), SwapRedBlue(a));
  EXPECT_EQ(BlendColor(a, b, 7, 7), SwapRedBlue(b));
  // Halfway, channel by channel, truncating toward zero (also downwards): red 0x64->0xF0, green 0x14->0x50.
  EXPECT_EQ(BlendColor(a, b, 1, 2), ((0x64u + (0xF0 - 0x64) / 2) << 16) | ((0x14u + (0x50 - 0x14) / 2) << 8) |
                                        (0x0Au + (0xC8 - 0x0A) / 2));
  // The start colour 0xFF swaps into red: 255 + (0 - 255) / 2 = 255 - 127 = 128 = 0x80.
  EXPECT_EQ(BlendColor(0x000000FF, 0, 1, 2), 0x00800000u) << "255 - 255 / 2 truncates toward zero";
  EXPECT_EQ(BlendColor(a, b, 3, 0), SwapRedBlue(a)) << "an empty ramp does not divide by zero";
  int table[9];
  // Nine entries make two ramps. The first blends entries 0 to 3 from the first colour to the
  // second over n / 2 = 4 steps; the second starts at entry 4.
  MakeGradient3(table, 0x000000FF, 0x0000FF00, 0x00FF0000, 9);
  EXPECT_EQ(static_cast<uint32_t>(table[0]), SwapRedBlue(0x000000FF));
  EXPECT_EQ(static_cast<uint32_t>(table[4]), SwapRedBlue(0x0000FF00)) << "the second ramp starts at entry n / 2";
  EXPECT_EQ(static_cast<uint32_t>(table[3]), BlendColor(0x000000FF, 0x0000FF00, 3, 4));
}

TEST_F(ShellUtilitiesTest, DashedLinesLookTheSameInEitherDirection) {
  // The drawn row is read back as text, so the two directions can be compared character for
  // character.
  auto draw = [](int x1, int x2, int step) {
    QImage image(40, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    DrawDashedHLine(p, x1, x2, 1, step);
    p.end();
    std::string row;
    for (int x = 0; x < 40; ++x) row += image.pixel(x, 1) == QColor(Qt::black).rgb() ? '#' : '.';
    return row;
  };
  EXPECT_EQ(draw(10, 0, 3), draw(0, 10, 3));
  EXPECT_EQ(draw(0, 10, 3).substr(0, 12), "####..####..");
  EXPECT_EQ(draw(0, 10, 0), std::string(40, '.')) << "a zero step draws nothing instead of looping forever";
}

// Each cursor object restores what it found: the inner one finds the hourglass and leaves it, and
// the outer one restores the default.
TEST_F(ShellUtilitiesTest, TheWaitCursorNestsAndPutsBackWhatItFound) {
  EXPECT_EQ(forms::GetScreenCursor(), forms::crDefault);
  {
    xGraphics::TWaitCursor outer;
    EXPECT_EQ(forms::GetScreenCursor(), forms::crHourGlass);
    {
      xGraphics::TWaitCursor inner;
      EXPECT_EQ(forms::GetScreenCursor(), forms::crHourGlass);
    }
    EXPECT_EQ(forms::GetScreenCursor(), forms::crHourGlass);
  }
  EXPECT_EQ(forms::GetScreenCursor(), forms::crDefault);
}

// The corner is checked to show no window, so moving there leaves every control and the hint
// empties.
TEST_F(ShellUtilitiesTest, TheHintLineFollowsTheMouseAndEmptiesWhenItLeavesTheControl) {
  MakeTone(dir / "tone.wav", 1.0);
  StartMain({dir / "tone.wav"});
  QToolBar* bar = main->SpeedPanel->isVisible() ? main->SpeedPanel : main->SpeedPanelS;
  auto* open = qobject_cast<QToolButton*>(bar->widgetForAction(main->doOpenFile));
  ASSERT_NE(open, nullptr);
  auto* audio = dynamic_cast<TWaveChild*>(main->DocumentWindows().at(0));
  ASSERT_NE(audio, nullptr);
  QWidget* area = main->MdiArea()->viewport();
  const QPoint empty(area->width() - 10, area->height() - 10);
  ASSERT_EQ(area->childAt(empty), nullptr) << "the area's lower right corner shows no window";
  const std::string openHint = "Открыть аудио-файл, MIDI-файл или файл нотного редактора";
  struct Step {
    QWidget* to;
    QPoint at;
    std::string hint;
  };
  // Going back to the button after the hint has emptied shows that the hint returns.
  const std::vector<Step> steps = {
      {open, open->rect().center(), openHint},
      {area, empty, ""},  // off the button: the hint goes with it
      {open, open->rect().center(), openHint},
      {audio->PlayButton, audio->PlayButton->rect().center(), "Проиграть выделенный фрагмент"},
      {area, empty, ""},
  };
  for (const Step& step : steps) {
    QTest::mouseMove(step.to, step.at);
    Pump();
    EXPECT_EQ(main->StatusLabel->text().toStdString(), step.hint)
        << "the mouse over " << step.to->metaObject()->className() << " " << step.to->toolTip().toStdString();
  }
}

TEST_F(ShellUtilitiesTest, HintsShowOnOneLineAndHelpGoesToTheHelpFile) {
  StartMain();
  // A newline becomes a space and the text is cut to 299 characters.
  forms::Application().SetHint(std::string("первая\nвторая ") + std::string(400, 'x'));
  const QString shown = main->StatusLabel->text();
  EXPECT_EQ(shown.size(), 299);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("первая вторая x")));
  main->doOpenFile->hover();
  EXPECT_EQ(main->StatusLabel->text().toStdString(), "Открыть аудио-файл, MIDI-файл или файл нотного редактора");

  // Help contents, two context topics, the web page and the mixer each make one desktop call, in
  // this order.
  main->doHelpShow->trigger();
  main->doHelpQuickstart->trigger();
  main->Features1Click();
  main->WebSite1Click();
  main->doShowMixer->trigger();
  ASSERT_EQ(desktop.calls.size(), 5u);
  EXPECT_EQ(desktop.calls[0].what, "contents");
  EXPECT_EQ(desktop.calls[0].target, forms::ExecutableDirectory() + "ro-zaru.chm");
  EXPECT_EQ(desktop.calls[1].context, 10200);
  EXPECT_EQ(desktop.calls[2].context, 10250);
  EXPECT_EQ(desktop.calls[3].what, "open");
  EXPECT_EQ(desktop.calls[4].what, "mixer");
  // F1 as the doHelpShow shortcut is the application shortcut that the help routing claims F1 from
  // whenever a widget has a context.
  EXPECT_EQ(main->doHelpShow->shortcut(), QKeySequence(Qt::Key_F1));
}

}  // namespace
