#include "app/ToolBarGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Every glyph is drawn on a 32 x 32 plan and scaled to the size asked.
void DrawGlyph(QPainter& p, TToolGlyph glyph) {
  p.setRenderHint(QPainter::Antialiasing);
  const QPen outline(QColor(40, 40, 60), 1.6);
  switch (glyph) {
    case TToolGlyph::Open: {
      p.setPen(outline);
      p.setBrush(QColor(235, 190, 70));
      p.drawRect(QRectF(3, 8, 22, 18));
      p.setBrush(QColor(250, 215, 110));
      QPainterPath flap;
      flap.moveTo(7, 13);
      flap.lineTo(30, 13);
      flap.lineTo(25, 26);
      flap.lineTo(3, 26);
      flap.closeSubpath();
      p.drawPath(flap);
      p.setBrush(QColor(235, 190, 70));
      p.drawRect(QRectF(3, 5, 9, 3));
      break;
    }
    case TToolGlyph::Close: {
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5, 3, 19, 25));
      p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(14, 14), QPointF(28, 28));
      p.drawLine(QPointF(28, 14), QPointF(14, 28));
      break;
    }
    case TToolGlyph::Save: {
      p.setPen(outline);
      p.setBrush(QColor(50, 90, 170));
      p.drawRoundedRect(QRectF(3, 3, 26, 26), 2, 2);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(8, 3, 16, 10));
      p.setBrush(QColor(200, 205, 215));
      p.drawRect(QRectF(8, 18, 16, 11));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(50, 90, 170));
      p.drawRect(QRectF(18, 5, 4, 6));
      break;
    }
    case TToolGlyph::Record:
      p.setBrush(QColor(210, 30, 30));
      p.setPen(QPen(QColor(90, 0, 0), 2));
      p.drawEllipse(QPointF(16, 16), 12, 12);
      break;
    case TToolGlyph::RealTime: {
      p.setPen(QPen(QColor(30, 140, 60), 3, Qt::SolidLine, Qt::RoundCap));
      QPainterPath wave;
      wave.moveTo(2, 16);
      for (int x = 2; x < 30; x += 7) {
        wave.quadTo(x + 1.75, 4, x + 3.5, 16);
        wave.quadTo(x + 5.25, 28, x + 7, 16);
      }
      p.drawPath(wave);
      break;
    }
    case TToolGlyph::GeneralOptions: {
      p.setPen(outline);
      p.setBrush(QColor(150, 155, 170));
      QPainterPath gear;
      for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(16, 16);
        t.rotate(i * 45);
        gear.addPolygon(t.map(QPolygonF(QRectF(-3, -14, 6, 8))));
      }
      gear.addEllipse(QPointF(16, 16), 10, 10);
      gear.setFillRule(Qt::WindingFill);
      p.drawPath(gear.simplified());
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(16, 16), 4, 4);
      break;
    }
    case TToolGlyph::RecognitionSettings: {
      p.setPen(QPen(QColor(40, 40, 60), 2));
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4, 7 + i * 9), QPointF(28, 7 + i * 9));
      p.setPen(outline);
      p.setBrush(QColor(40, 120, 200));
      const int at[] = {10, 22, 15};
      for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(at[i] - 3, 3 + i * 9, 6, 8), 1.5, 1.5);
      break;
    }
    case TToolGlyph::Equalizer: {
      const int heights[] = {12, 22, 16, 27, 10, 18};
      p.setPen(Qt::NoPen);
      for (int i = 0; i < 6; ++i) p.fillRect(QRectF(2 + i * 5, 30 - heights[i], 4, heights[i]), QColor(40, 120, 200));
      break;
    }
    case TToolGlyph::Mixer: {
      p.setPen(outline);
      p.setBrush(QColor(90, 95, 110));
      QPainterPath speaker;
      speaker.moveTo(3, 12);
      speaker.lineTo(9, 12);
      speaker.lineTo(17, 5);
      speaker.lineTo(17, 27);
      speaker.lineTo(9, 20);
      speaker.lineTo(3, 20);
      speaker.closeSubpath();
      p.drawPath(speaker);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(40, 120, 200), 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawArc(QRectF(13, 10, 8, 12), -60 * 16, 120 * 16);
      p.drawArc(QRectF(12, 6, 14, 20), -60 * 16, 120 * 16);
      p.drawArc(QRectF(11, 2, 20, 28), -60 * 16, 120 * 16);
      break;
    }
    case TToolGlyph::Arrange: {
      p.setPen(outline);
      for (const QRectF& r : {QRectF(2, 2, 28, 13), QRectF(2, 18, 13, 12), QRectF(17, 18, 13, 12)}) {
        p.setBrush(Qt::white);
        p.drawRect(r);
        p.fillRect(QRectF(r.x() + 0.8, r.y() + 0.8, r.width() - 1.6, 3.5), QColor(50, 90, 170));
      }
      break;
    }
  }
}

QImage DrawnPicture(TToolGlyph glyph, int size) {
  QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.scale(size / 32.0, size / 32.0);
  DrawGlyph(p, glyph);
  return picture;
}

}  // namespace

QImage DisabledGlyph(const QImage& picture) {
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = line[x];
      const int grey = 128 + qGray(c) / 2;  // pale
      line[x] = qRgba(grey, grey, grey, qAlpha(c) * 45 / 100);
    }
  }
  return out;
}

QIcon ToolBarIcon(TToolGlyph glyph) {
  QIcon icon;
  for (int size : {14, 16, 20, 22, 24, 32, 33, 40, 48, 64}) {
    const QImage picture = DrawnPicture(glyph, size);
    icon.addPixmap(QPixmap::fromImage(picture), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(DisabledGlyph(picture)), QIcon::Disabled);
  }
  return icon;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(32, 11, 94));
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);
    p.setPen(QPen(QColor(150, 160, 210), 1));
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(3, 8 + i * 4), QPointF(29, 8 + i * 4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 60));
    p.drawEllipse(QPointF(13, 22), 4.5, 3.5);
    p.fillRect(QRectF(16.5, 6, 2, 16), QColor(255, 220, 60));
    p.end();
    icon.addPixmap(QPixmap::fromImage(picture));
  }
  return icon;
}
