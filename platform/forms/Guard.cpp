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
    Report(caption, e.Message());
  } catch (...) {
    Report(caption, kUnknownErrorText);
  }
}

}  // namespace forms
