// The application object: the one Qt application, its title, its message loop, the hint line that the
// controls under the mouse set, and the help requests that the program routes to its help viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/ExecutableDirectory.h"

class QWidget;

namespace forms {

// Help commands of the application's help event.
inline constexpr int HELP_CONTEXT = 0x0001;
inline constexpr int HELP_CONTENTS = 0x0003;

class TApplication {
public:
  // Answers true when the request was handled; callHelp false keeps the default viewer out.
  using HelpHandler = std::function<bool(int command, intptr_t data, bool& callHelp)>;

  static TApplication& Instance();

  // Makes the Qt application when there is none yet (argc and argv must outlive it). Tests call it without
  // arguments; QT_QPA_PLATFORM then chooses the display (offscreen in the test suites).
  void Initialize(int& argc, char** argv);
  void Initialize();
  bool IsInitialized() const;

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  const std::string& HelpFile() const { return helpFile_; }
  void SetHelpFile(const std::string& file) { helpFile_ = file; }

  // The main form: the first form made; closing it ends the message loop.
  QWidget* MainForm() const { return mainForm_; }
  void SetMainForm(QWidget* form) { mainForm_ = form; }

  // Runs the message loop until the main form closes or Terminate is called; returns its exit code.
  int Run();
  void Terminate();
  // Handles the events that are waiting, including deferred deletions, and returns.
  void ProcessMessages();

  // The hint of the control under the mouse; setting it calls the hint event.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  void SetOnHint(std::function<void()> handler) { onHint_ = std::move(handler); }

  void SetOnHelp(HelpHandler handler) { onHelp_ = std::move(handler); }
  // The application's help command and help context: both go to the help event; false when nothing
  // handled them.
  bool HelpCommand(int command, intptr_t data);
  bool HelpContext(int context) { return HelpCommand(HELP_CONTEXT, context); }

private:
  TApplication() = default;

  std::string title_;
  std::string helpFile_;
  std::string hint_;
  QWidget* mainForm_ = nullptr;
  std::function<void()> onHint_;
  HelpHandler onHelp_;
};

inline TApplication& Application() { return TApplication::Instance(); }

// The directory of the running program, with its trailing '/'.
using platform::ExecutableDirectory;

}  // namespace forms
