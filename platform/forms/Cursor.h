// The screen cursor: the arrow, or the hourglass that busy work shows over every window of the program,
// and the screen's table of cursors by number (the library adds its own at 14000 and up, and new ones
// from 100 up).
#pragma once

#include <QCursor>

namespace forms {

enum TCursor : int { crDefault = 0, crArrow = -2, crHourGlass = -11 };

TCursor GetScreenCursor();
void SetScreenCursor(TCursor cursor);

// The shape of a cursor number: the ones entered in the table, else the default cursor's (the arrow).
QCursor GetCursorShape(int cursor);
// Enters a shape under a number; a cursor on the screen under that number takes the new shape.
void SetCursorShape(int cursor, const QCursor& shape);
// True when the number has no shape of its own (it shows the default cursor).
bool IsDefaultCursorShape(int cursor);

}  // namespace forms
