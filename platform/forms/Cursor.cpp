/*
 * The screen cursor number, a shape table by number and one animation record are shared here. Show
 * puts a shape up as the Qt override cursor: it pushes one override on first use and changes it
 * afterwards. For multi-frame cursors, ShowAnimationFrame picks the frame from elapsed clock time
 * and arms a single-shot timer whose timeout calls StepCursorAnimation, which repeats the step.
 * Setting crDefault stops the animation and pops the override.
 */
#include "platform/forms/Cursor.h"

#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <map>

#include "platform/base/Clock.h"

namespace forms {

namespace {
TCursor gCursor = crDefault;
// Only one override cursor is ever pushed, so a single restoreOverrideCursor undoes it.
bool gOverridden = false;

// The frames of the numbers other than the default cursor's; the built-in ones are entered on first use.
std::map<int, std::vector<TCursorFrame>>& Shapes() {
  // The built-in shapes are single frames of 1 ms, so they never animate.
  static std::map<int, std::vector<TCursorFrame>> shapes{{crArrow, {{QCursor(Qt::ArrowCursor), 1}}},
                                                         {crHourGlass, {{QCursor(Qt::WaitCursor), 1}}}};
  return shapes;
}

// The animation of the screen cursor: when it started on the program's clock, the frame shown, and the
// timer that wakes when that frame runs out.
struct Animation {
  uint64_t startMs = 0;
  int frame = -1;
  int stepMs = -1;
  QTimer* timer = nullptr;
};
Animation& Animated() {
  static Animation animation;
  return animation;
}

void ShowShape(const QCursor& shape) {
  if (gOverridden) {
    QGuiApplication::changeOverrideCursor(shape);
  } else {
    QGuiApplication::setOverrideCursor(shape);
    gOverridden = true;
  }
}

void StopAnimation() {
  Animation& a = Animated();
  if (a.timer != nullptr) a.timer->stop();
  a.frame = -1;
  a.stepMs = -1;
}

// Shows the frame the clock has reached and sets the timer for the rest of it.
void ShowAnimationFrame() {
  Animation& a = Animated();
  const std::vector<TCursorFrame> frames = GetCursorFrames(gCursor);
  if (frames.size() < 2) return;
  uint64_t cycle = 0;
  for (const TCursorFrame& f : frames) cycle += uint64_t(f.durationMs);
  // Durations are at least 1, so cycle is positive and the loop below stops inside the frames. For
  // example, with frames of 100 and 200 ms and 450 ms elapsed, into is 150, then 50 at frame 1, so
  // stepMs is 150.
  uint64_t into = (platform::CurrentClock().NowMs() - a.startMs) % cycle;
  int frame = 0;
  while (into >= uint64_t(frames[size_t(frame)].durationMs)) into -= uint64_t(frames[size_t(frame++)].durationMs);
  // The shape is set again only when the frame has changed, so a timer that fires early does not
  // reapply it.
  if (frame != a.frame) ShowShape(frames[size_t(frame)].shape);
  a.frame = frame;
  a.stepMs = int(uint64_t(frames[size_t(frame)].durationMs) - into);
  if (a.timer == nullptr) {
    a.timer = new QTimer(QCoreApplication::instance());
    a.timer->setSingleShot(true);
    a.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(a.timer, &QTimer::timeout, [] { StepCursorAnimation(); });
    // The timer is a child of the application and dies with it; clearing the pointer makes a new
    // application build a fresh timer.
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { Animated().timer = nullptr; });
  }
  a.timer->start(a.stepMs);
}

void Show(TCursor cursor) {
  StopAnimation();
  // Without a GUI application the number is still recorded by SetScreenCursor, but nothing is
  // shown.
  if (!QGuiApplication::instance()) return;
  if (cursor == crDefault) {
    if (gOverridden) QGuiApplication::restoreOverrideCursor();
    gOverridden = false;
    return;
  }
  const std::vector<TCursorFrame> frames = GetCursorFrames(cursor);
  // A number missing from the table shows the arrow.
  ShowShape(frames.empty() ? QCursor(Qt::ArrowCursor) : frames.front().shape);
  if (frames.size() > 1) {
    Animated().startMs = platform::CurrentClock().NowMs();
    Animated().frame = 0;
    ShowAnimationFrame();
  }
}
}  // namespace

TCursor GetScreenCursor() { return gCursor; }

void SetScreenCursor(TCursor cursor) {
  gCursor = cursor;
  Show(cursor);
}

QCursor GetCursorShape(int cursor) {
  auto it = Shapes().find(cursor);
  return it == Shapes().end() ? QCursor(Qt::ArrowCursor) : it->second.front().shape;
}

void SetCursorShape(int cursor, const QCursor& shape) { SetAnimatedCursorShape(cursor, {{shape, 1}}); }

void SetAnimatedCursorShape(int cursor, std::vector<TCursorFrame> frames) {
  // crDefault cannot be given a shape, and an empty frame list changes nothing.
  if (cursor == crDefault || frames.empty()) return;
  for (TCursorFrame& f : frames) f.durationMs = std::max(f.durationMs, 1);
  Shapes()[cursor] = std::move(frames);
  // Showing the number again restarts its animation from frame 0.
  if (gCursor == cursor) Show(gCursor);
}

std::vector<TCursorFrame> GetCursorFrames(int cursor) {
  auto it = Shapes().find(cursor);
  return it == Shapes().end() ? std::vector<TCursorFrame>{} : it->second;
}

bool IsDefaultCursorShape(int cursor) { return cursor == crDefault || !Shapes().count(cursor); }

void StepCursorAnimation() {
  // A frame of -1 means nothing is animating, so a timeout that arrives late is ignored.
  if (Animated().frame >= 0) ShowAnimationFrame();
}

int ScreenCursorFrame() { return Animated().frame; }
int ScreenCursorStepMs() { return Animated().stepMs; }

}  // namespace forms
