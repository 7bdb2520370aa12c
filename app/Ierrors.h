// Error boxes: the one way the user interface reports a failure. A modal box with an OK button only,
// captioned by the operation that failed, holding the failure's message. The two-argument
// ShowErrorText(caption, text) is the shell service that the document model also calls.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "core/ShellServices.h"

inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kUnknownErrorBoxText = "Неизвестная ошибка";

void ShowErrorText(const std::string& text);
void ShowError(const std::string& caption, const std::exception& e);
void ShowError(const std::exception& e);
void ShowUnknownError(const std::string& caption);

// The box itself, as the shell's ShowErrorText service shows it.
void ShowErrorBox(const std::string& caption, const std::string& text);

// The calling pattern of a user-interface handler: runs the operation; a standard exception is shown with
// ShowError under the caption, anything else with ShowUnknownError. Returns false after a failure.
bool RunReported(const std::string& caption, const std::function<void()>& operation);
