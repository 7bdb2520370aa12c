// The play ticker: a hidden form whose 50 ms timer posts WM_PLAY_TICK to the windows that the MIDI player
// registers while it plays for them, so that they move their play cursor. Posting never waits.
#pragma once

#include <QObject>
#include <vector>

#include "audio/PlayMessages.h"
#include "audio/PlayTicker.h"
#include "platform/base/Message.h"

class QTimer;

inline constexpr int kPlayTickMs = 50;

class TZuziPlay final : public IPlayTicker {
public:
  TZuziPlay();
  ~TZuziPlay();
  TZuziPlay(const TZuziPlay&) = delete;
  TZuziPlay& operator=(const TZuziPlay&) = delete;

  // Adds the window unless it is listed, and starts the timer.
  void RegisterTickWindow(platform::WindowHandle window) override;
  // Removes the window when it is listed; the timer stops with the last one.
  void UnregisterTickWindow(platform::WindowHandle window) override;
  // The timer's event: WM_PLAY_TICK (wParam this ticker, lParam 0) to every listed window, in order.
  void Timer1Timer();

  bool TimerEnabled() const;
  const std::vector<platform::WindowHandle>& Windows() const { return windows_; }

private:
  QObject owner_;
  QTimer* timer_;
  std::vector<platform::WindowHandle> windows_;
};

// The ticker made at start; null before. Setting it also makes it the ticker of the global MIDI player.
TZuziPlay* ZuziPlay();
void SetZuziPlay(TZuziPlay* ticker);
