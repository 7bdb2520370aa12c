// The process-wide table of window handles. A window is any receiver of posted messages: a form of the
// form library (which queues them on the GUI thread), a window served by a thread's own message loop, or
// a recording window in tests. Any thread may post to any window; a post to a window that has been closed
// is dropped, and a message still queued for it when it closes is not delivered.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/Message.h"

namespace platform {

// How a window receives what is posted to it.
class IWindowTarget {
public:
  virtual ~IWindowTarget() = default;
  // Called on the posting thread, with the window table locked against closing: hand the message on to the
  // window's own thread without blocking and without posting again.
  virtual void Enqueue(const Message& message) = 0;
  // Called by DispatchMessage on the thread that took the message from its queue.
  virtual void Dispatch(const Message& message) { (void)message; }
};

// Enters a window in the table and returns its new handle.
WindowHandle CreateWindowHandle(std::shared_ptr<IWindowTarget> target);

// Closes a window: no post reaches it once this has returned. Closing an unknown handle does nothing.
void DestroyWindowHandle(WindowHandle window);

bool IsWindow(WindowHandle window);

// Posts a message to a window from any thread; false (and nothing happens) when the window is not open.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// A window served by the calling thread's message loop: posts go into this thread's queue and
// DispatchMessage, on this thread, hands them to handler.
WindowHandle CreateThreadWindow(std::function<void(const Message&)> handler);

// Hands a message taken from the queue to its window; a thread message, or one for a window that has
// closed since, goes nowhere.
void DispatchMessage(const Message& message);

}  // namespace platform
