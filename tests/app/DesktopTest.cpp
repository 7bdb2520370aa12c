// What the desktop is asked to open or start, as the user meets it when the desktop cannot: the help file,
// web and mail addresses and the mixer tell in a box what could not be opened and why; the mixer's hint
// names this system's mixer. The desktop's programs are stand-ins on a search path of the test's own.
#include <QMdiArea>
#include <algorithm>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <thread>

#include "app/ShellCommands.h"
#include "app/iAbout.h"
#include "platform/forms/Application.h"
#include "tests/app/ShellTestSupport.h"

namespace {

using namespace shelltest;

class DesktopTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
  }
  void TearDown() override {
    WaitForOpeners();
    setenv("PATH", savedPath_.c_str(), 1);
    ShellTest::TearDown();
  }
  // PATH := a fresh folder holding these programs (name -> shell script body).
  std::string UsePrograms(const std::map<std::string, std::string>& programs) {
    const std::string bin = dir / ("bin" + std::to_string(++bins_));
    mkdir(bin.c_str(), 0755);
    for (const auto& [name, body] : programs) {
      rztest::WriteFileText(bin + "/" + name, "#!/bin/sh\n" + body + "\n");
      chmod((bin + "/" + name).c_str(), 0755);
    }
    setenv("PATH", bin.c_str(), 1);
    return bin;
  }
  // Runs the events until the openers started so far have ended and been answered (10 s at most).
  void WaitForOpeners() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RunningOpenerCount() > 0 && std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
  }
  std::string savedPath_;
  int bins_ = 0;
};

TEST_F(DesktopTest, AnAddressTheDesktopCannotOpenIsToldWithTheReason) {
  struct Case {
    const char* name;
    const char* opener;  // the xdg-open stand-in's body; null: there is none
    const char* reason;  // the box's second line; null: no box
  } cases[] = {
      {"opened", "echo \"$1\" > \"${0%/*}/opened\"; exit 0", nullptr},
      {"noHandler", "echo 'xdg-open: no method available' >&2; exit 3",
       "На этой системе нет программы, которая открывает такие файлы или адреса."},
      {"handlerFailed", "exit 4", "Программа, которой рабочий стол его открывает, сообщила об ошибке."},
      {"noOpener", nullptr, "Программа xdg-open, которой рабочий стол открывает файлы и адреса, не установлена (пакет xdg-utils)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const std::string bin = UsePrograms(c.opener ? std::map<std::string, std::string>{{"xdg-open", c.opener}}
                                                 : std::map<std::string, std::string>{});
    LinuxDesktop().ShellOpen(kSupportMail);
    WaitForOpeners();
    if (!c.reason) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(rztest::ReadFileText(bin + "/opened"), std::string(kSupportMail) + "\n");
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kShellOpenErrorCaption);
    EXPECT_EQ(boxes[0].text, std::string("Не удалось открыть адрес ") + kSupportMail + ".\n" + c.reason);
  }
}

TEST_F(DesktopTest, TheAboutBoxsLinksAndTheWebCommandTellTheirFailures) {
  UsePrograms({{"xdg-open", "exit 3"}});
  StartMain();
  SetDesktopServices(nullptr);
  main->WebSite1Click();
  AboutBox()->Label11Click();
  AboutBox()->Label10Click();
  WaitForOpeners();
  ASSERT_EQ(boxes.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.text.substr(0, box.text.find('\n')));
  std::sort(texts.begin(), texts.end());  // the openers end in any order
  std::vector<std::string> expected = {std::string("Не удалось открыть адрес ") + kProductWebPage + ".",
                                       std::string("Не удалось открыть адрес ") + kProductWebPage + ".",
                                       std::string("Не удалось открыть адрес ") + kGeneralMail + "."};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
}

TEST_F(DesktopTest, HelpWithoutItsFileOrWithoutAViewerSaysSo) {
  UsePrograms({{"xdg-open", "exit 3"}});
  StartMain();
  SetDesktopServices(nullptr);
  // The program's own help command: there is no help file beside the test program.
  const std::string helpFile = forms::ExecutableDirectory() + kHelpFileName;
  ASSERT_FALSE(rztest::FileExists(helpFile));
  main->doHelpShow->trigger();
  main->doHelpQuickstartExecute();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, kHelpErrorCaption);
    EXPECT_EQ(box.text, "Не удалось открыть помощь.\nФайл помощи " + helpFile + " не найден.");
  }
  // A help file that no program of the desktop shows, xchm missing too: the box says what to install.
  boxes.clear();
  const std::string present = dir / kHelpFileName;
  rztest::WriteFileText(present, "ITSF");
  LinuxDesktop().ShowHelpContext(present, 10200);
  WaitForOpeners();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kHelpErrorCaption);
  EXPECT_EQ(boxes[0].text, "Не удалось открыть файл помощи " + present +
                               ".\nНа этой системе нет программы, которая открывает такие файлы или адреса.\n" +
                               kHelpViewerAdvice);
}

TEST_F(DesktopTest, TheMixerIsTheFirstOneFoundAndItsHintNamesIt) {
  const std::string present = "exit 0";
  struct Case {
    const char* name;
    std::map<std::string, std::string> programs;
    const char* program;
    std::vector<std::string> arguments;
    const char* hint;
  };
  const Case cases[] = {
      {"volumeControl", {{"pavucontrol", present}, {"alsamixer", present}, {"xterm", present}}, "pavucontrol", {},
       "Запустить микшер системы: pavucontrol"},
      {"gnome", {{"gnome-control-center", present}, {"alsamixer", present}, {"xterm", present}},
       "gnome-control-center", {"sound"}, "Запустить микшер системы: настройки звука GNOME"},
      {"alsamixerInATerminal", {{"alsamixer", present}, {"x-terminal-emulator", present}, {"xterm", present}},
       "x-terminal-emulator", {"-e", "alsamixer"}, "Запустить микшер системы: alsamixer в терминале"},
      {"xterm", {{"alsamixer", present}, {"xterm", present}}, "xterm", {"-e", "alsamixer"},
       "Запустить микшер системы: alsamixer в терминале"},
      {"alsamixerWithoutTerminal", {{"alsamixer", present}}, "", {},
       "Запустить микшер системы (не найден: нужен pavucontrol или alsamixer)"},
      {"none", {}, "", {}, "Запустить микшер системы (не найден: нужен pavucontrol или alsamixer)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bin = UsePrograms(c.programs);
    const TMixerCommand mixer = FindMixer(bin);
    EXPECT_EQ(mixer.program, c.program);
    EXPECT_EQ(mixer.arguments, c.arguments);
    EXPECT_EQ(MixerHint(), c.hint);
  }
  // A program that is there but may not be run is no mixer.
  const std::string bin = UsePrograms({{"pavucontrol", present}});
  chmod((bin + "/pavucontrol").c_str(), 0644);
  EXPECT_EQ(FindMixer(bin).program, "");
}

TEST_F(DesktopTest, TheMixerCommandStartsTheMixerFoundOrSaysThereIsNone) {
  const std::string bin = UsePrograms({{"pavucontrol", "echo started > \"${0%/*}/mixer\""}});
  StartMain();
  SetDesktopServices(nullptr);
  EXPECT_EQ(main->doShowMixer->statusTip().toStdString(), "Запустить микшер системы: pavucontrol");
  main->doShowMixer->trigger();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!rztest::FileExists(bin + "/mixer") || rztest::ReadFileText(bin + "/mixer").empty()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(rztest::ReadFileText(bin + "/mixer"), "started\n");
  EXPECT_TRUE(boxes.empty());

  UsePrograms({});
  main->doShowMixer->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kMixerErrorCaption);
  EXPECT_EQ(boxes[0].text, "Не удалось запустить микшер.\nНа этой системе не найдены ни pavucontrol, ни настройки "
                           "звука GNOME, ни alsamixer с программой терминала.");
}

}  // namespace
