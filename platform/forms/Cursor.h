// The screen cursor: the arrow, or the hourglass that busy work shows over every window of the program,
// and the screen's table of cursors by number (the library adds its own at 14000 and up, and new ones
// from 100 up). A number may hold an animated cursor: while it is the screen cursor its frames take turns
// over the program's windows, each for its own time, on the program's clock.
#pragma once

#include <QCursor>
#include <vector>

namespace forms {

enum TCursor : int { crDefault = 0, crArrow = -2, crHourGlass = -11 };

TCursor GetScreenCursor();
void SetScreenCursor(TCursor cursor);

// The shape of a cursor number: the ones entered in the table, else the default cursor's (the arrow). An
// animated cursor gives its first frame.
QCursor GetCursorShape(int cursor);
// Enters a shape under a number; a cursor on the screen under that number takes the new shape.
void SetCursorShape(int cursor, const QCursor& shape);
// True when the number has no shape of its own (it shows the default cursor).
bool IsDefaultCursorShape(int cursor);

// One picture of an animated cursor and how long it stays, in milliseconds (at least 1).
struct TCursorFrame {
  QCursor shape;
  int durationMs = 0;
};
// Enters an animated cursor under a number: its frames in turn, over and over. One frame is a still cursor.
void SetAnimatedCursorShape(int cursor, std::vector<TCursorFrame> frames);
// The frames of a number: one frame for a still cursor, none for the default.
std::vector<TCursorFrame> GetCursorFrames(int cursor);

// The animation of the screen cursor. A timer calls StepCursorAnimation when the frame shown runs out; the
// frame is the one the program's clock has reached since the cursor came on the screen (frames the timer
// came too late for are passed over). The index of the frame shown, and the milliseconds its timer waits
// (-1 when the screen cursor does not animate).
void StepCursorAnimation();
int ScreenCursorFrame();
int ScreenCursorStepMs();

}  // namespace forms
