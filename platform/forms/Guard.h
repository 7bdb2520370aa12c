// Nothing may leave a Qt event handler as an exception: every handler of the program runs its work
// through Guarded, which reports what escaped it in a message box and returns normally.
#pragma once

#include <functional>
#include <string>
#include "platform/base/Translation.h"

namespace forms {

inline constexpr platform::TText kUnknownErrorText = RZ_TEXT("forms", "Неизвестная ошибка");
inline constexpr platform::TText kDefaultErrorCaption = RZ_TEXT("forms", "Ошибка");

// Shows a failure; the default shows a message box with the caption (or "Ошибка" when it is empty).
using TErrorReporter = std::function<void(const std::string& caption, const std::string& text)>;
// Null returns to the default.
void SetErrorReporter(TErrorReporter reporter);

// Runs work; a standard exception is reported with its message, anything else as "Неизвестная ошибка".
// Without a caption (the application's catch-all for every event handler) the form library's own
// exceptions are reported with their message too. Never throws.
void Guarded(const std::string& caption, const std::function<void()>& work) noexcept;

}  // namespace forms
