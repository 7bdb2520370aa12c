#include "platform/forms/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace forms {

namespace {
TCursor gCursor = crDefault;
bool gOverridden = false;
}  // namespace

TCursor GetScreenCursor() { return gCursor; }

void SetScreenCursor(TCursor cursor) {
  gCursor = cursor;
  if (!QGuiApplication::instance()) return;
  if (cursor == crDefault) {
    if (gOverridden) QGuiApplication::restoreOverrideCursor();
    gOverridden = false;
    return;
  }
  const QCursor shape(cursor == crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
  if (gOverridden) {
    QGuiApplication::changeOverrideCursor(shape);
  } else {
    QGuiApplication::setOverrideCursor(shape);
    gOverridden = true;
  }
}

}  // namespace forms
