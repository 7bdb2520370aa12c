#include "platform/forms/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <climits>
#include <unistd.h>

#include "platform/forms/Guard.h"

namespace forms {

namespace {
int gNoArgc = 1;
char gProgramName[] = "ro-zaru";
char* gNoArgv[] = {gProgramName, nullptr};
}  // namespace

TApplication& TApplication::Instance() {
  static TApplication application;
  return application;
}

void TApplication::Initialize(int& argc, char** argv) {
  if (QCoreApplication::instance()) return;
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // The program speaks Russian whatever the user's locale, and so do Qt's own dialogs (file dialogs, their
  // buttons and columns). Numbers keep the C locale's point.
  auto* translator = new QTranslator(qApp);
  if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

void TApplication::Initialize() { Initialize(gNoArgc, gNoArgv); }

bool TApplication::IsInitialized() const { return QCoreApplication::instance() != nullptr; }

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (IsInitialized()) QApplication::setApplicationName(QString::fromStdString(title));
}

int TApplication::Run() {
  if (!IsInitialized()) return 0;
  if (mainForm_) {
    // The loop ends with the main form, whatever hidden forms remain.
    QObject::connect(mainForm_, &QObject::destroyed, qApp, [] { QCoreApplication::quit(); });
  }
  return QApplication::exec();
}

void TApplication::Terminate() {
  if (IsInitialized()) QCoreApplication::quit();
}

void TApplication::ProcessMessages() {
  if (!IsInitialized()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::SetHint(const std::string& hint) {
  hint_ = hint;
  if (onHint_) Guarded("", onHint_);
}

bool TApplication::HelpCommand(int command, intptr_t data) {
  if (!onHelp_) return false;
  bool handled = false;
  Guarded("", [&] {
    bool callHelp = true;
    handled = onHelp_(command, data, callHelp);
  });
  return handled;
}

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace forms
