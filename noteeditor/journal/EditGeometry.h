// The pixel arithmetic of the editor's mouse editing, apart from the window: which part of a note lies
// under the mouse, which way a drag scrolls the view, and how far the wheel moves a scroll bar.
#pragma once

#include "noteeditor/journal/NoteEditing.h"

// Where the mouse is on a note (the caller has found the mouse on the note's row).
enum THitZone : int {
  hzNone = 0,
  hzStart = 1,  // the start edge: a drag moves the start
  hzBody = 2,   // the body: a drag moves the note
  hzEnd = 3,    // the end edge: a drag moves the end
};

// xs, xe: the note's start and end on the screen; xLength: the document's end on the screen; x: the mouse.
// The edges are a quarter of the note's width, 1 to 10 px. A note less than 2 px wide is grabbed by its end
// within 2 px of it, or as a whole where it ends within 5 px of the document's end (it could not be moved
// otherwise). The start edge is tested first, so for a narrow note it wins over the body and the end.
THitZone NoteHitZone(int xs, int xe, int xLength, int x);

// The drag a press in a zone begins (none outside a note).
inline bool DragKindOfZone(THitZone zone, TDragKind& kind) {
  switch (zone) {
    case hzStart: kind = dgMoveStart; return true;
    case hzBody: kind = dgMoveNote; return true;
    case hzEnd: kind = dgMoveEnd; return true;
    case hzNone: break;
  }
  return false;
}

// The automatic scrolling of a drag with the mouse at (x, y) of a paint box width x height: 0 none, 1 left,
// 2 right, 3 up, 4 down; left and right win over up and down.
int AutoScrollDirection(int x, int y, int width, int height);

// The position of a scroll bar after a wheel turn of delta (120 a notch, positive toward larger positions):
// a notch moves a tenth of the page. Not limited to the bar's range (the bar limits it).
int WheelScrollPosition(int position, int delta, int page);
