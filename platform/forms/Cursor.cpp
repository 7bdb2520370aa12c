#include "platform/forms/Cursor.h"

#include <QGuiApplication>
#include <map>

namespace forms {

namespace {
TCursor gCursor = crDefault;
bool gOverridden = false;

// The shapes of the numbers other than the default cursor's; the built-in ones are entered on first use.
std::map<int, QCursor>& Shapes() {
  static std::map<int, QCursor> shapes{{crArrow, QCursor(Qt::ArrowCursor)}, {crHourGlass, QCursor(Qt::WaitCursor)}};
  return shapes;
}

void Show(TCursor cursor) {
  if (!QGuiApplication::instance()) return;
  if (cursor == crDefault) {
    if (gOverridden) QGuiApplication::restoreOverrideCursor();
    gOverridden = false;
    return;
  }
  const QCursor shape = GetCursorShape(cursor);
  if (gOverridden) {
    QGuiApplication::changeOverrideCursor(shape);
  } else {
    QGuiApplication::setOverrideCursor(shape);
    gOverridden = true;
  }
}
}  // namespace

TCursor GetScreenCursor() { return gCursor; }

void SetScreenCursor(TCursor cursor) {
  gCursor = cursor;
  Show(cursor);
}

QCursor GetCursorShape(int cursor) {
  auto it = Shapes().find(cursor);
  return it == Shapes().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

void SetCursorShape(int cursor, const QCursor& shape) {
  if (cursor == crDefault) return;
  Shapes()[cursor] = shape;
  if (gCursor == cursor) Show(gCursor);
}

bool IsDefaultCursorShape(int cursor) { return cursor == crDefault || !Shapes().count(cursor); }

}  // namespace forms
