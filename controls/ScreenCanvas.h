// Drawing on the screen over every window: a canvas on the whole screen, rectangles inverted and focus
// frames drawn and taken away again. What is drawn goes into one overlay window over the whole desktop,
// always on top, that lets every click through and shows nothing but the pixels drawn on it. An inverted
// pixel shows the inverse of what was on the screen there (a grab of the screen); where the display gives
// no grab it shows black. Inverting the same pixels twice gives the screen back.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <memory>

#include "platform/forms/Graphics.h"

class QWidget;

namespace controls {

// A canvas on the whole screen, in the desktop's coordinates. Its painter is made on first use and ended
// by FreeHandle (and the destructor); what it drew shows from then on, until Erase.
class TScreenCanvas {
public:
  TScreenCanvas();
  ~TScreenCanvas();
  TScreenCanvas(const TScreenCanvas&) = delete;
  TScreenCanvas& operator=(const TScreenCanvas&) = delete;

  forms::TCanvas& Canvas();
  QPainter& Painter() { return Canvas().Painter(); }
  bool HandleAllocated() const { return painter_ != nullptr; }
  void FreeHandle();
  // Drawing at (0, 0) lands at the screen's (x, y) from now on.
  void SetOrigin(int x, int y);
  // Takes away everything the screen canvases drew (the inverted pixels stay).
  static void Erase();

private:
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<forms::TCanvas> canvas_;
  QPoint origin_;
};

// Inverts the rectangle between two corners on the screen (both corners' rows and columns excluded at the
// far side, as a rectangle's right and bottom are).
void PaintInverseRect(const QPoint& rectOrg, const QPoint& rectEnd);
// Draws the dotted focus frame on the screen width times, the rectangle shrunk by one pixel each time; the
// same call again takes it away.
void DrawInvertFrame(const QRect& screenRect, int width);

// The overlay window while it shows something (for tests and pictures), else none.
QWidget* ScreenOverlayWindow();

}  // namespace controls
