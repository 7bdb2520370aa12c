// An image control that steps an animation with a threaded timer of its own, the common part of the
// animated glyph image and the GIF animator: switching the timer, the thread the steps run on (the timer's
// own with asynchronous drawing, else the GUI thread) and how a step is shown.
#pragma once

#include <memory>

#include "controls/Animate.h"
#include "controls/ZxTimer.h"

namespace controls {

class TZxAnimatedControl : public TZxImageControl {
public:
  bool AsyncDrawing() const { return asyncDrawing_; }
  // With async drawing the frames are stepped and painted on the timer's own thread.
  void SetAsyncDrawing(bool value);
  TZxTimer& Timer() { return *timer_; }

  // The timer's handler: steps to the next frame and shows it.
  virtual void TimerExpired() = 0;

protected:
  explicit TZxAnimatedControl(QWidget* parent);
  ~TZxAnimatedControl() override;

  // The timer steps the animation from now on; true when it runs.
  bool StartTimer();
  void StopTimer();
  // Shows a step made under the control's lock: the frame event, then the paint under the canvas lock.
  // hasFrameHandler: the frame event has a handler, which with async drawing runs on the GUI thread.
  void ShowStep(bool hasFrameHandler);
  virtual void FrameChanged() = 0;

  // The derived control resets it first thing in its destructor, so that no step runs on a half-destroyed
  // control.
  std::unique_ptr<TZxTimer> timer_;
  bool asyncDrawing_ = false;
};

}  // namespace controls
