#include "platform/forms/Guard.h"

#include <exception>

#include "platform/base/Exception.h"
#include "platform/forms/GraphicTypes.h"
#include "platform/forms/MessageBox.h"

namespace forms {

namespace {

TErrorReporter& Reporter() {
  static TErrorReporter reporter;
  return reporter;
}

void Report(const std::string& caption, const std::string& text) noexcept {
  try {
    const std::string& shown = caption.empty() ? std::string(kDefaultErrorCaption) : caption;
    if (Reporter())
      Reporter()(shown, text);
    else
      ShowMessageBox(text, shown, mbOK);
  } catch (...) {
    // A failing report has nowhere left to go.
  }
}

}  // namespace

void SetErrorReporter(TErrorReporter reporter) { Reporter() = std::move(reporter); }

void Guarded(const std::string& caption, const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (const EAbort&) {
    // The silent abort: given up without a message.
  } catch (const std::exception& e) {
    Report(caption, e.what());
  } catch (const platform::Exception& e) {
    // A handler that names its operation shows only standard failures by their text; the library's own
    // exceptions reach it as unknown. The application's catch-all (no caption) shows their message.
    Report(caption, caption.empty() ? e.Message() : std::string(kUnknownErrorText));
  } catch (...) {
    Report(caption, kUnknownErrorText.Shown());
  }
}

}  // namespace forms
