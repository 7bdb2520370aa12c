/*
 * The one-argument and exception forms pass on to the two-argument ShowErrorText, using
 * kErrorCaption by default or the exception's what() text. ShowErrorBox is the modal box with only
 * an OK button.
 */
#include "app/Ierrors.h"

#include "platform/forms/MessageBox.h"

void ShowErrorBox(const std::string& caption, const std::string& text) {
  forms::ShowMessageBox(text, caption, forms::mbOK, forms::TMsgDlgType::mtCustom);
}

void ShowErrorText(const std::string& text) { ShowErrorText(kErrorCaption.Shown(), text); }

void ShowError(const std::string& caption, const std::exception& e) { ShowErrorText(caption, e.what()); }

void ShowError(const std::exception& e) { ShowError(kErrorCaption.Shown(), e); }

void ShowUnknownError(const std::string& caption) { ShowErrorText(caption, kUnknownErrorBoxText.Shown()); }

bool RunReported(const std::string& caption, const std::function<void()>& operation) {
  try {
    operation();
    return true;
  } catch (const std::exception& e) {
    ShowError(caption, e);
  } catch (...) {
    ShowUnknownError(caption);
  }
  return false;
}
