/*
 * One application-wide event filter, installed and removed by a nesting count. On ShortcutOverride
 * it claims F1 only when a help context exists, so without one the key still reaches shortcuts.
 * The KeyPress that follows runs the application's help command inside forms::Guarded.
 */
#include "app/HelpRouting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"

namespace {

bool IsHelpKey(const QEvent* event) {
  const auto* key = static_cast<const QKeyEvent*>(event);
  // Only a bare key counts: the keypad flag is ignored, while Shift or Ctrl with F1 passes
  // through.
  return (key->key() == Qt::Key_F1 || key->key() == Qt::Key_Help) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class THelpFilter final : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    if (!watched->isWidgetType() || !IsHelpKey(event)) return false;
    const int context = HelpContextOf(static_cast<QWidget*>(watched));
    if (context == 0) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      // Claims the key so that no shortcut takes it; the press that follows shows the topic.
      event->accept();
      return true;
    }
    // Held-down F1 is swallowed without asking for the topic again.
    if (static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
    forms::Guarded("", [context] { forms::Application().HelpContext(context); });
    return true;
  }
};

int gInstalls = 0;
THelpFilter* gFilter = nullptr;

}  // namespace

int HelpContextOf(const QWidget* w) {
  // For example, a line edit without the property inside a dialog with helpContext 5 gives 5. A
  // value of 0 or a non-number goes on to the parent.
  for (; w; w = w->parentWidget()) {
    bool ok = false;
    const int context = w->property("helpContext").toInt(&ok);
    if (ok && context != 0) return context;
  }
  return 0;
}

void InstallHelpRouting() {
  if (gInstalls++ > 0) return;
  gFilter = new THelpFilter();
  if (qApp) qApp->installEventFilter(gFilter);
}

void RemoveHelpRouting() {
  // A Remove with nothing installed does nothing, so the count never goes negative.
  if (gInstalls == 0 || --gInstalls > 0) return;
  if (qApp) qApp->removeEventFilter(gFilter);
  delete gFilter;
  gFilter = nullptr;
}

bool HelpRoutingInstalled() { return gInstalls > 0; }
