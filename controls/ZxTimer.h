// The threaded timer: calls its OnTimer handler at a fixed interval, either from a thread of its own (the
// default) or from a timer of the GUI thread's window. In the threaded mode the handler runs on the GUI
// thread through the thread's synchronisation (SyncEvent, the default) or on the timer thread itself.
// The thread is made suspended with the timer and runs only while the timer has an interval, is enabled
// and has a handler. Sleeps go through the process clock, so tests step the timer with a virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/OutOfResources.h"
#include "platform/base/Exception.h"

namespace forms {
class TFormWindow;
}

namespace controls {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The timer message of the utility window.
inline constexpr uint32_t WM_TIMER = 0x0113;

// The application's exception event for handlers that fail on a timer thread or in the window timer:
// sender is the thread or the timer. Without one the failure is shown as the application shows errors
// (on the GUI thread). EAbort is never reported.
using TTimerExceptionEvent = std::function<void(const void* sender, const std::string& message)>;
// Null returns to the default.
void SetTimerExceptionEvent(TTimerExceptionEvent handler);

class TZxTimer {
public:
  using TNotifyEvent = std::function<void(TZxTimer* sender)>;

  TZxTimer();
  virtual ~TZxTimer();
  TZxTimer(const TZxTimer&) = delete;
  TZxTimer& operator=(const TZxTimer&) = delete;

  bool Enabled() const;
  void SetEnabled(bool value);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t value);
  bool SyncEvent() const;
  void SetSyncEvent(bool value);
  bool Threaded() const { return threaded_; }
  void SetThreaded(bool value);
  TThreadPriority ThreadPriority() const { return priority_; }
  void SetThreadPriority(TThreadPriority value);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent handler);

  // Runs method on the GUI thread while the timer thread runs (the calling thread waits); directly when
  // the caller is the GUI thread or the thread is suspended or ending.
  void Synchronize(const std::function<void()>& method);

  // Calls OnTimer when enabled, not being destroyed and with a handler.
  virtual void Timer();

  // What a test can see of the mechanisms: the thread runs (resumed and not suspended); the utility
  // window exists; its timer 1 is set.
  bool ThreadRunning() const;
  bool HasUtilityWindow() const { return window_ != nullptr; }
  bool WindowTimerSet() const;

  struct ThreadState;
  struct WindowTimer;

private:
  void UpdateTimer();
  void KillWindowTimer();
  void WndProc(uint32_t message);

  uint32_t interval_ = 1000;
  TNotifyEvent onTimer_;
  std::unique_ptr<forms::TFormWindow> window_;
  std::unique_ptr<WindowTimer> windowTimer_;
  bool threaded_ = true;
  TThreadPriority priority_ = tpNormal;
  bool destroying_ = false;
  std::shared_ptr<ThreadState> thread_;
};

}  // namespace controls
