// Services of the application shell that the document model calls: its message box and its source-file
// prompt. The shell installs the real ones at start; until then (and in tests that install none) a
// headless stand-in writes messages to the standard error stream and cancels every prompt.
#pragma once

#include <string>

class IShellServices {
public:
  // Shows a message box with the caption and the text and an OK button; returns when it is closed.
  virtual void ShowErrorText(const std::string& caption, const std::string& text) = 0;
  // Shows the source-file dialog ("Открыть исходный файл") preset to path when it is not empty; the chosen
  // file's full path, or an empty string when the user cancels.
  virtual std::string AskSourceFileName(const std::string& path) = 0;

protected:
  ~IShellServices() = default;
};

// Null returns to the headless stand-in.
void SetShellServices(IShellServices* services);

void ShowErrorText(const std::string& caption, const std::string& text);
std::string AskSourceFileName(const std::string& path);
