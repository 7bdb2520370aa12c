// Error boxes: the one way the user interface reports a failure. A modal box with an OK button only,
// captioned by the operation that failed, holding the failure's message. The two-argument
// ShowErrorText(caption, text) is the shell service that the document model also calls.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "core/ShellServices.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kErrorCaption = RZ_TEXT("app", "Ошибка");
inline constexpr platform::TText kUnknownErrorBoxText = RZ_TEXT("app", "Неизвестная ошибка");

void ShowErrorText(const std::string& text);
void ShowError(const std::string& caption, const std::exception& e);
void ShowError(const std::exception& e);
void ShowUnknownError(const std::string& caption);

// The box itself, as the shell's ShowErrorText service shows it.
void ShowErrorBox(const std::string& caption, const std::string& text);

// The calling pattern of a user-interface handler: runs the operation; a standard exception is shown with
// ShowError under the caption, anything else with ShowUnknownError. Returns false after a failure.
bool RunReported(const std::string& caption, const std::function<void()>& operation);
