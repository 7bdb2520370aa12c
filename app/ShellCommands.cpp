#include "app/ShellCommands.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/Ierrors.h"
#include "platform/forms/Application.h"
#include "platform/base/Translation.h"
#include "translations/Language.h"

using platform::Tr;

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
void RunOpener(const std::string& target, const std::string& what, const std::string& caption,
               const std::string& advice = {}) {
  auto* process = new QProcess;
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  RunningOpeners().push_back(process);
  // A failure is the opener's answer, given at once; a browser that xdg-open ran in the foreground and that
  // ends badly minutes later is not one.
  const auto started = std::chrono::steady_clock::now();
  auto report = [what, caption, advice, started](int code) {
    if (std::chrono::steady_clock::now() - started > kOpenerAnswerTime) return;
    ShowErrorBox(caption, platform::Fill(Tr("app", "Не удалось открыть %1."), {what}) + "\n" +
                              OpenerFailureReason(code) + (advice.empty() ? "" : "\n" + advice));
  };
  auto forget = [process] {
    std::vector<QProcess*>& running = RunningOpeners();
    std::erase(running, process);
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process, [report, forget](int code, QProcess::ExitStatus status) {
    forget();
    if (status == QProcess::CrashExit)
      report(4);
    else if (code != 0)
      report(code);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [report, forget](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    forget();
    report(-1);
  });
  process->start(QStringLiteral("xdg-open"), {QString::fromStdString(target)});
}

std::string gHelpFile;

// The one help viewer of the session. xchm takes the topic on its command line only and keeps no single
// instance, so a new request ends the viewer that shows the last one and starts another at the new topic:
// there is never more than one help window of this program.
class THelpViewer {
public:
  void Show(const std::string& file, int context) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
      ShowErrorBox(kHelpErrorCaption.Shown(), platform::Fill(Tr("app", "Не удалось открыть помощь.\nФайл помощи %1 не найден."), {file}));
      return;
    }
    if (!IsExecutableIn(SearchPath(), kHelpViewer)) {
      // The desktop's handler for the file shows it from its start.
      RunOpener(file, platform::Fill(Tr("app", "файл помощи %1"), {file}), kHelpErrorCaption.Shown(), kHelpViewerAdvice.Shown());
      return;
    }
    Close();
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // xchm asks wxWidgets for the type of each page by its extension; the desktop's MIME database also
    // maps ".htm" to XHTML, which xchm then shows as source text. Its built-in table knows HTML pages.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("wx_filesys_no_mimetypesmanager"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    running_ = process;
    const auto started = std::chrono::steady_clock::now();
    auto report = [started](const std::string& why) {
      if (std::chrono::steady_clock::now() - started > kOpenerAnswerTime) return;
      ShowErrorBox(kHelpErrorCaption.Shown(), Tr("app", "Не удалось открыть помощь.\n") + why);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [this, process, report](int code, QProcess::ExitStatus status) {
                       Forget(process);
                       // A signal that closes a window (the user's or the desktop's) ends the viewer without
                       // a word; only a crash is told.
                       if (status == QProcess::CrashExit) {
                         if (ViewerSignalIsACrash(code)) report(HelpViewerFailureReason(-2));
                       } else if (code != 0) {
                         report(HelpViewerFailureReason(code));
                       }
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [this, process, report](QProcess::ProcessError error) {
      if (error != QProcess::FailedToStart) return;
      Forget(process);
      report(HelpViewerFailureReason(-1));
    });
    process->start(QString::fromLatin1(kHelpViewer), ToQt(HelpViewerArguments(file, context)));
  }

  // Ends the viewer this program runs, without a word about it.
  void Close() {
    QProcess* process = running_;
    if (!process) return;
    running_ = nullptr;
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    if (process->state() != QProcess::NotRunning) {
      process->terminate();
      if (!process->waitForFinished(2000)) {
        process->kill();
        process->waitForFinished(2000);
      }
    }
    process->deleteLater();
  }

  long long ProcessId() const {
    return running_ && running_->state() != QProcess::NotRunning ? running_->processId() : 0;
  }

private:
  void Forget(QProcess* process) {
    if (running_ == process) running_ = nullptr;
    process->deleteLater();
  }

  QProcess* running_ = nullptr;
};

THelpViewer& HelpViewer() {
  static auto* viewer = new THelpViewer;  // outlives the application object: never destroyed
  return *viewer;
}

class TDesktop final : public IDesktopServices {
public:
  void ShowHelpContext(const std::string& helpFile, int context) override { HelpViewer().Show(helpFile, context); }
  void ShowHelpContents(const std::string& helpFile) override { HelpViewer().Show(helpFile, 0); }
  void CloseAllHelp() override { HelpViewer().Close(); }
  void ShellOpen(const std::string& target) override {
    RunOpener(target, platform::Fill(Tr("app", "адрес %1"), {target}), kShellOpenErrorCaption.Shown());
  }
  void StartMixer() override {
    const TMixerCommand mixer = FindMixer(SearchPath());
    if (mixer.program.empty()) {
      ShowErrorBox(kMixerErrorCaption.Shown(),
                   Tr("app", "Не удалось запустить микшер.\nНа этой системе не найдены ни pavucontrol, ни настройки звука "
                   "GNOME, ни alsamixer с программой терминала."));
      return;
    }
    // The mixer is the user's own program: it stays when this one exits.
    if (!QProcess::startDetached(QString::fromStdString(mixer.program), ToQt(mixer.arguments)))
      ShowErrorBox(kMixerErrorCaption.Shown(), platform::Fill(Tr("app", "Не удалось запустить микшер %1.\nПрограмма %2 не запускается."),
                                                      {mixer.name, mixer.program}));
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

namespace {

// The help file of that name beside the program or where an installed program's data lies; empty when neither
// exists.
std::string FoundHelpFile(const char* name) {
  const std::string beside = forms::ExecutableDirectory() + name;
  struct stat info {};
  if (stat(beside.c_str(), &info) == 0) return beside;
  const std::string installed =
      std::filesystem::path(forms::ExecutableDirectory() + kInstalledDataFolder + name).lexically_normal();
  if (stat(installed.c_str(), &info) == 0) return installed;
  return {};
}

}  // namespace

std::string HelpFilePath() {
  if (!gHelpFile.empty()) return gHelpFile;
  if (translations::LanguageInUse() == translations::TLanguage::English) {
    const std::string english = FoundHelpFile(kEnglishHelpFileName);
    if (!english.empty()) return english;
  }
  const std::string russian = FoundHelpFile(kHelpFileName);
  return russian.empty() ? forms::ExecutableDirectory() + kHelpFileName : russian;
}

void SetHelpFilePath(const std::string& path) { gHelpFile = path; }

long long HelpViewerProcessId() { return HelpViewer().ProcessId(); }

std::vector<std::string> HelpViewerArguments(const std::string& helpFile, int context) {
  if (context == 0) return {helpFile};
  return {"-c", std::to_string(context), helpFile};
}

bool ViewerSignalIsACrash(int signal) {
  return signal != SIGHUP && signal != SIGINT && signal != SIGTERM && signal != SIGKILL && signal != SIGPIPE &&
         signal != SIGQUIT;
}

std::string HelpViewerFailureReason(int exitCode) {
  if (exitCode == -1) return platform::Fill(Tr("app", "Программа просмотра помощи %1 не запускается."), {kHelpViewer});
  if (exitCode == -2) return platform::Fill(Tr("app", "Программа просмотра помощи %1 завершилась аварийно."), {kHelpViewer});
  return platform::Fill(Tr("app", "Программа просмотра помощи %1 завершилась с кодом %2."),
                        {kHelpViewer, std::to_string(exitCode)});
}

int RunningOpenerCount() { return static_cast<int>(RunningOpeners().size()); }

TMixerCommand FindMixer(const std::string& searchPath) {
  if (IsExecutableIn(searchPath, "pavucontrol")) return {"pavucontrol", {}, "pavucontrol"};
  if (IsExecutableIn(searchPath, "pavucontrol-qt")) return {"pavucontrol-qt", {}, "pavucontrol-qt"};
  if (IsExecutableIn(searchPath, "gnome-control-center"))
    return {"gnome-control-center", {"sound"}, Tr("app", "настройки звука GNOME")};
  if (IsExecutableIn(searchPath, "alsamixer")) {
    for (const char* terminal : {"x-terminal-emulator", "xterm"})
      if (IsExecutableIn(searchPath, terminal)) return {terminal, {"-e", "alsamixer"}, Tr("app", "alsamixer в терминале")};
  }
  return {};
}

std::string MixerHint() {
  const TMixerCommand mixer = FindMixer(SearchPath());
  if (mixer.program.empty()) return Tr("app", "Запустить микшер системы (не найден: нужен pavucontrol или alsamixer)");
  return platform::Fill(Tr("app", "Запустить микшер системы: %1"), {mixer.name});
}

std::string OpenerFailureReason(int exitCode) {
  switch (exitCode) {
    case -1: return Tr("app", "Программа xdg-open, которой рабочий стол открывает файлы и адреса, не установлена (пакет xdg-utils).");
    case 1: return Tr("app", "Программа xdg-open не приняла свою командную строку.");
    case 2: return Tr("app", "Файл не найден.");
    case 3: return Tr("app", "На этой системе нет программы, которая открывает такие файлы или адреса.");
    case 4: return Tr("app", "Программа, которой рабочий стол его открывает, сообщила об ошибке.");
    default: return platform::Fill(Tr("app", "Программа xdg-open завершилась с кодом %1."), {std::to_string(exitCode)});
  }
}
