// What the shell hands to the desktop: help topics of the program's help file, the system mixer, and web
// and mail addresses. A recorder may stand in for the desktop (tests).
#pragma once

#include <string>
#include <vector>

class IDesktopServices {
public:
  // Each operation tells the user in a box what could not be opened and why (at once, or when the desktop's
  // opener has ended with a failure).
  virtual void ShowHelpContext(const std::string& helpFile, int context) = 0;
  virtual void ShowHelpContents(const std::string& helpFile) = 0;
  virtual void CloseAllHelp() = 0;
  // Opens a target (a web or "mailto:" address, a file) with the desktop's handler.
  virtual void ShellOpen(const std::string& target) = 0;
  // Starts this system's sound mixer (FindMixer).
  virtual void StartMixer() = 0;

protected:
  ~IDesktopServices() = default;
};

// Null returns to the desktop.
void SetDesktopServices(IDesktopServices* services);
IDesktopServices& DesktopServices();
// The desktop itself, whatever stands in for it.
IDesktopServices& LinuxDesktop();

void RunShellOpen(const std::string& target);
// The desktop's openers started and not yet ended (tests wait for them).
int RunningOpenerCount();

// A sound mixer of this system and how to start it; an empty program when none was found.
struct TMixerCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::string name;  // what the user knows it by
};
// The first mixer found in the directories of a search path (the PATH variable's form): the desktop's
// volume control (pavucontrol, pavucontrol-qt, GNOME's sound settings), else alsamixer in a terminal.
TMixerCommand FindMixer(const std::string& searchPath);
// The hint of the mixer command, naming the mixer found on this system's PATH.
std::string MixerHint();

// Why the desktop's opener (xdg-open) failed, by its exit code; -1 when it could not be started.
std::string OpenerFailureReason(int exitCode);

inline constexpr const char* kHelpFileName = "ro-zaru.chm";
inline constexpr const char* kProductWebPage = "https://ro-zaru.example.org/";
inline constexpr const char* kHelpErrorCaption = "Ошибка открытия помощи";
inline constexpr const char* kShellOpenErrorCaption = "Ошибка открытия адреса";
inline constexpr const char* kMixerErrorCaption = "Ошибка запуска микшера";
