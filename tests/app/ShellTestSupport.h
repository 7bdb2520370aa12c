// The shell under test: Qt's offscreen platform, a registry store and a cache directory of the test's own,
// message boxes and file dialogs answered by a script, and the desktop replaced by a recorder.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <functional>
#include "app/ShellCommands.h"
#include "app/iMain1.h"

#include "core/Iregistry.h"
#include "platform/forms/FileDialog.h"
#include "platform/forms/MessageBox.h"
#include "tests/support/TestSupport.h"

class QWidget;

namespace shelltest {

// Makes the Qt application once per test program, on the offscreen platform (on the X server of $DISPLAY
// after UseRealDisplay, called before the first test).
void EnsureApplication();
void UseRealDisplay();
// Runs the events that are waiting, deferred deletions included.
void Pump();
// Handles events until pred holds, looking again every few milliseconds; false after the limit (a safety
// net against a hang, never a wait of its own).
bool PumpUntil(const std::function<bool()>& pred, int limitMs = 10000);
// F1 on a widget as the keyboard gives it: the shortcut override first (the help routing claims the key
// for a widget with a help context), then, when no shortcut took it, the press.
void PressF1(QWidget* target);
// A left click at the middle of a widget as the window system gives it: to the widget's window, where a
// modal dialog that blocks the window takes it away, and from there to the widget under the pointer.
void ClickThroughWindow(QWidget* target);

struct DesktopCall {
  std::string what;  // "context", "contents", "open", "mixer", "closeall"
  std::string target;
  int context = 0;
};

class RecordingDesktop final : public IDesktopServices {
public:
  void ShowHelpContext(const std::string& file, int context) override { calls.push_back({"context", file, context}); }
  void ShowHelpContents(const std::string& file) override { calls.push_back({"contents", file, 0}); }
  void CloseAllHelp() override { calls.push_back({"closeall", "", 0}); }
  void ShellOpen(const std::string& target) override { calls.push_back({"open", target, 0}); }
  void StartMixer() override { calls.push_back({"mixer", "", 0}); }
  std::vector<DesktopCall> calls;
};

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A main window as the program makes it, shown, with the command line given; its first showing's work
  // has run when this returns.
  TMainForm* StartMain(const std::vector<std::string>& commandLine = {});
  // Closes the main window as the user does; true when it closed (and was destroyed).
  bool CloseMain();

  // The boxes shown so far, and the answers the next ones get (mrOk / the first button when none is left).
  std::vector<forms::TMessageRequest> boxes;
  std::deque<forms::TModalResult> answers;
  // The file dialogs shown so far, and the names the next ones choose (cancelled when none is left).
  std::vector<forms::TFileDialogRequest> dialogs;
  std::deque<std::optional<std::string>> choices;
  // The types (filter entries, counted from 1) the next dialogs are left at; 0 or none left: as shown.
  std::deque<int> typeChoices;

  RecordingDesktop desktop;
  rztest::TempDir dir;
  std::unique_ptr<TZuziReg> reg;
  TMainForm* main = nullptr;
  std::string savedCwd;
};

// A sine tone as a WAV file (sox).
void MakeTone(const std::string& path, double seconds = 0.5, int rate = 22050);
// A MIDI file of the given notes, one after another (mido).
void MakeMidi(const std::string& path, const std::vector<int>& keys);
// Notes in a MIDI file as (key, start tick) read by mido.
std::vector<std::pair<int, int>> ReadMidiNotes(const std::string& path);

}  // namespace shelltest
