#include "controls/ScreenCanvas.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>

namespace controls {

namespace {

// The overlay over the whole desktop: the screen canvases' layer, and over it the inverted pixels (each
// holding the colour it shows, opaque, or nothing). The window's shape is exactly the pixels that show
// something, so the rest of the desktop stays visible and reachable.
class ScreenOverlay : public QWidget {
public:
  ScreenOverlay()
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus | Qt::Tool) {
    setObjectName(QStringLiteral("ScreenOverlay"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    QScreen* screen = QGuiApplication::primaryScreen();
    desktop_ = screen != nullptr ? screen->virtualGeometry() : QRect(0, 0, 1, 1);
    setGeometry(desktop_);
    drawn_ = QImage(desktop_.size(), QImage::Format_ARGB32_Premultiplied);
    drawn_.fill(Qt::transparent);
    inverted_ = QImage(desktop_.size(), QImage::Format_ARGB32);
    inverted_.fill(Qt::transparent);
    // Without a window manager nothing keeps a window above the others: a window of the program raised or
    // shown later would cover the frames. The overlay goes back on top whenever that happens.
    qApp->installEventFilter(this);
  }

  QImage& Drawn() { return drawn_; }
  const QRect& Desktop() const { return desktop_; }

  // Inverts the pixels of the area (desktop coordinates) for which inside holds.
  void Invert(QRect area, const std::function<bool(int, int)>& inside) {
    area = area.intersected(desktop_);
    if (area.isEmpty()) return;
    const QImage screen = Grab(area);
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (!inside(x, y)) continue;
        const int ix = x - desktop_.x(), iy = y - desktop_.y();
        QRgb& shown = reinterpret_cast<QRgb*>(inverted_.scanLine(iy))[ix];
        if (qAlpha(shown) != 0) {  // inverted already: the screen shows through again
          shown = 0;
          continue;
        }
        QRgb under = reinterpret_cast<const QRgb*>(drawn_.constScanLine(iy))[ix];
        if (qAlpha(under) != 255) {
          under = screen.isNull() ? qRgb(255, 255, 255) : screen.pixel(x - area.x(), y - area.y());
        }
        shown = qRgb(255 - qRed(under), 255 - qGreen(under), 255 - qBlue(under));
      }
    }
    Refresh();
  }

  // Shapes the window to the pixels that show something, and shows it (or hides it when there are none).
  void Refresh() {
    QImage shape(desktop_.size(), QImage::Format_MonoLSB);
    shape.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    shape.fill(0);
    bool any = false;
    for (int y = 0; y < desktop_.height(); ++y) {
      const QRgb* d = reinterpret_cast<const QRgb*>(drawn_.constScanLine(y));
      const QRgb* v = reinterpret_cast<const QRgb*>(inverted_.constScanLine(y));
      uchar* s = shape.scanLine(y);
      for (int x = 0; x < desktop_.width(); ++x) {
        if (qAlpha(d[x]) != 0 || qAlpha(v[x]) != 0) {
          s[x >> 3] |= uchar(1u << (x & 7));
          any = true;
        }
      }
    }
    if (!any) {
      hide();
      return;
    }
    setMask(QRegion(QBitmap::fromImage(shape)));
    if (!isVisible()) show();
    raise();
    if (windowHandle() != nullptr && windowHandle()->isExposed()) {
      repaint();
    } else {
      update();
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ZOrderChange || type == QEvent::Show || type == QEvent::WindowActivate) && isVisible()) {
      auto* window = qobject_cast<QWidget*>(watched);
      if (window != nullptr && window != this && window->isWindow()) raise();
    }
    return false;
  }

  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(e->rect(), drawn_, e->rect());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(e->rect(), inverted_, e->rect());
  }

private:
  // What the screen shows in the area now (desktop coordinates); null where the display gives no grab.
  QImage Grab(const QRect& area) const {
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return QImage();
    const QRect local = area.translated(-screen->geometry().topLeft());
    const QPixmap grab = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    if (grab.isNull() || grab.size() != area.size()) return QImage();
    return grab.toImage().convertToFormat(QImage::Format_RGB32);
  }

  QRect desktop_;
  QImage drawn_;
  QImage inverted_;
};

ScreenOverlay*& OverlayPointer() {
  static ScreenOverlay* overlay = nullptr;
  return overlay;
}

ScreenOverlay* Overlay() {
  ScreenOverlay*& overlay = OverlayPointer();
  // Only an application with widgets can show the overlay.
  if (overlay == nullptr && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    overlay = new ScreenOverlay();
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { OverlayPointer() = nullptr; });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
      delete OverlayPointer();
      OverlayPointer() = nullptr;
    });
  }
  return overlay;
}

}  // namespace

TScreenCanvas::TScreenCanvas() = default;

TScreenCanvas::~TScreenCanvas() { FreeHandle(); }

forms::TCanvas& TScreenCanvas::Canvas() {
  if (!painter_) {
    ScreenOverlay* overlay = Overlay();
    static QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
    painter_ = std::make_unique<QPainter>(overlay != nullptr ? &overlay->Drawn() : &none);
    if (overlay != nullptr) painter_->translate(-overlay->Desktop().topLeft());
    painter_->translate(origin_);
    canvas_ = std::make_unique<forms::TCanvas>(*painter_);
  }
  return *canvas_;
}

void TScreenCanvas::FreeHandle() {
  if (!painter_) return;
  canvas_.reset();
  painter_.reset();
  if (ScreenOverlay* overlay = OverlayPointer()) overlay->Refresh();
}

void TScreenCanvas::SetOrigin(int x, int y) {
  if (painter_) painter_->translate(QPoint(x, y) - origin_);
  origin_ = QPoint(x, y);
}

void TScreenCanvas::Erase() {
  if (ScreenOverlay* overlay = OverlayPointer()) {
    overlay->Drawn().fill(Qt::transparent);
    overlay->Refresh();
  }
}

void PaintInverseRect(const QPoint& rectOrg, const QPoint& rectEnd) {
  const int left = std::min(rectOrg.x(), rectEnd.x()), right = std::max(rectOrg.x(), rectEnd.x());
  const int top = std::min(rectOrg.y(), rectEnd.y()), bottom = std::max(rectOrg.y(), rectEnd.y());
  if (left == right || top == bottom) return;
  const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  if (ScreenOverlay* overlay = Overlay()) overlay->Invert(rect, [](int, int) { return true; });
}

void DrawInvertFrame(const QRect& screenRect, int width) {
  ScreenOverlay* overlay = Overlay();
  if (overlay == nullptr) return;
  QRect ring = screenRect;
  for (int i = 0; i < width && ring.isValid(); ++i) {
    const QRect inner = ring.adjusted(1, 1, -1, -1);
    // The focus frame's dots: every other pixel of the frame's edge, in step across the whole screen.
    overlay->Invert(ring, [&](int x, int y) { return !inner.contains(x, y) && ((x + y) & 1) == 0; });
    ring = inner;
  }
}

QWidget* ScreenOverlayWindow() {
  ScreenOverlay* overlay = OverlayPointer();
  return overlay != nullptr && overlay->isVisible() ? overlay : nullptr;
}

}  // namespace controls
