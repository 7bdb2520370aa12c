// The main window's tiled background and the drawing and interface utilities of the windows: the busy
// cursor, dashed lines, colour channel order and colour ramps.
#pragma once

#include <QImage>
#include <cstdint>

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

// Colours are 0x00BBGGRR (red in the low byte).
uint32_t SwapRedBlue(uint32_t color);
// a + i' (b - a) / n per channel (i' = max(i, 0), truncating toward zero), with red and blue exchanged.
uint32_t BlendColor(uint32_t a, uint32_t b, int i, int n);
void MakeGradient(int table[], uint32_t a, uint32_t b, int n);
// The first n / 2 entries from a to b, the rest from b to c.
void MakeGradient3(int table[], uint32_t a, uint32_t b, uint32_t c, int n);

// Dashes and gaps of step pixels from x1 to x2 (either order), the last dash ending at x2.
void DrawDashedHLine(QPainter& canvas, int x1, int x2, int y, int step);
void DrawDashedVLine(QPainter& canvas, int y1, int y2, int x, int step);
