/*
 * Keeps a process-wide table of window handles, each mapped to a target that receives posted
 * messages and to a procedure that handles dispatched or sent ones. CreateWindowHandle installs a
 * procedure that forwards to the target's Dispatch; SetWindowProc may replace it. PostMessage
 * enqueues through the target under the table lock, while DispatchMessage and SendMessage fetch
 * the procedure under the lock and call it after. ThreadWindow is a target that posts into the
 * queue of the thread that created it and runs its handler when dispatched.
 */
#include "platform/base/Window.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/base/ThreadQueue.h"

namespace platform {

namespace {

struct WindowTable {
  // Posting holds the lock while it enqueues, and so does closing, so that once DestroyWindowHandle returns
  // no post is still on its way into the window. (A plain mutex: a reader-preferring shared lock would let a
  // stream of posts starve the close.)
  std::mutex mutex;
  std::unordered_map<uint32_t, std::shared_ptr<IWindowTarget>> windows;
  std::unordered_map<uint32_t, WndProc> procedures;
  std::atomic<uint32_t> next{1};
};

WindowTable& Table() {
  static WindowTable* table = new WindowTable;  // never destroyed: threads may post during exit
  return *table;
}

std::shared_ptr<IWindowTarget> Find(WindowHandle window) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(window.value);
  return it == table.windows.end() ? nullptr : it->second;
}

class ThreadWindow final : public IWindowTarget {
public:
  ThreadWindow(ThreadId thread, std::function<void(const Message&)> handler)
      : thread_(thread), handler_(std::move(handler)) {}

  void Enqueue(const Message& message) override { PostToThreadQueue(thread_, message); }
  void Dispatch(const Message& message) override {
    if (handler_) handler_(message);
  }

private:
  const ThreadId thread_;
  const std::function<void(const Message&)> handler_;
};

}  // namespace

WindowHandle CreateWindowHandle(std::shared_ptr<IWindowTarget> target) {
  WindowTable& table = Table();
  WindowHandle handle;
  do {
    // Loops past 0 when the counter wraps, since IsWindow and PostMessage treat a zero handle as
    // no window.
    handle.value = table.next.fetch_add(1, std::memory_order_relaxed);
  } while (handle.value == 0);
  // The window's own procedure hands messages to its target (held weakly: the table owns the target).
  std::weak_ptr<IWindowTarget> weak = target;
  WndProc own = MakeWndProc([weak](Message& message) -> intptr_t {
    // Once the target is gone from the table and destroyed, this procedure does nothing and
    // returns 0.
    if (std::shared_ptr<IWindowTarget> t = weak.lock()) t->Dispatch(message);
    return 0;
  });
  // Both maps are filled under one lock, so no lookup sees a handle's target without its
  // procedure.
  std::lock_guard<std::mutex> lock(table.mutex);
  table.windows[handle.value] = std::move(target);
  table.procedures[handle.value] = std::move(own);
  return handle;
}

void DestroyWindowHandle(WindowHandle window) {
  std::shared_ptr<IWindowTarget> target;  // released after the lock, in case its destructor posts
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(window.value);
  if (it == table.windows.end()) return;
  target = std::move(it->second);
  table.windows.erase(it);
  // With its procedure gone, a later SendMessage or DispatchMessage to this handle calls nothing
  // and returns 0.
  table.procedures.erase(window.value);
}

bool IsWindow(WindowHandle window) { return window && Find(window) != nullptr; }

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!window) return false;
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(window.value);
  if (it == table.windows.end()) return false;
  it->second->Enqueue(Message{window, message, wParam, lParam});
  return true;
}

// The target captures the calling thread's id, so posts to this window go to the thread that
// created it.
WindowHandle CreateThreadWindow(std::function<void(const Message&)> handler) {
  return CreateWindowHandle(std::make_shared<ThreadWindow>(CurrentThreadId(), std::move(handler)));
}

void DispatchMessage(const Message& message) {
  if (!message.window) return;
  Message copy = message;
  // The procedure is called with the table lock released, so it may post, send or destroy windows
  // without blocking on the table mutex.
  CallWindowProc(GetWindowProc(message.window), copy);
}

WndProc MakeWndProc(WindowProcedure procedure) {
  return std::make_shared<const WindowProcedure>(std::move(procedure));
}

WndProc GetWindowProc(WindowHandle window) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.procedures.find(window.value);
  return it == table.procedures.end() ? nullptr : it->second;
}

WndProc SetWindowProc(WindowHandle window, WndProc procedure) {
  // A null procedure is refused and returns null, leaving the current one in place.
  if (!procedure) return nullptr;
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.procedures.find(window.value);
  if (it == table.procedures.end()) return nullptr;
  // The replaced procedure is returned, so it can still be invoked through CallWindowProc.
  WndProc previous = std::move(it->second);
  it->second = std::move(procedure);
  return previous;
}

intptr_t CallWindowProc(const WndProc& procedure, Message& message) {
  return procedure ? (*procedure)(message) : 0;
}

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Message m{window, message, wParam, lParam};
  return CallWindowProc(GetWindowProc(window), m);
}

void DestroyWindow(WindowHandle window) {
  if (!IsWindow(window)) return;
  // WM_DESTROY reaches the procedure while the handle still exists, so its handler can still use
  // the window.
  SendMessage(window, WM_DESTROY, 0, 0);
  DestroyWindowHandle(window);
}

}  // namespace platform
