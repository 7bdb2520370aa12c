// Every way the user asks for help reaches the help viewer with the right topic: F1 on each form, dialog
// and document window, each Help button, each help command. The viewer is a stand-in found on the PATH
// under the name xchm; it writes its command line to a log, and the test compares the exact command.
// Also: one viewer at a time (a new request ends the last viewer), the viewer ends with the main window,
// and without xchm the desktop's handler is asked and a failure names the package to install.
#include <sys/stat.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <thread>

#include "app/OpenDocument.h"
#include "app/ShellCommands.h"
#include "app/iAbout.h"
#include "app/iGenOptions.h"
#include "app/iLongOperationForm.h"
#include "app/iMidiProp.h"
#include "app/iRealTimeForm.h"
#include "app/iRecordWave.h"
#include "app/iSettings.h"
#include "app/iequaliz.h"
#include "controls/ZxToolEdit.h"
#include "core/TNote.h"
#include "documents/TGSData.h"
#include "documents/hNEData.h"
#include "noteeditor/Ichildne.h"
#include "noteeditor/NEDialogs.h"
#include "noteeditor/PaintBox.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

// Runs act on the modal dialog of type Form once it shows, then closes it (shelltest::WhenShown leaves the
// closing to act).
template <class Form>
void ActThenClose(std::function<void(Form&)> act) {
  // The call is only queued, so it runs once the dialog's own event loop is spinning. The caller
  // must therefore arm ActThenClose before the action that opens the dialog, because that action
  // blocks until the dialog ends. act is captured by copy because this function returns long
  // before the lambda runs.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* form = dynamic_cast<Form*>(modal)) {
      act(*form);
      // Form must derive from QDialog. Rejecting ends the dialog's loop, so the call that opened
      // it returns and the test goes on.
      static_cast<QDialog*>(form)->reject();
    } else {
      // A different modal widget is closed rather than left open, so the test fails instead of
      // hanging in that widget's loop.
      ADD_FAILURE() << "the dialog did not show";
      if (modal) modal->close();
    }
  });
}

class HelpViewerTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // getenv may return null, so an unset PATH is kept as empty; TearDown restores this saved
    // value.
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    bin_ = dir / "bin";
    mkdir(bin_.c_str(), 0755);
    log_ = dir / "viewer.log";
    // The stand-in writes its arguments, each ended by '|', one run to a line; then it stays, as a viewer
    // does, until it is ended.
    WriteProgram("xchm", "{ for a in \"$@\"; do printf '%s|' \"$a\"; done; echo; } >> '" + log_ +
                             "'\n"
                             "echo $$ > '" +
                             dir / "viewer.pid" + "'\nexec sleep 60");
    setenv("PATH", (bin_ + ":" + savedPath_).c_str(), 1);
    helpFile_ = dir / "ro-zaru.chm";
    // The help file only has to exist so the shell has a path to hand to the viewer; its content
    // is not read here.
    rztest::WriteFileText(helpFile_, "ITSF");
    SetHelpFilePath(helpFile_);
  }
  void TearDown() override {
    LinuxDesktop().CloseAllHelp();
    SetHelpFilePath("");
    setenv("PATH", savedPath_.c_str(), 1);
    ShellTest::TearDown();
  }
  // Writes the body under a shebang and makes it executable, so a PATH lookup can run it by name.
  void WriteProgram(const std::string& name, const std::string& body) {
    rztest::WriteFileText(bin_ + "/" + name, "#!/bin/sh\n" + body + "\n");
    chmod((bin_ + "/" + name).c_str(), 0755);
  }
  // The main window with the real desktop behind it.
  void Start(const std::vector<std::string>& commandLine = {}) {
    StartMain(commandLine);
    SetDesktopServices(nullptr);
  }
  // The viewer's runs whose line is complete: the stand-in writes its arguments one by one, so a line
  // read while it writes is not a run yet.
  std::vector<std::string> Runs() const {
    std::vector<std::string> runs;
    // Before the first run there is no log, which counts as no runs.
    std::istringstream in(rztest::FileExists(log_) ? rztest::ReadFileText(log_) : "");
    for (std::string line; std::getline(in, line);)
      if (!in.eof()) runs.push_back(line);
    return runs;
  }
  // Waits (10 s at most) until the viewer has been run n times in all.
  bool WaitForRuns(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Pumping lets the shell handle its process events while waiting; the sleep keeps the loop
    // from spinning hard.
    while (Runs().size() < n && std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Runs().size() >= n;
  }
  std::string Topic(int context) const { return "-c|" + std::to_string(context) + "|" + helpFile_ + "|"; }
  // Asking for the contents passes the help file alone, with no -c.
  std::string Contents() const { return helpFile_ + "|"; }

  // Waits for the run of the request just made: a request that follows at once would end the viewer
  // before the stand-in wrote its line.
  void Asked() {
    // asked_ is cumulative over the whole test, so WaitForRuns waits for the total count of runs,
    // not for this request's run alone.
    ++asked_;
    EXPECT_TRUE(WaitForRuns(asked_)) << "the viewer ran " << Runs().size() << " times for " << asked_ << " requests";
  }

  struct Ask {
    std::string what;
    std::function<void()> ask;      // makes the requests, each followed by Asked()
    std::vector<std::string> runs;  // the viewer's command lines, in order
  };
  // Runs each Ask in order. After each one, asked_ must equal the running sum of expected runs,
  // which catches a request made without Asked(). Only the log's last lines are compared with that
  // Ask's runs.
  void Check(const std::vector<Ask>& asks) {
    size_t total = 0;
    for (const Ask& a : asks) {
      a.ask();
      total += a.runs.size();
      ASSERT_EQ(asked_, total) << a.what << ": requests made";
      const std::vector<std::string> runs = Runs();
      ASSERT_GE(runs.size(), a.runs.size()) << a.what;
      const std::vector<std::string> last(runs.end() - static_cast<long>(a.runs.size()), runs.end());
      EXPECT_EQ(last, a.runs) << a.what;
    }
    // A last pump gives a duplicate run that arrives late the chance to show in the count.
    Pump();
    EXPECT_EQ(Runs().size(), total) << "a request ran the viewer more than once";
    EXPECT_TRUE(boxes.empty()) << boxes.front().caption << ": " << boxes.front().text;
  }
  size_t asked_ = 0;

  std::string savedPath_, bin_, log_, helpFile_;
};

TEST_F(HelpViewerTest, TheMainWindowsCommandsAndItsDialogsShowTheirTopics) {
  Start();
  QAction* features = nullptr;
  // The command is looked up by its Russian text.
  for (QAction* a : main->HelpMenu->actions())
    if (a->text() == QString::fromUtf8("Возможности")) features = a;
  ASSERT_NE(features, nullptr);
  const std::vector<Ask> asks = {
      {"F1 in the main window (its shortcut)",
       [&] {
         // F1 is sent to the main window itself, so the test reaches the help through the window's
         // shortcut.
         QTest::keyClick(main, Qt::Key_F1);
         Asked();
       },
       {Contents()}},
      {"Содержание помощи",
       [&] {
         main->doHelpShow->trigger();
         Asked();
       },
       {Contents()}},
      {"Быстрый старт",
       [&] {
         main->doHelpQuickstart->trigger();
         Asked();
       },
       {Topic(10200)}},
      {"Возможности",
       [&] {
         features->trigger();
         Asked();
       },
       {Topic(10250)}},
      {"about box: F1",
       [&] {
         // Armed before About1 is triggered, because the about box is modal and trigger() returns
         // only once it closes.
         ActThenClose<TAboutBox>([this](TAboutBox& box) {
           PressF1(box.Label7);
           Asked();
         });
         main->About1->trigger();
       },
       {Topic(10000)}},
      {"splash: F1",
       [&] {
         // The splash is not modal, so F1 is pressed on it directly and the splash is then closed.
         auto* splash = new TLogoForm(main);
         PressF1(splash);
         Asked();
         splash->close();
       },
       {Topic(10200)}},
      {"general options: F1, Help, the folder browser's F1 and Help",
       [&] {
         ActThenClose<TOptions>([this](TOptions& form) {
           PressF1(form.EditTempDir);
           Asked();
           form.HelpBtn->click();
           Asked();
           // The folder browser is a second modal dialog opened by DoClick below. This timer is
           // queued first, so it runs inside the browser's loop. All four runs expect the options
           // topic, so the browser carries its opener's topic.
           QTimer::singleShot(0, [this] {
             auto* browser = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
             if (!browser) {
               ADD_FAILURE() << "no folder browser";
               return;
             }
             PressF1(browser);
             Asked();
             // The browser's Help button is found by its object name "help".
             auto* help = browser->findChild<QPushButton*>("help");
             if (help) {
               help->click();
               Asked();
             } else {
               ADD_FAILURE() << "the folder browser has no Help button";
             }
             // Rejecting the browser lets DoClick return, and ActThenClose then rejects the
             // options dialog.
             browser->reject();
           });
           form.EditTempDir->DoClick();
         });
         main->doGeneralOptions->trigger();
       },
       {Topic(10635), Topic(10635), Topic(10635), Topic(10635)}},
      {"recognition settings: F1 and Help",
       [&] {
         ActThenClose<TSettings>([this](TSettings& form) {
           PressF1(form.OKBtn);
           Asked();
           form.HelpBtn->click();
           Asked();
         });
         main->doRecognitionSettings->trigger();
       },
       {Topic(10640), Topic(10640)}},
      {"equalizer: F1 and Help",
       [&] {
         // The equalizer is not modal: its form is fetched after the trigger and closed directly.
         main->doShowEqualizer->trigger();
         TEquaForm* form = GetEqualizerPlugin()->Form();
         ASSERT_NE(form, nullptr);
         PressF1(form->AllToMax);
         Asked();
         form->Help->click();
         Asked();
         form->close();
       },
       {Topic(10670), Topic(10670)}},
      {"sound recording: F1 and Help",
       [&] {
         ActThenClose<TWaveRecForm>([this](TWaveRecForm& form) {
           PressF1(&form);
           Asked();
           form.HelpBtn->click();
           Asked();
         });
         main->RecordWave();
       },
       {Topic(10674), Topic(10674)}},
      {"real time: F1 and Help",
       [&] {
         ActThenClose<TFormRealTime>([this](TFormRealTime& form) {
           PressF1(&form);
           Asked();
           form.HelpBtn->click();
           Asked();
         });
         main->StartRealTime();
       },
       {Topic(40000), Topic(40000)}},
      {"progress window: F1",
       [&] {
         // The progress window lives on the stack and is shown only so F1 can reach it.
         TiLongOperationForm progress(main);
         progress.show();
         PressF1(&progress);
         Asked();
       },
       {Topic(10680)}},
  };
  Check(asks);
}

TEST_F(HelpViewerTest, DocumentWindowsTheirDialogsAndQuestionsShowTheirTopics) {
  MakeTone(dir / "a.wav");
  MakeTone(dir / "b.wav");
  MakeMidi(dir / "m.mid", {60, 64, 67});
  // Only the audio and MIDI files are opened here; b.wav is opened later to raise the question.
  Start({dir / "a.wav", dir / "m.mid"});
  TMDIChild* audio = nullptr;
  TMDIChild* midi = nullptr;
  for (TMDIChild* w : main->DocumentWindows()) {
    // The two windows are told apart by their help contexts, the same numbers their F1 runs are
    // expected to carry.
    if (w->HelpContext() == 10650) audio = w;
    if (w->HelpContext() == 10660) midi = w;
  }
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(midi, nullptr);
  TPtr<TGSData> gsDocument;
  MakeGSData(TPtr<hfguess>::New(), TPtr<TWavData>(), "empty", 0, 0, gsDocument);
  OpenDocumentWindow(TPtr<TWinData>(gsDocument));
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  TPtr<hNEData> neDocument = MakeNoteEditorData(TPtr<TGSData>(), notes, "Notes");
  OpenDocumentWindow(TPtr<TWinData>(neDocument));
  Pump();
  // The note editor is the window the shell opened for the document.
  auto* editor = dynamic_cast<TNoteEditor*>(neDocument->window);
  ASSERT_NE(editor, nullptr);
  // A default note gives the attributes dialog something to edit.
  TNote note;
  const std::vector<Ask> asks = {
      {"audio window: F1",
       [&] {
         PressF1(audio->findChild<QWidget*>());
         Asked();
       },
       {Topic(10650)}},
      {"MIDI window: F1",
       [&] {
         PressF1(midi);
         Asked();
       },
       {Topic(10660)}},
      {"GS window: F1",
       [&] {
         PressF1(dynamic_cast<QWidget*>(gsDocument->window));
         Asked();
       },
       {Topic(10673)}},
      {"note editor: F1",
       [&] {
         PressF1(editor->MainPaintBox);
         Asked();
       },
       {Topic(20000)}},
      {"MIDI properties: F1 and Help",
       [&] {
         ActThenClose<TMidiPropertyForm>([this](TMidiPropertyForm& form) {
           PressF1(form.CopyrightEdit);
           Asked();
           form.HelpBtn->click();
           Asked();
         });
         EditMidiProperties(notes, "Notes");
       },
       {Topic(20400), Topic(20400)}},
      {"new note attributes: F1 and Help",
       [&] {
         ActThenClose<TNEDefNoteAttributesForm>([this](TNEDefNoteAttributesForm& form) {
           PressF1(&form);
           Asked();
           form.HelpBtn->click();
           Asked();
         });
         EditDefaultNoteAttributes();
       },
       {Topic(20100), Topic(20100)}},
      {"note attributes: F1 and Help",
       [&] {
         ActThenClose<TNENoteAttributesForm>([this](TNENoteAttributesForm& form) {
           PressF1(&form);
           Asked();
           form.HelpBtn->click();
           Asked();
         });
         EditNoteAttributes(&note);
       },
       {Topic(20200), Topic(20200)}},
      {"note editor colours: F1 and Help",
       [&] {
         ActThenClose<TNEColors>([this](TNEColors& form) {
           PressF1(&form);
           Asked();
           form.HelpBtn->click();
           Asked();
         });
         EditNEColors(true);
       },
       {Topic(20300), Topic(20300)}},
      {"the one-source question: F1, Help, then No",
       [&] {
         // With the script removed, the real message box shows, and opening a second audio file
         // raises the question. Its expected topic is the audio window's.
         forms::SetMessageScript(nullptr);  // the real box, its Help button pressed as the user does
         QTimer::singleShot(0, [this] {
           QWidget* box = QApplication::activeModalWidget();
           QPushButton* help = nullptr;
           QPushButton* no = nullptr;
           for (QPushButton* b : box ? box->findChildren<QPushButton*>() : QList<QPushButton*>()) {
             if (b->text() == QString::fromUtf8("&Справка")) help = b;
             if (b->text() == QString::fromUtf8("&Нет")) no = b;
           }
           if (!help || !no) {
             ADD_FAILURE() << "no question with Help and No";
             if (box) box->close();
             return;
           }
           PressF1(help);
           Asked();
           // The box ends its loop, shows the topic and shows itself again, where No is pressed.
           help->click();
           // The nested timer runs once the box shows itself again, after the topic's run; Asked
           // there waits for that second run.
           QTimer::singleShot(0, [this, no] {
             Asked();
             no->click();
           });
         });
         OpenFile(dir / "b.wav");
       },
       {Topic(10650), Topic(10650)}},
  };
  Check(asks);
}

TEST_F(HelpViewerTest, OneViewerServesTheSessionAndEndsWithTheMainWindow) {
  Start();
  main->doHelpQuickstart->trigger();
  ASSERT_TRUE(WaitForRuns(1));
  // The shell reports the pid of the viewer it runs, which is 0 when there is none.
  const long long first = HelpViewerProcessId();
  ASSERT_NE(first, 0);
  main->doHelpShow->trigger();
  ASSERT_TRUE(WaitForRuns(2));
  const long long second = HelpViewerProcessId();
  ASSERT_NE(second, 0);
  EXPECT_NE(second, first);
  // kill with signal 0 only tests whether the process exists, so a nonzero result means the first
  // viewer is gone.
  EXPECT_NE(kill(static_cast<pid_t>(first), 0), 0) << "the first viewer still runs beside the second";
  EXPECT_EQ(kill(static_cast<pid_t>(second), 0), 0);
  EXPECT_EQ(Runs(), (std::vector<std::string>{Topic(10200), Contents()}));
  // Closing the main window must leave no viewer recorded and no viewer process alive.
  ASSERT_TRUE(CloseMain());
  EXPECT_EQ(HelpViewerProcessId(), 0);
  EXPECT_NE(kill(static_cast<pid_t>(second), 0), 0) << "the viewer outlived the main window";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpViewerTest, WithoutTheViewerTheDesktopsHandlerOpensTheFileOrTheBoxNamesThePackage) {
  // Without xchm, the shell falls back to the desktop's opener.
  unlink((bin_ + "/xchm").c_str());
  struct Case {
    const char* name;
    const char* opener;  // the xdg-open stand-in's body; null: there is none
    const char* reason;  // the box's second line; null: no box
  } cases[] = {
      {"opened", "echo \"$@\" >> \"${0%/*}/opened\"; exit 0", nullptr},
      {"noHandler", "exit 3", "На этой системе нет программы, которая открывает такие файлы или адреса."},
      {"noOpener", nullptr,
       "Программа xdg-open, которой рабочий стол открывает файлы и адреса, не установлена (пакет xdg-utils)."},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    // Each case starts with no opener, or only its own, so a previous case's script cannot answer.
    unlink((bin_ + "/xdg-open").c_str());
    if (c.opener) WriteProgram("xdg-open", c.opener);
    setenv("PATH", bin_.c_str(), 1);  // neither xchm nor any xdg-open of the machine
    main->doHelpQuickstart->trigger();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits while any opener the shell started is still running, so its outcome is known before
    // the box is checked.
    while (RunningOpenerCount() > 0 && std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    if (!c.reason) {
      EXPECT_TRUE(boxes.empty());
      // The opener script appends its arguments, so the file holds the help file's path followed
      // by echo's newline.
      EXPECT_EQ(rztest::ReadFileText(bin_ + "/opened"), helpFile_ + "\n");
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kHelpErrorCaption);
    EXPECT_EQ(boxes[0].text,
              "Не удалось открыть файл помощи " + helpFile_ + ".\n" + c.reason + "\n" + kHelpViewerAdvice);
  }
  // xchm was removed, so its log never got a line.
  EXPECT_TRUE(Runs().empty());
}

TEST_F(HelpViewerTest, AViewerThatFailsAtOnceIsToldInABox) {
  WriteProgram("xchm", "echo 'Error: Unable to initialize GTK+' >&2; exit 255");
  Start();
  main->doHelpQuickstart->trigger();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (boxes.empty() && std::chrono::steady_clock::now() < deadline) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kHelpErrorCaption);
  EXPECT_EQ(boxes[0].text, "Не удалось открыть помощь.\n" + HelpViewerFailureReason(255));
  // A viewer that failed leaves no viewer recorded.
  EXPECT_EQ(HelpViewerProcessId(), 0);
}

// A viewer window closed by the user or the desktop ends the viewer by a signal: nothing is told. A viewer
// that crashes is.
TEST_F(HelpViewerTest, AViewerEndedByASignalIsToldOnlyWhenItCrashed) {
  const struct {
    const char* signal;
    bool told;
  } cases[] = {{"TERM", false}, {"HUP", false}, {"INT", false}, {"KILL", false}, {"SEGV", true}, {"ABRT", true}};
  const std::string log = bin_ + "/xchm.log";
  rztest::WriteFileText(log, "");
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    boxes.clear();
    WriteProgram("xchm", std::string("echo started >>\"$0.log\"; kill -") + c.signal + " $$");
    // The log's size before the trigger; growth shows this case's viewer ran.
    const size_t runsBefore = rztest::ReadFileText(log).size();
    main->doHelpQuickstart->trigger();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Until the viewer has run and ended, and a little longer for a box that would follow.
    while ((rztest::ReadFileText(log).size() == runsBefore || HelpViewerProcessId() != 0) &&
           std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Up to 20 more short waits, about 100 ms, give a box that follows the viewer's end time to
    // show.
    for (int i = 0; i < 20 && boxes.empty(); ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(rztest::ReadFileText(log).size(), runsBefore) << "the viewer never ran";
    if (!c.told) {
      EXPECT_TRUE(boxes.empty()) << boxes[0].text;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kHelpErrorCaption);
    // SEGV and ABRT are both expected to give the same reason text.
    EXPECT_EQ(boxes[0].text, "Не удалось открыть помощь.\n" + HelpViewerFailureReason(-2));
  }
}

TEST(HelpViewerArguments, ATopicIsAskedByItsNumberAndTheContentsByTheFileAlone) {
  // A topic is asked for as -c, its number, then the file; context 0 gives the file alone.
  EXPECT_EQ(HelpViewerArguments("/opt/rz/ro-zaru.chm", 20000),
            (std::vector<std::string>{"-c", "20000", "/opt/rz/ro-zaru.chm"}));
  EXPECT_EQ(HelpViewerArguments("/opt/rz/ro-zaru.chm", 0), (std::vector<std::string>{"/opt/rz/ro-zaru.chm"}));
}

}  // namespace
