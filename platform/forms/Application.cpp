#include "platform/forms/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include "platform/forms/Guard.h"
#include "translations/Language.h"

namespace forms {

namespace {
int gNoArgc = 1;
char gProgramName[] = "ro-zaru";
char* gNoArgv[] = {gProgramName, nullptr};

// The hint of a control: its own, or its nearest parent's within its window; the long part of a
// "short|long" hint.
std::string ControlHint(const QWidget* control) {
  for (const QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    const QString hint = w->toolTip();
    if (!hint.isEmpty()) return hint.section(QLatin1Char('|'), -1).toStdString();
  }
  return {};
}

// The hint line follows the mouse: entering a control shows its hint, leaving it shows its parent's, and
// leaving a window (a closing menu among them) empties it. A menu's items and a tool bar's buttons then
// set their actions' hints as they are hovered.
class THintTracker final : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control) return false;
    if (event->type() == QEvent::Enter)
      Application().SetHint(ControlHint(control));
    else
      Application().SetHint(control->isWindow() ? std::string() : ControlHint(control->parentWidget()));
    return false;
  }
};
}  // namespace

TApplication& TApplication::Instance() {
  static TApplication application;
  return application;
}

void TApplication::Initialize(int& argc, char** argv) {
  if (QCoreApplication::instance()) return;
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(new THintTracker(qApp));
  // Qt's own dialogs (file dialogs, their buttons and columns) speak the program's language: Russian from Qt's
  // catalogue, English as Qt writes them. Numbers keep the C locale's point.
  if (translations::LanguageInUse() != translations::TLanguage::Russian) return;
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

}  // namespace forms
