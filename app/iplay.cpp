/*
 * Keeps one process-wide ticker and a list of window handles: registering the first window starts
 * the repeating timer, unregistering the last one stops it, and each timeout posts one tick
 * message to every listed window.
 */
#include "app/iplay.h"

#include <QTimer>
#include <algorithm>

#include "platform/base/Window.h"
#include "platform/forms/Guard.h"

namespace {
TZuziPlay* gTicker = nullptr;
}

TZuziPlay* ZuziPlay() { return gTicker; }
void SetZuziPlay(TZuziPlay* ticker) {
  gTicker = ticker;
  // The same ticker is handed to the player side as well, so both globals point at one object.
  SetPlayTicker(ticker);
}

TZuziPlay::TZuziPlay() : timer_(new QTimer(&owner_)) {
  timer_->setInterval(kPlayTickMs);
  // The timer is a child of owner_ and is deleted with this object; each timeout runs inside
  // forms::Guarded.
  QObject::connect(timer_, &QTimer::timeout, &owner_, [this] { forms::Guarded("", [this] { Timer1Timer(); }); });
}

TZuziPlay::~TZuziPlay() {
  // The globals are cleared only while they still point at this ticker.
  if (gTicker == this) SetZuziPlay(nullptr);
}

void TZuziPlay::RegisterTickWindow(platform::WindowHandle window) {
  if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) return;
  windows_.push_back(window);
  if (!timer_->isActive()) timer_->start();
}

void TZuziPlay::UnregisterTickWindow(platform::WindowHandle window) {
  auto at = std::find(windows_.begin(), windows_.end(), window);
  if (at == windows_.end()) return;
  windows_.erase(at);
  if (windows_.empty()) timer_->stop();
}

void TZuziPlay::Timer1Timer() {
  for (platform::WindowHandle window : windows_)
    platform::PostMessage(window, WM_PLAY_TICK, reinterpret_cast<uintptr_t>(this), 0);
}

bool TZuziPlay::TimerEnabled() const { return timer_->isActive(); }
