// Window handles and the messages that threads post to windows and to one another.
#pragma once

#include <cstdint>

namespace platform {

// Message numbers with a meaning of their own; the program numbers its messages from WM_USER and WM_APP.
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// Identifies a window in the process-wide table of windows; 0 is no window. Values are never reused,
// so a handle kept after its window closed can never reach another window.
struct WindowHandle {
  uint32_t value = 0;

  explicit operator bool() const { return value != 0; }
  friend bool operator==(WindowHandle a, WindowHandle b) { return a.value == b.value; }
  friend bool operator!=(WindowHandle a, WindowHandle b) { return a.value != b.value; }
};

// Identifies a thread for posting; 0 is no thread.
using ThreadId = uint32_t;

struct Message {
  WindowHandle window;  // no window for a thread message
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

}  // namespace platform
