// What the shell hands to the desktop: help topics of the program's help file, the system mixer, and web
// and mail addresses. A recorder may stand in for the desktop (tests).
#pragma once

#include <string>

class IDesktopServices {
public:
  virtual void ShowHelpContext(const std::string& helpFile, int context) = 0;
  virtual void ShowHelpContents(const std::string& helpFile) = 0;
  virtual void CloseAllHelp() = 0;
  // Opens a target (a web or "mailto:" address, a file) with the desktop's handler; failures are ignored.
  virtual void ShellOpen(const std::string& target) = 0;
  // Starts the desktop's sound mixer; failures are ignored.
  virtual void StartMixer() = 0;

protected:
  ~IDesktopServices() = default;
};

// Null returns to the desktop.
void SetDesktopServices(IDesktopServices* services);
IDesktopServices& DesktopServices();

void RunShellOpen(const std::string& target);

inline constexpr const char* kHelpFileName = "ro-zaru.chm";
inline constexpr const char* kProductWebPage = "https://ro-zaru.example.org/";
