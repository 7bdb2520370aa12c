// What the shell hands to the desktop: help topics of the program's help file, the system mixer, and web
// and mail addresses. A recorder may stand in for the desktop (tests).
#pragma once

#include <string>
#include <vector>
#include "platform/base/Translation.h"

class IDesktopServices {
public:
  // Each operation tells the user in a box what could not be opened and why (at once, or when the desktop's
  // opener has ended with a failure).
  // The help is shown by the CHM viewer xchm, at the topic of the context number or at its table of
  // contents; one viewer serves the session: a new request ends the viewer of the one before. Without
  // xchm the desktop's handler for the file shows it (from its start: a handler takes no topic).
  virtual void ShowHelpContext(const std::string& helpFile, int context) = 0;
  virtual void ShowHelpContents(const std::string& helpFile) = 0;
  // Ends the help viewer that this program started.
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
// The help file: "ro-zaru.chm" beside the program (the build folder), else in the data folder of an
// installed program (<prefix>/share/ro-zaru/ beside <prefix>/bin/), else the name beside the program; a
// test may name another one (empty: look for it so).
std::string HelpFilePath();
void SetHelpFilePath(const std::string& path);
// The process id of the help viewer this program runs, 0 when none runs.
long long HelpViewerProcessId();
// The command line of the help viewer for a context number (0: the table of contents).
std::vector<std::string> HelpViewerArguments(const std::string& helpFile, int context);
// Why the help viewer failed: -1 it could not be started, -2 it crashed, else its exit code. On a signal the
// process's exit code is the signal (Qt's CrashExit).
std::string HelpViewerFailureReason(int exitCode);
// Whether the help viewer ended by this signal crashed: a signal with which the user or the desktop closes a
// window (hang-up, interrupt, terminate, kill, quit, a broken pipe) is no failure and is not told.
bool ViewerSignalIsACrash(int signal);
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
// The English help, compiled beside the Russian one from pages of the same topics and context numbers; the
// program asks for it when it speaks English (the Russian file where the English one is not installed).
inline constexpr const char* kEnglishHelpFileName = "ro-zaru-en.chm";
// Where an installed program's data lies, from the folder of its executable.
inline constexpr const char* kInstalledDataFolder = "../share/ro-zaru/";
inline constexpr const char* kProductWebPage = "https://ro-zaru.example.org/";
inline constexpr platform::TText kHelpErrorCaption = RZ_TEXT("app", "Ошибка открытия помощи");
inline constexpr const char* kHelpViewer = "xchm";
// What the help box adds when the desktop has no program for the help file.
inline constexpr platform::TText kHelpViewerAdvice = RZ_TEXT("app", "Установите программу просмотра помощи xchm (пакет xchm).");
inline constexpr platform::TText kShellOpenErrorCaption = RZ_TEXT("app", "Ошибка открытия адреса");
inline constexpr platform::TText kMixerErrorCaption = RZ_TEXT("app", "Ошибка запуска микшера");
