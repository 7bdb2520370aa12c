#include "app/Ibackgnd.h"

#include <QBrush>
#include <QLinearGradient>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "platform/forms/Cursor.h"

void SubclassMdiClient(QMdiArea* client, const QImage& picture) {
  if (!client || picture.isNull()) return;
  // A textured brush is tiled from the area's origin; the area repaints itself with it on every erase.
  client->setBackground(QBrush(QPixmap::fromImage(picture)));
}

QImage MakeBackgroundTile() {
  QImage tile(96, 96, QImage::Format_RGB32);
  QPainter p(&tile);
  QLinearGradient gradient(0, 0, 96, 96);
  gradient.setColorAt(0.0, QColor(86, 104, 132));
  gradient.setColorAt(1.0, QColor(70, 86, 112));
  p.fillRect(tile.rect(), gradient);
  // A faint staff of five lines and a note head: the program's business, barely visible behind windows.
  p.setPen(QColor(98, 118, 148));
  for (int i = 0; i < 5; ++i) p.drawLine(0, 30 + 8 * i, 95, 30 + 8 * i);
  p.setBrush(QColor(102, 122, 152));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(60, 50), 5.5, 4);
  p.end();
  return tile;
}

namespace xGraphics {

TWaitCursor::TWaitCursor() : saved_(forms::GetScreenCursor()) { forms::SetScreenCursor(forms::crHourGlass); }

TWaitCursor::~TWaitCursor() { forms::SetScreenCursor(static_cast<forms::TCursor>(saved_)); }

}  // namespace xGraphics

void RefreshScreenCursor() {
  forms::SetScreenCursor(forms::crArrow);
  forms::SetScreenCursor(forms::crDefault);
}

void DrawDashedHLine(QPainter& canvas, int x1, int x2, int y, int step) {
  if (x2 < x1) std::swap(x1, x2);
  if (step <= 0) return;
  for (int x = x1; x < x2; x += 2 * step) canvas.drawLine(x, y, std::min(x2, x + step), y);
}

void DrawDashedVLine(QPainter& canvas, int y1, int y2, int x, int step) {
  if (y2 < y1) std::swap(y1, y2);
  if (step <= 0) return;
  for (int y = y1; y < y2; y += 2 * step) canvas.drawLine(x, y, x, std::min(y2, y + step));
}
