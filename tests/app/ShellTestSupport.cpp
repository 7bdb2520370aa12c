/*
 * Shared fixture and helpers for the shell tests: a Qt application on the offscreen platform (or
 * xcb after UseRealDisplay), and for each test a fresh registry, general and algorithm settings,
 * shell services and note editor. SetUp scripts message boxes and file dialogs from the fixture's
 * queues and records each request, so tests push answers and file choices before acting and
 * inspect boxes and dialogs afterwards. StartMain must follow SetUp. Free helpers make tone and
 * MIDI files with sox and mido and read note starts back.
 */
#include "tests/app/ShellTestSupport.h"

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include <QTimer>

#include "app/ShellHost.h"
#include "app/iMDIchld.h"
#include "core/TAllPluginData.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "noteeditor/Ichildne.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"

namespace shelltest {

namespace {
// Read only when EnsureApplication sets the environment, so UseRealDisplay has to be called before
// it.
const char* g_platform = "offscreen";
}  // namespace

void UseRealDisplay() { g_platform = "xcb"; }

void EnsureApplication() {
  // The last argument overwrites any QT_QPA_PLATFORM already in the environment.
  setenv("QT_QPA_PLATFORM", g_platform, 1);
  forms::Application().Initialize();
  forms::Application().SetTitle("RO-ZARU Pro");
}

void Pump() {
  // Several passes let events posted while one pass runs be handled by the next.
  for (int i = 0; i < 3; ++i) forms::Application().ProcessMessages();
}

// Checks pred before each wait, so a predicate already true returns true without pumping;
// otherwise it handles events for up to 5 ms and sleeps 2 ms per loop, and returns false once
// limitMs has passed.
bool PumpUntil(const std::function<bool()>& pred, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void PressF1(QWidget* target) {
  // The override goes first, as for a real key, and starts ignored so only a receiver that accepts
  // it claims the key.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
  override.ignore();
  QApplication::sendEvent(target, &override);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

void ClickThroughWindow(QWidget* target) {
  QWidget* window = target->window();
  // The click goes to the top-level window at the target's centre, mapped into window coordinates,
  // so the window decides which widget gets it.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    target->mapTo(window, target->rect().center()));
}

void ShellTest::SetUp() {
  EnsureApplication();
  // getcwd with a null buffer allocates the string, hence the free; TearDown changes back to this
  // directory.
  if (char* cwd = getcwd(nullptr, 0)) {
    savedCwd = cwd;
    free(cwd);
  }
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  reg = std::make_unique<TZuziReg>(dir / "registry");
  SetZuziReg(reg.get());
  *GetGenData() = wGenData();
  GetAlgData()->SetDefaults();
  if (GetAllPluginData()->Count() > 0) GetAllPluginData()->RestoreDefaults();
  StartupFlags() = TStartupFlags();
  ResetNoToAll();
  InstallShellServices(nullptr);
  InstallNoteEditor();
  SetDesktopServices(&desktop);
  // Each box is recorded; a queued answer is used first, otherwise OK where offered, else Cancel.
  forms::SetMessageScript([this](const forms::TMessageRequest& request) {
    boxes.push_back(request);
    if (!answers.empty()) {
      const forms::TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return (request.buttons & forms::mbOK) ? forms::mrOk : forms::mrCancel;
  });
  forms::SetFileDialogScript([this](forms::TFileDialogRequest& request) -> std::optional<std::string> {
    // A type of 0 or less is consumed but leaves the dialog's own filter index.
    if (!typeChoices.empty()) {
      if (typeChoices.front() > 0) request.filterIndex = typeChoices.front();
      typeChoices.pop_front();
    }
    // Recorded after the index is set, so dialogs shows the type the test chose.
    dialogs.push_back(request);
    // No queued choice means the dialog is cancelled.
    if (choices.empty()) return std::nullopt;
    std::optional<std::string> choice = choices.front();
    choices.pop_front();
    return choice;
  });
}

void ShellTest::TearDown() {
  if (HasFailure()) {
    for (const forms::TMessageRequest& box : boxes) std::cerr << "box \"" << box.caption << "\": " << box.text << "\n";
  }
  // The main window is deleted and pumped while the scripts are still set, so boxes raised on
  // closing are still answered.
  delete main;
  main = nullptr;
  Pump();
  forms::SetMessageScript(nullptr);
  forms::SetFileDialogScript(nullptr);
  SetDesktopServices(nullptr);
  RemoveShellServices();
  SetZuziReg(nullptr);
  forms::SetScreenCursor(forms::crDefault);
  if (!savedCwd.empty() && chdir(savedCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << savedCwd;
}

TMainForm* ShellTest::StartMain(const std::vector<std::string>& commandLine) {
  main = new TMainForm();
  main->SetCommandLine(commandLine);
  main->startTimerOnShow = false;  // the tests tick the main window's timer themselves
  main->show();
  Pump();
  return main;
}

bool ShellTest::CloseMain() {
  if (!main) return true;
  // A refused close keeps main, and the caller gets false.
  if (!main->close()) return false;
  delete main;
  main = nullptr;
  Pump();
  return true;
}

void MakeTone(const std::string& path, double seconds, int rate) {
  std::ostringstream cmd;
  // Makes a mono 16-bit 440 Hz sine from sox's null input.
  cmd << "sox -n -r " << rate << " -c 1 -b 16 " << rztest::ShellQuote(path) << " synth " << seconds << " sine 440";
  const rztest::RunResult r = rztest::Run(cmd.str());
  ASSERT_EQ(r.status, 0) << r.output;
}

void MakeMidi(const std::string& path, const std::vector<int>& keys) {
  std::ostringstream keyList;
  for (int k : keys) keyList << k << ",";
  // Each key lasts 120 ticks, one beat, one after another: keys {60, 64} give 60 at ticks 0 to 120
  // and 64 at 120 to 240.
  const std::string script =
      "import mido,sys\n"
      "m=mido.MidiFile(ticks_per_beat=120); t=mido.MidiTrack(); m.tracks.append(t)\n"
      "for k in [" +
      keyList.str() +
      "]:\n"
      "  t.append(mido.Message('note_on',note=k,velocity=100,time=0))\n"
      "  t.append(mido.Message('note_off',note=k,velocity=0,time=120))\n"
      "m.save(sys.argv[1])\n";
  rztest::WriteFileText(path + ".py", script);
  const rztest::RunResult r = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(path + ".py") +
                                          " " + rztest::ShellQuote(path));
  ASSERT_EQ(r.status, 0) << r.output;
}

// Ticks are summed per track from zero; only note_on with a velocity above zero counts, so {60,
// 64} from MakeMidi reads back as (60, 0) and (64, 120), and a failed script gives an empty list.
std::vector<std::pair<int, int>> ReadMidiNotes(const std::string& path) {
  const std::string script =
      "import mido,sys\n"
      "m=mido.MidiFile(sys.argv[1])\n"
      "for tr in m.tracks:\n"
      "  t=0\n"
      "  for e in tr:\n"
      "    t+=e.time\n"
      "    if e.type=='note_on' and e.velocity>0: print(e.note, t)\n";
  rztest::WriteFileText(path + ".read.py", script);
  const rztest::RunResult r = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(path + ".read.py") +
                                          " " + rztest::ShellQuote(path));
  std::vector<std::pair<int, int>> notes;
  if (r.status != 0) return notes;
  std::istringstream in(r.output);
  int key, tick;
  while (in >> key >> tick) notes.emplace_back(key, tick);
  return notes;
}

}  // namespace shelltest
