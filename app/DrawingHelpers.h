// Drawing helpers of the note editor's window and its time line: frames of a given pen width drawn inside
// their box, dotted frames, the frame of a shape over a paint box, scroll-bar set-up and the time ruler.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;
class QScrollBar;

// A frame of width w inside the box from (x1, y1) to (x2, y2) (right and bottom exclusive), in the
// painter's pen colour, its inside filled with the painter's brush (nothing with no brush). The box is at
// least w wide and high, so a note one pixel long still shows a frame.
void DrawThickRect(QPainter& canvas, int x1, int y1, int x2, int y2, int w);

// A dotted frame in the painter's pen colour over the box (at least w wide and high): with w below 2 one
// dotted rectangle, otherwise w nested frames of dashes 3 x w long.
void DrawDottedFrame(QPainter& canvas, const QRect& box, int w);

// The look of a shape: its pen (colour, width, dotted or solid) and its brush (none when clear).
struct TShapeLook {
  QColor pen = Qt::red;
  int penWidth = 1;
  bool dotted = false;
  bool clearBrush = true;
  QColor brush = Qt::white;
};
// The shape's frame over the paint box's client rectangle: DrawDottedFrame for a dotted pen, otherwise
// DrawThickRect.
void PaintShapeFrame(QPainter& canvas, const QRect& client, const TShapeLook& shape);

// The bar's maximum, page, large and small change, each at least 1. Positions run from 0 to max - page; a
// click beside the thumb moves by the large change, an arrow by the small one.
void SetupScrollBar(QScrollBar* bar, int max, int page, int large, int small);

// The time ruler from `from` to `to` seconds over width x height: font a third of the height, whole steps
// labelled. With bottom the ticks rise from the bottom edge and the labels sit above them; otherwise the
// ticks hang from the top and the labels sit below them.
void DrawRuler(double from, double to, QPainter& canvas, int width, int height, bool bottom);
