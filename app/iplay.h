// The play ticker: a hidden form whose 50 ms timer posts WM_PLAY_TICK to the windows that the MIDI player
// registers while it plays for them, so that they move their play cursor. Posting never waits.
#pragma once

#include <QObject>
#include <vector>

#include "platform/base/Message.h"

class QTimer;

inline constexpr uint32_t WM_PLAY_TICK = platform::WM_APP + 1004;
inline constexpr int kPlayTickMs = 50;

class TZuziPlay {
public:
  TZuziPlay();
  ~TZuziPlay();
  TZuziPlay(const TZuziPlay&) = delete;
  TZuziPlay& operator=(const TZuziPlay&) = delete;

  // Adds the window unless it is listed, and starts the timer.
  void RegisterTickWindow(platform::WindowHandle window);
  // Removes the window when it is listed; the timer stops with the last one.
  void UnregisterTickWindow(platform::WindowHandle window);
  // The timer's event: WM_PLAY_TICK (wParam this ticker, lParam 0) to every listed window, in order.
  void Timer1Timer();

  bool TimerEnabled() const;
  const std::vector<platform::WindowHandle>& Windows() const { return windows_; }

private:
  QObject owner_;
  QTimer* timer_;
  std::vector<platform::WindowHandle> windows_;
};

// The ticker made at start; null before.
TZuziPlay* ZuziPlay();
void SetZuziPlay(TZuziPlay* ticker);
