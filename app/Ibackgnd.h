// The main window's tiled background and the drawing and interface utilities of the windows: the busy
// cursor and dashed lines (with the colour arithmetic of appmodel/ColorRamp.h).
#pragma once

#include <QImage>
#include <cstdint>

#include "appmodel/ColorRamp.h"

class QMdiArea;
class QPainter;

// Tiles the picture over the frame's client area (the document windows' background).
void SubclassMdiClient(QMdiArea* client, const QImage& picture);
// The program's background tile, drawn at start.
QImage MakeBackgroundTile();

namespace xGraphics {

// Shows the hourglass for its lifetime and puts back the cursor it found.
class TWaitCursor {
public:
  TWaitCursor();
  virtual ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
  int saved_;
};

}  // namespace xGraphics

// The arrow, then the default cursor: the cursor is redrawn at once.
void RefreshScreenCursor();

// Dashes and gaps of step pixels from x1 to x2 (either order), the last dash ending at x2.
void DrawDashedHLine(QPainter& canvas, int x1, int x2, int y, int step);
void DrawDashedVLine(QPainter& canvas, int y1, int y2, int x, int step);
