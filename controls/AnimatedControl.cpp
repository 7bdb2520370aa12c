#include "controls/AnimatedControl.h"

#include <mutex>

namespace controls {

TZxAnimatedControl::TZxAnimatedControl(QWidget* parent)
    : TZxImageControl(parent), timer_(std::make_unique<TZxTimer>()) {}

TZxAnimatedControl::~TZxAnimatedControl() = default;

void TZxAnimatedControl::SetAsyncDrawing(bool value) {
  if (value == asyncDrawing_) return;
  std::lock_guard<TZxImageControl> lock(*this);
  if (value) HookBitmap();
  timer_->SetSyncEvent(!value);
  asyncDrawing_ = value;
}

bool TZxAnimatedControl::StartTimer() {
  timer_->SetOnTimer([this](TZxTimer*) { TimerExpired(); });
  timer_->SetEnabled(true);
  return timer_->Enabled();
}

void TZxAnimatedControl::StopTimer() {
  timer_->SetEnabled(false);
  timer_->SetOnTimer(nullptr);
}

void TZxAnimatedControl::ShowStep(bool hasFrameHandler) {
  // The frame event waits for the GUI thread, which takes the canvas lock when it paints: it runs before
  // the canvas is locked, or a paint of the GUI thread and this step would wait for each other forever.
  if (asyncDrawing_ && hasFrameHandler)
    timer_->Synchronize([this] { FrameChanged(); });
  else
    FrameChanged();
  std::lock_guard<platform::CriticalSection> canvas(CanvasLock());
  DoPaintControl();
}

}  // namespace controls
