#include "controls/ZxTimer.h"

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "platform/base/Clock.h"
#include "platform/base/Thread.h"
#include "platform/base/Window.h"
#include "platform/forms/FormWindow.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/Guard.h"
#include "platform/forms/GuiThread.h"

namespace controls {

namespace {

TTimerExceptionEvent& ExceptionEvent() {
  static TTimerExceptionEvent handler;
  return handler;
}

std::mutex& ExceptionEventMutex() {
  static std::mutex m;
  return m;
}

using forms::OnGuiThread;

// Reports what a handler raised: nothing for EAbort; the application's exception event when there is one;
// otherwise the application's error report, which runs on the GUI thread.
void ReportException(const void* sender, std::exception_ptr failure) {
  std::string message;
  try {
    std::rethrow_exception(failure);
  } catch (const forms::EAbort&) {
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (const platform::Exception& e) {
    message = e.Message();
  } catch (...) {
    message = forms::kUnknownErrorText;
  }
  TTimerExceptionEvent handler;
  {
    std::lock_guard<std::mutex> lock(ExceptionEventMutex());
    handler = ExceptionEvent();
  }
  if (handler) {
    try {
      handler(sender, message);
    } catch (...) {
      // The report itself failed; the timer goes on.
    }
    return;
  }
  auto show = [message] { forms::Guarded("", [&] { throw std::runtime_error(message); }); };
  if (OnGuiThread()) {
    show();
  } else if (QCoreApplication::instance() != nullptr) {
    forms::PostToGuiThread(show);
  }
}

}  // namespace

void SetTimerExceptionEvent(TTimerExceptionEvent handler) {
  std::lock_guard<std::mutex> lock(ExceptionEventMutex());
  ExceptionEvent() = std::move(handler);
}

// What the timer and its thread share. The thread holds it as long as it lives, so a thread that was
// asked to end may finish its last step after the timer is gone without touching freed memory.
struct TZxTimer::ThreadState {
  std::mutex m;
  std::condition_variable cv;
  platform::Thread thread;
  std::atomic<bool> enabled{true};
  std::atomic<bool> syncEvent{true};
  bool started = false;    // the system thread was let run
  bool suspended = true;   // the loop parks instead of sleeping
  bool terminated = false;
  uint32_t interval = 1000;
  TZxTimer* owner = nullptr;  // cleared when the timer is destroyed
  int inCall = 0;             // the thread is inside a call of the owner
  std::thread::id id;
  uint64_t syncQueued = 0;    // synchronised calls queued for the GUI thread
  uint64_t syncDone = 0;      // ... and finished (or dropped)
  uint64_t generation = 0;    // counts the changes of the timer; a change cuts a sleep under way short
  bool exited = false;        // the loop has ended: the thread touches neither the timer nor the clock
};

// Window timer 1 of the utility window: a ticker that posts WM_TIMER to the window at the interval. Like a
// system timer it never queues a second WM_TIMER while one is waiting.
struct TZxTimer::WindowTimer {
  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  std::atomic<bool> pending{false};
  platform::Thread ticker;
};

namespace {

void RunThread(const std::shared_ptr<TZxTimer::ThreadState>& s);

}  // namespace

TZxTimer::TZxTimer() : thread_(std::make_shared<ThreadState>()) {
  thread_->owner = this;
  std::shared_ptr<ThreadState> state = thread_;
  if (!thread_->thread.Create([state] { RunThread(state); }))
    throw platform::Exception("Thread creation error: the system refused a new thread");
}

TZxTimer::~TZxTimer() {
  destroying_ = true;
  thread_->enabled = false;
  onTimer_ = nullptr;
  bool started;
  {
    std::unique_lock<std::mutex> lock(thread_->m);
    thread_->owner = nullptr;
    thread_->terminated = true;
    thread_->suspended = false;
    started = thread_->started;
    thread_->cv.notify_all();
    // A call of the handler on the thread itself finishes before the timer goes; a synchronised call that
    // waits for this thread is dropped instead, and a sleep is cut short (terminated wakes both). The loop
    // has ended when the timer is gone, so nothing of it outlives the clock it slept on.
    if (started && thread_->id != std::this_thread::get_id())
      thread_->cv.wait(lock, [&] { return thread_->inCall == 0 && thread_->exited; });
  }
  // A thread that never ran ends unrun with its object. A running one has left its loop: it is joined, so
  // that what it leaves behind (the toolkit's data for a thread that painted) is gone with the timer; only
  // a timer freed by its own handler lets its thread end by itself.
  if (started && thread_->id == std::this_thread::get_id())
    thread_->thread.Detach();
  else
    thread_->thread.Join();
  KillWindowTimer();
  window_.reset();
}

bool TZxTimer::Enabled() const { return thread_->enabled; }

void TZxTimer::SetEnabled(bool value) {
  if (value == thread_->enabled) return;
  thread_->enabled = value;
  UpdateTimer();
}

void TZxTimer::SetInterval(uint32_t value) {
  if (value == interval_) return;
  interval_ = value;
  UpdateTimer();
}

bool TZxTimer::SyncEvent() const { return thread_->syncEvent; }

void TZxTimer::SetSyncEvent(bool value) { thread_->syncEvent = value; }

void TZxTimer::SetThreaded(bool value) {
  if (value == threaded_) return;
  threaded_ = value;
  UpdateTimer();
}

void TZxTimer::SetThreadPriority(TThreadPriority value) {
  if (value == priority_) return;
  priority_ = value;
  if (threaded_) UpdateTimer();
}

void TZxTimer::SetOnTimer(TNotifyEvent handler) {
  const bool changes = static_cast<bool>(handler) != static_cast<bool>(onTimer_);
  onTimer_ = std::move(handler);
  if (changes) UpdateTimer();
}

bool TZxTimer::ThreadRunning() const {
  std::lock_guard<std::mutex> lock(thread_->m);
  return thread_->started && !thread_->suspended && !thread_->terminated;
}

bool TZxTimer::WindowTimerSet() const { return windowTimer_ != nullptr; }

void TZxTimer::Timer() {
  if (thread_->enabled && !destroying_ && onTimer_) onTimer_(this);
}

void TZxTimer::UpdateTimer() {
  ThreadState& s = *thread_;
  const bool runs = interval_ != 0 && s.enabled && static_cast<bool>(onTimer_);
  if (threaded_) {
    if (window_) {
      KillWindowTimer();
      window_.reset();
    }
    bool resume = false;
    {
      std::lock_guard<std::mutex> lock(s.m);
      s.suspended = true;  // a sleep under way is cut short and starts afresh on resumption
      ++s.generation;
      s.interval = interval_;
      if (runs) {
        // The thread's priority stays the process's: the system gives no per-thread priorities to
        // ordinary programs, and the timer's effects do not depend on it.
        s.suspended = false;
        resume = !s.started;
        s.started = true;
      }
      s.cv.notify_all();
    }
    if (resume) s.thread.Resume();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.suspended = true;
    ++s.generation;
    s.cv.notify_all();
  }
  if (window_)
    KillWindowTimer();
  else
    window_ = std::make_unique<forms::TFormWindow>([this](const platform::Message& m) { WndProc(m.message); });
  if (!runs) return;
  auto timer = std::make_unique<WindowTimer>();
  WindowTimer* t = timer.get();
  const platform::WindowHandle handle = window_->Handle();
  const uint32_t interval = interval_;
  if (!t->ticker.Create([t, handle, interval] {
        std::unique_lock<std::mutex> lock(t->m);
        while (!t->stop) {
          const uint64_t deadline = platform::DeadlineAfter(platform::CurrentClock(), interval);
          while (!t->stop && platform::CurrentClock().WaitStep(lock, t->cv, deadline)) {
          }
          if (t->stop) break;
          if (!t->pending.exchange(true)) platform::PostMessage(handle, WM_TIMER, 1, 0);
        }
      }))
    throw EOutOfResources("Not enough timers available");
  t->ticker.Resume();
  windowTimer_ = std::move(timer);
}

void TZxTimer::KillWindowTimer() {
  if (!windowTimer_) return;
  {
    std::lock_guard<std::mutex> lock(windowTimer_->m);
    windowTimer_->stop = true;
    windowTimer_->cv.notify_all();
  }
  windowTimer_->ticker.Join();
  windowTimer_.reset();
}

void TZxTimer::WndProc(uint32_t message) {
  if (message != WM_TIMER) return;
  if (windowTimer_) windowTimer_->pending = false;
  try {
    Timer();
  } catch (...) {
    ReportException(this, std::current_exception());
  }
}

void TZxTimer::Synchronize(const std::function<void()>& method) {
  const std::shared_ptr<ThreadState> s = thread_;
  QCoreApplication* app = QCoreApplication::instance();
  {
    std::unique_lock<std::mutex> lock(s->m);
    const bool direct = !s->started || s->suspended || s->terminated || app == nullptr || OnGuiThread();
    if (!direct) {
      const uint64_t ticket = ++s->syncQueued;
      forms::PostToGuiThread(
          [s, method, ticket] {
            bool run;
            {
              std::lock_guard<std::mutex> guard(s->m);
              run = !s->terminated && s->owner != nullptr;
            }
            if (run) {
              try {
                method();
              } catch (...) {
                ReportException(s->owner, std::current_exception());
              }
            }
            std::lock_guard<std::mutex> guard(s->m);
            s->syncDone = std::max(s->syncDone, ticket);
            s->cv.notify_all();
          });
      // The GUI thread runs it; the end of the timer drops it.
      s->cv.wait(lock, [&] { return s->syncDone >= ticket || s->terminated; });
      return;
    }
  }
  method();
}

namespace {

void RunThread(const std::shared_ptr<TZxTimer::ThreadState>& state) {
  TZxTimer::ThreadState& s = *state;
  std::unique_lock<std::mutex> lock(s.m);
  s.id = std::this_thread::get_id();
  for (;;) {
    if (s.terminated || s.owner == nullptr || QCoreApplication::closingDown()) break;
    if (s.suspended) {
      s.cv.wait(lock, [&] { return !s.suspended || s.terminated; });
      continue;
    }
    const uint64_t deadline = platform::DeadlineAfter(platform::CurrentClock(), s.interval);
    const uint64_t generation = s.generation;
    while (!s.terminated && !s.suspended && s.generation == generation &&
           platform::CurrentClock().WaitStep(lock, s.cv, deadline)) {
    }
    if (s.terminated) break;
    // Stopped or changed during the sleep: the tick is dropped and the next sleep takes the new interval.
    if (s.suspended || s.generation != generation) continue;
    TZxTimer* owner = s.owner;
    if (owner == nullptr || !s.enabled) continue;
    ++s.inCall;
    lock.unlock();
    if (s.syncEvent) {
      owner->Synchronize([owner] { owner->Timer(); });
    } else {
      try {
        owner->Timer();
      } catch (...) {
        ReportException(&s, std::current_exception());
      }
    }
    lock.lock();
    --s.inCall;
    s.cv.notify_all();
  }
  s.exited = true;
  s.cv.notify_all();
}

}  // namespace

}  // namespace controls
