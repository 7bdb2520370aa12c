#include "platform/forms/FormWindow.h"

#include <memory>

#include "platform/base/Window.h"
#include "platform/forms/GuiThread.h"
#include "platform/forms/Guard.h"

namespace forms {

namespace {

class GuiThreadTarget final : public platform::IWindowTarget {
public:
  explicit GuiThreadTarget(std::function<void(const platform::Message&)> handler) : handler_(std::move(handler)) {}

  // Any thread: queues the message for the GUI thread's loop; DispatchMessage there drops it when the
  // window has closed meanwhile.
  void Enqueue(const platform::Message& message) override {
    PostToGuiThread([message] { platform::DispatchMessage(message); });
  }

  void Dispatch(const platform::Message& message) override {
    Guarded("", [&] { handler_(message); });
  }

private:
  std::function<void(const platform::Message&)> handler_;
};

}  // namespace

TFormWindow::TFormWindow(std::function<void(const platform::Message&)> handler)
    : handle_(platform::CreateWindowHandle(std::make_shared<GuiThreadTarget>(std::move(handler)))) {}

TFormWindow::~TFormWindow() { platform::DestroyWindowHandle(handle_); }

}  // namespace forms
