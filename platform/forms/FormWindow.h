// A window handle for a form: messages that any thread posts to it are handled on the GUI thread, in the
// message loop, by the form's handler. Once the handle is destroyed (with the form) nothing more arrives.
#pragma once

#include <functional>

#include "platform/base/Message.h"

namespace forms {

class TFormWindow {
public:
  explicit TFormWindow(std::function<void(const platform::Message&)> handler);
  ~TFormWindow();
  TFormWindow(const TFormWindow&) = delete;
  TFormWindow& operator=(const TFormWindow&) = delete;

  platform::WindowHandle Handle() const { return handle_; }

private:
  platform::WindowHandle handle_;
};

}  // namespace forms
