/*
 * An image control that paints through an offscreen buffer guarded by canvasLock_. On the GUI
 * thread it repaints directly. From another thread it renders into threadBuffer_, marks it fresh
 * and posts an update event, and the next paintEvent uses that buffer once. drawing_ marks a paint
 * in progress, and PictureChanged uses it to choose between an immediate repaint and a scheduled
 * update.
 */
#include "controls/Animate.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <mutex>

#include "platform/forms/GuiThread.h"

namespace controls {

namespace {

std::atomic<int> g_hookCount{0};
std::once_flag g_hookOnce;

using forms::OnGuiThread;

}  // namespace

void HookBitmap() {
  // call_once runs the lock set-up at most once, so the count never exceeds 1.
  std::call_once(g_hookOnce, [] {
    forms::TBitmap::LockCanvasOnDraw();
    ++g_hookCount;
  });
}

int HookBitmapCount() { return g_hookCount.load(); }

TZxImageControl::TZxImageControl(QWidget* parent) : QWidget(parent) {
  resize(105, 105);
  // The control paints its whole client area itself (through the buffer).
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TZxImageControl::~TZxImageControl() = default;

forms::TColor TZxImageControl::Color() const {
  if (color_ != forms::clDefault) return color_;
  return forms::QRgbToColor(palette().color(QPalette::Window).rgb());
}

void TZxImageControl::PaintImage(forms::TCanvas& canvas) {
  QPainter& p = canvas.Painter();
  if (ShowsParent()) {
    // The parent's picture behind the control: the buffer stays clear where nothing is drawn.
    p.save();
    // Source mode writes the transparent pixels, where the default mode would leave the buffer
    // unchanged. save and restore keep the mode from reaching DoPaintImage.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, width(), height()), Qt::transparent);
    p.restore();
  } else {
    p.fillRect(QRect(0, 0, width(), height()), QColor(forms::ColorToQRgb(Color())));
  }
  // The previous flag is restored afterwards, so nested paints keep it set.
  const bool previous = drawing_.exchange(true);
  try {
    DoPaintImage(canvas);
  } catch (...) {
    drawing_ = previous;
    throw;
  }
  drawing_ = previous;
}

void TZxImageControl::Paint(forms::TCanvas& canvas) { PaintImage(canvas); }

QImage TZxImageControl::PaintToImage() {
  std::lock_guard<platform::CriticalSection> canvas(canvasLock_);
  // Transparent ARGB, so areas left clear show the parent, and at least 1 × 1.
  QImage buffer(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
  buffer.fill(Qt::transparent);
  QPainter painter(&buffer);
  forms::TCanvas c(painter);
  paintBuffered_ = true;
  try {
    Paint(c);
  } catch (...) {
    paintBuffered_ = false;
    throw;
  }
  paintBuffered_ = false;
  painter.end();
  return buffer;
}

void TZxImageControl::paintEvent(QPaintEvent*) {
  QImage buffer;
  {
    std::lock_guard<platform::CriticalSection> canvas(canvasLock_);
    // A fresh buffer is used only once; clearing the flag stops later paints from reusing it.
    if (threadBufferFresh_) {
      buffer = threadBuffer_;
      threadBufferFresh_ = false;
    }
  }
  // A buffer made before a resize is painted anew.
  if (buffer.isNull() || buffer.size() != size()) buffer = PaintToImage();
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), buffer);
}

void TZxImageControl::DoPaintControl() {
  if (OnGuiThread()) {
    repaint();
    return;
  }
  QImage buffer = PaintToImage();
  {
    std::lock_guard<platform::CriticalSection> canvas(canvasLock_);
    threadBuffer_ = std::move(buffer);
    threadBufferFresh_ = true;
  }
  PostUpdate();
}

namespace {
const QEvent::Type kUpdateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

void TZxImageControl::PostUpdate() {
  // Qt drops the event when the control is gone before the GUI thread takes it.
  forms::PostBareEvent(this, kUpdateEvent);
}

bool TZxImageControl::event(QEvent* e) {
  if (e->type() == kUpdateEvent) {
    update();
    return true;
  }
  return QWidget::event(e);
}

void TZxImageControl::PictureChanged() {
  if (destroying_) return;
  AdjustSize();
  // During a paint, only a palette change repaints at once. Outside a paint an update is
  // scheduled, and it is posted when the call comes from another thread.
  if (graphic_ != nullptr && DoPaletteChange() && drawing_) {
    DoPaintControl();
  } else if (!drawing_) {
    if (OnGuiThread())
      update();
    else
      PostUpdate();
  }
}

}  // namespace controls
