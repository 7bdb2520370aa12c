#include "app/DocumentWindowSupport.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "app/DocumentShell.h"
#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "platform/base/Exception.h"

QLabel* AddTitleView(TMDIChild* window) {
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* label = new QLabel(window->windowTitle(), window);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  QObject::connect(window, &QWidget::windowTitleChanged, label, &QLabel::setText);
  return label;
}

void SetCtrlEnterShortcut(QAction* action) {
  action->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
}

bool WriteDocumentReported(TMDIChild* window, const std::string& path, const std::string& caption,
                           const std::function<bool(const std::string&)>& baseWriteTo) {
  return RunReported(caption, [&] {
    SaveDocumentAs(window->Document(), path);
    baseWriteTo(path);
  });
}

void ShowDocumentWindow(TMDIChild* window) { DocumentShell().AddDocumentWindow(window); }

void ThrowWindowAlreadyOpen() { throw platform::Exception(kWindowAlreadyOpenText.Shown()); }
