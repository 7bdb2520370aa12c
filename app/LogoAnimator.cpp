/*
 * Draws the logo's frames with Qt, packs them into a looping GIF through the control library's
 * writer, and gives a picture label a click handler. MakeLogoGif calls MakeLogoFrames, turns each
 * frame into a 24-bit bitmap, adds it as a GIF frame, and encodes once every frame is in.
 */
#include "app/LogoAnimator.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include "controls/ZxGIF.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Guard.h"

std::vector<QPixmap> MakeLogoFrames(int height) {
  constexpr int kFrames = 12;
  const QString text = QStringLiteral("RO-ZARU");
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  // The font is 11/20 of the height, at least 8 pixels: height 40 gives 22, height 10 gives 5,
  // which is raised to 8.
  font.setPixelSize(std::max(8, height * 11 / 20));
  // Half the height is added as a margin around the text.
  const int width = QFontMetrics(font).horizontalAdvance(text) + height / 2;
  std::vector<QPixmap> frames;
  for (int f = 0; f < kFrames; ++f) {
    QPixmap frame(width, height);
    frame.fill(QColor(28, 36, 60));
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    // The light: a band of brighter colour that moves across the letters frame by frame.
    const double centre = static_cast<double>(f) / (kFrames - 1);
    QLinearGradient light(0, 0, width, 0);
    light.setColorAt(0.0, QColor(120, 170, 255));
    light.setColorAt(std::clamp(centre, 0.0, 1.0), QColor(255, 240, 160));
    light.setColorAt(1.0, QColor(120, 170, 255));
    p.setFont(font);
    p.setPen(QPen(QBrush(light), 1));
    p.drawText(frame.rect(), Qt::AlignCenter, text);
    p.end();
    frames.push_back(frame);
  }
  return frames;
}

std::vector<uint8_t> MakeLogoGif(int height) {
  controls::TGIFImage gif;
  for (const QPixmap& frame : MakeLogoFrames(height)) {
    forms::TBitmap bitmap;
    bitmap.SetImage(frame.toImage().convertToFormat(QImage::Format_RGB32), forms::TPixelFormat::pf24bit);
    const int index = gif.AddFrame(&bitmap);
    gif.GetFrame(index)->SetDisposalMethod(controls::dmLeave);
  }
  gif.SetLooping(true);
  // A repeat count of 0 with looping on means the animation repeats without end.
  gif.SetRepeatCount(0);
  gif.EncodeAllFrames();
  return gif.SaveToBytes();
}

void TClickablePicture::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  // The base handler runs first, so the label keeps its own press behaviour before the click
  // handler runs through forms::Guarded.
  if (onClick_) forms::Guarded("", onClick_);
}
