/*
 * Low-level painting and scroll-bar set-up for the editor and time line. The frame helpers take
 * right and bottom as exclusive and grow a box to at least the pen width. PaintShapeFrame picks
 * between them, converting a QRect to that form, and restores the painter afterwards. DrawRuler
 * leaves tick placement to waveview::RulerTicks and only draws the ticks and labels.
 */
#include "app/DrawingHelpers.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>

#include "appmodel/WaveView.h"

namespace {

void FillBand(QPainter& canvas, int x1, int y1, int x2, int y2, const QColor& color) {
  // An empty or inverted band draws nothing, so callers pass raw edges.
  if (x2 > x1 && y2 > y1) canvas.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), color);
}

int AtLeastOne(int v) { return v > 0 ? v : 1; }

}  // namespace

void DrawThickRect(QPainter& canvas, int x1, int y1, int x2, int y2, int w) {
  w = std::max(w, 1);
  // For example, x1 = 10, x2 = 11 and w = 3 give x2 = 13, so the top band spans 10..13.
  x2 = std::max(x2, x1 + w);
  y2 = std::max(y2, y1 + w);
  const QBrush brush = canvas.brush();
  // The brush is filled first so the frame bands paint over its edge.
  if (brush.style() != Qt::NoBrush) canvas.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), brush);
  const QColor pen = canvas.pen().color();
  // Top and bottom bands take the full width; the side bands run only between them, so no corner
  // pixel is painted twice. With w = 2 over y 0..10, the sides cover y 2..8.
  FillBand(canvas, x1, y1, x2, y1 + w, pen);
  FillBand(canvas, x1, y2 - w, x2, y2, pen);
  FillBand(canvas, x1, y1 + w, x1 + w, y2 - w, pen);
  FillBand(canvas, x2 - w, y1 + w, x2, y2 - w, pen);
}

void DrawDottedFrame(QPainter& canvas, const QRect& box, int w) {
  w = std::max(w, 1);
  const int x1 = box.left(), y1 = box.top();
  const int x2 = std::max(box.left() + box.width(), x1 + w);
  const int y2 = std::max(box.top() + box.height(), y1 + w);
  const QColor color = canvas.pen().color();
  // A one-pixel pen draws a dot at every other pixel, starting from the box's top-left.
  if (w < 2) {
    // Every other pixel along the four edges.
    for (int x = x1; x < x2; x += 2) {
      canvas.fillRect(x, y1, 1, 1, color);
      canvas.fillRect(x, y2 - 1, 1, 1, color);
    }
    for (int y = y1; y < y2; y += 2) {
      canvas.fillRect(x1, y, 1, 1, color);
      canvas.fillRect(x2 - 1, y, 1, 1, color);
    }
    return;
  }
  // Dashes and gaps are each 3w long. For w = 2: dashes of 6, one every 12 pixels. Each pass i
  // draws one-pixel lines inset by i, so w passes build dashes w thick.
  const int dash = 3 * w;
  for (int i = 0; i < w; ++i) {
    for (int y = y1; y < y2; y += 2 * dash) {
      const int end = std::min(y2, y + dash);
      canvas.fillRect(x1 + i, y, 1, end - y, color);
      canvas.fillRect(x2 - i - 1, y, 1, end - y, color);
    }
    for (int x = x1; x < x2; x += 2 * dash) {
      const int end = std::min(x2, x + dash);
      canvas.fillRect(x, y1 + i, end - x, 1, color);
      canvas.fillRect(x, y2 - i - 1, end - x, 1, color);
    }
  }
}

void PaintShapeFrame(QPainter& canvas, const QRect& client, const TShapeLook& shape) {
  // Saved and restored so the pen and brush set here do not reach the caller.
  canvas.save();
  canvas.setPen(QPen(shape.pen, shape.penWidth));
  canvas.setBrush(shape.clearBrush ? QBrush(Qt::NoBrush) : QBrush(shape.brush));
  if (shape.dotted)
    DrawDottedFrame(canvas, client, shape.penWidth);
  else
    DrawThickRect(canvas, client.left(), client.top(), client.left() + client.width(), client.top() + client.height(),
                  shape.penWidth);
  canvas.restore();
}

void SetupScrollBar(QScrollBar* bar, int max, int page, int large, int small) {
  max = AtLeastOne(max);
  page = AtLeastOne(page);
  bar->setPageStep(page);
  // For max = 100 and page = 30 the range is 0..70; a page at or above max gives 0..0.
  bar->setRange(0, std::max(max - page, 0));
  bar->setSingleStep(AtLeastOne(small));
  // A click beside the thumb moves by the large change rather than by the page the thumb shows.
  if (!bar->property("largeChange").isValid()) {
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [bar](int action) {
      const int largeChange = bar->property("largeChange").toInt();
      const int value = bar->value();
      // Qt emits actionTriggered with the slider position already moved by the page step but the
      // value not yet changed. value() is therefore the old position, and this position replaces
      // the page step.
      if (action == QAbstractSlider::SliderPageStepAdd) bar->setSliderPosition(std::min(value + largeChange, bar->maximum()));
      if (action == QAbstractSlider::SliderPageStepSub) bar->setSliderPosition(std::max(value - largeChange, 0));
    });
  }
  bar->setProperty("largeChange", AtLeastOne(large));
}

void DrawRuler(double from, double to, QPainter& canvas, int width, int height, bool bottom) {
  QFont font = canvas.font();
  font.setPixelSize(std::max(1, height / 3));
  canvas.setFont(font);
  canvas.setPen(QGuiApplication::palette().color(QPalette::WindowText));
  const QFontMetrics metrics(font);
  const auto ticks = waveview::RulerTicks(from, to, width, height, [&](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  });
  // A bottom ruler's labels end 8 pixels above its bottom edge; a top ruler's start 9 pixels below
  // its top.
  const int labelTop = bottom ? height - 8 - metrics.height() : 9;
  for (const waveview::TRulerTick& tick : ticks) {
    if (bottom)
      canvas.drawLine(tick.x, height, tick.x, height - tick.length);
    else
      canvas.drawLine(tick.x, 0, tick.x, tick.length);
    // drawText places the baseline, so the ascent is added to put the text's top at labelTop.
    if (tick.labelled) canvas.drawText(tick.labelX, labelTop + metrics.ascent(), QString::fromStdString(tick.label));
  }
}
