#include "app/ShellCommands.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Ierrors.h"

namespace {

QStringList ToQt(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& s : items) list << QString::fromStdString(s);
  return list;
}

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

bool IsExecutableIn(const std::string& searchPath, const std::string& program) {
  size_t start = 0;
  for (;;) {
    const size_t colon = searchPath.find(':', start);
    std::string dir = searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (dir.empty()) dir = ".";
    const std::string file = dir + "/" + program;
    struct stat info {};
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// The openers still running. They are never destroyed with the program, which would end them: a browser
// that xdg-open started in the foreground lives on after the program exits.
std::vector<QProcess*>& RunningOpeners() {
  static auto* running = new std::vector<QProcess*>;
  return *running;
}

constexpr std::chrono::seconds kOpenerAnswerTime{20};

// Runs xdg-open on the target; a failure is told in a box once it has ended. Its output goes nowhere, so
// that nothing it starts is left writing into a pipe nobody reads.
void RunOpener(const std::string& target, const std::string& what, const std::string& caption) {
  auto* process = new QProcess;
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  RunningOpeners().push_back(process);
  // A failure is the opener's answer, given at once; a browser that xdg-open ran in the foreground and that
  // ends badly minutes later is not one.
  const auto started = std::chrono::steady_clock::now();
  auto report = [what, caption, started](int code) {
    if (std::chrono::steady_clock::now() - started > kOpenerAnswerTime) return;
    ShowErrorBox(caption, "Не удалось открыть " + what + ".\n" + OpenerFailureReason(code));
  };
  auto forget = [process] {
    std::vector<QProcess*>& running = RunningOpeners();
    std::erase(running, process);
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process, [process, report, forget](int code, QProcess::ExitStatus status) {
    forget();
    if (status == QProcess::CrashExit) report(4);
    else if (code != 0) report(code);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [report, forget](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    forget();
    report(-1);
  });
  process->start(QStringLiteral("xdg-open"), {QString::fromStdString(target)});
}

class TDesktop final : public IDesktopServices {
public:
  // The help file is opened by the desktop's viewer for its kind; a topic is shown as the file itself.
  void ShowHelpContext(const std::string& helpFile, int) override { OpenHelp(helpFile); }
  void ShowHelpContents(const std::string& helpFile) override { OpenHelp(helpFile); }
  void CloseAllHelp() override {}
  void ShellOpen(const std::string& target) override {
    RunOpener(target, "адрес " + target, kShellOpenErrorCaption);
  }
  void StartMixer() override {
    const TMixerCommand mixer = FindMixer(SearchPath());
    if (mixer.program.empty()) {
      ShowErrorBox(kMixerErrorCaption,
                   "Не удалось запустить микшер.\nНа этой системе не найдены ни pavucontrol, ни настройки звука "
                   "GNOME, ни alsamixer с программой терминала.");
      return;
    }
    // The mixer is the user's own program: it stays when this one exits.
    if (!QProcess::startDetached(QString::fromStdString(mixer.program), ToQt(mixer.arguments)))
      ShowErrorBox(kMixerErrorCaption, "Не удалось запустить микшер " + mixer.name + ".\nПрограмма " +
                                           mixer.program + " не запускается.");
  }

private:
  static void OpenHelp(const std::string& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
      ShowErrorBox(kHelpErrorCaption, "Не удалось открыть помощь.\nФайл помощи " + file + " не найден.");
      return;
    }
    RunOpener(file, "файл помощи " + file, kHelpErrorCaption);
  }
};

IDesktopServices* gServices = nullptr;

}  // namespace

void SetDesktopServices(IDesktopServices* services) { gServices = services; }

IDesktopServices& LinuxDesktop() {
  static TDesktop desktop;
  return desktop;
}

IDesktopServices& DesktopServices() { return gServices ? *gServices : LinuxDesktop(); }

void RunShellOpen(const std::string& target) { DesktopServices().ShellOpen(target); }

int RunningOpenerCount() { return static_cast<int>(RunningOpeners().size()); }

TMixerCommand FindMixer(const std::string& searchPath) {
  if (IsExecutableIn(searchPath, "pavucontrol")) return {"pavucontrol", {}, "pavucontrol"};
  if (IsExecutableIn(searchPath, "pavucontrol-qt")) return {"pavucontrol-qt", {}, "pavucontrol-qt"};
  if (IsExecutableIn(searchPath, "gnome-control-center"))
    return {"gnome-control-center", {"sound"}, "настройки звука GNOME"};
  if (IsExecutableIn(searchPath, "alsamixer")) {
    for (const char* terminal : {"x-terminal-emulator", "xterm"})
      if (IsExecutableIn(searchPath, terminal)) return {terminal, {"-e", "alsamixer"}, "alsamixer в терминале"};
  }
  return {};
}

std::string MixerHint() {
  const TMixerCommand mixer = FindMixer(SearchPath());
  if (mixer.program.empty()) return "Запустить микшер системы (не найден: нужен pavucontrol или alsamixer)";
  return "Запустить микшер системы: " + mixer.name;
}

std::string OpenerFailureReason(int exitCode) {
  switch (exitCode) {
    case -1: return "Программа xdg-open, которой рабочий стол открывает файлы и адреса, не установлена (пакет xdg-utils).";
    case 1: return "Программа xdg-open не приняла свою командную строку.";
    case 2: return "Файл не найден.";
    case 3: return "На этой системе нет программы, которая открывает такие файлы или адреса.";
    case 4: return "Программа, которой рабочий стол его открывает, сообщила об ошибке.";
    default: return "Программа xdg-open завершилась с кодом " + std::to_string(exitCode) + ".";
  }
}
