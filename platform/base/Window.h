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

// Hands a message taken from the queue to its window's procedure; a thread message, or one for a window
// that has closed since, goes nowhere.
void DispatchMessage(const Message& message);

// Window procedures. Every window has one, called for each message it is handed (DispatchMessage,
// SendMessage): at first the window's own, which hands the message to its target's Dispatch. A procedure
// may be replaced by another that calls the one it replaced (subclassing); procedures are told apart by
// identity.
using WindowProcedure = std::function<intptr_t(Message& message)>;
using WndProc = std::shared_ptr<const WindowProcedure>;
WndProc MakeWndProc(WindowProcedure procedure);
// The window's current procedure; null for a window that is not open.
WndProc GetWindowProc(WindowHandle window);
// Replaces the window's procedure and gives the one it replaced (null, and nothing changes, for a window
// that is not open or a null procedure).
WndProc SetWindowProc(WindowHandle window, WndProc procedure);
// Calls a procedure with a message; 0 for a null procedure.
intptr_t CallWindowProc(const WndProc& procedure, Message& message);
// Hands a message to the window's procedure at once, on the calling thread; its result, 0 when the
// window is not open.
intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Destroys a window as a window: WM_DESTROY goes through its procedure, then the handle is closed.
constexpr uint32_t WM_DESTROY = 0x0002;
void DestroyWindow(WindowHandle window);

}  // namespace platform
