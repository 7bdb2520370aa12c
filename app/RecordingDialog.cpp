/*
 * Routes the dialog's show, hide and key events. Shows and hides made by the program call FormShow
 * and FormClose under a guard. Key presses from the dialog, or from any child being watched, pass
 * through HandleKey to KeyPressed before the controls see them.
 */
#include "app/RecordingDialog.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>

#include "platform/forms/Guard.h"

void TRecordingDialog::WatchKeys() {
  // Only children that exist now are filtered; any added later are not.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void TRecordingDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) forms::Guarded("", [this] { FormShow(); });
}

void TRecordingDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) forms::Guarded("", [this] { FormClose(); });
}

bool TRecordingDialog::HandleKey(QKeyEvent* event) {
  // Ctrl and Alt combinations stay unhandled, so shortcuts still reach the controls.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  return KeyPressed(event);
}

void TRecordingDialog::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(event)) QDialog::keyPressEvent(event);
}

bool TRecordingDialog::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops the key before it reaches the child.
  if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event))) return true;
  return QDialog::eventFilter(watched, event);
}
