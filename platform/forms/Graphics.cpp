/*
 * Implements the graphic base's change and progress events and its assignment protocol, the
 * QImage-backed bitmap, and the canvas's drawing over a QPainter. An assignment goes first to the
 * destination's Assign; the base version hands it to the source's AssignTo, which by default
 * raises EConvertError. So a pair of classes that neither side handles ends in that exception. A
 * bitmap draws itself through the canvas, holding its own canvas lock only once LockCanvasOnDraw
 * has been called.
 */
#include "platform/forms/Graphics.h"

#include "platform/forms/SysColors.h"

namespace forms {

QRgb ColorToQRgb(TColor c) {
  c = ColorToRGB(c);
  return qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

TColor QRgbToColor(QRgb c) { return RGBColor(qRed(c), qGreen(c), qBlue(c)); }

void TGraphic::SetTransparent(bool value) {
  if (value != transparent_) {
    transparent_ = value;
    Changed();
  }
}

void TGraphic::Assign(const TGraphic* source) {
  // A null source raises, for example, "Cannot assign a nil to a TBitmap".
  if (source == nullptr) RefuseAssign("nil", ClassName());
  source->AssignTo(this);
}

void TGraphic::AssignTo(TGraphic* dest) const { RefuseAssign(this, dest); }

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

void TGraphic::Progress(TGraphic* sender, TProgressStage stage, int percent, bool redraw, const TRect& rect,
                        const std::string& message) {
  if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, message);
}

void TGraphic::RefuseAssign(const TGraphic* source, const TGraphic* dest) {
  RefuseAssign(source ? source->ClassName() : "nil", dest ? dest->ClassName() : "nil");
}

void TGraphic::RefuseAssign(const char* sourceClass, const char* destClass) {
  throw EConvertError(std::string("Cannot assign a ") + sourceClass + " to a " + destClass);
}

void TBitmap::SetSize(int width, int height) {
  // An unchanged size returns without firing Changed. A width or height of 0 or less drops the
  // image, so both dimensions then read 0.
  if (width == GetWidth() && height == GetHeight()) return;
  if (width <= 0 || height <= 0) {
    image_ = QImage();
  } else {
    // The new image keeps the old format and colour table, but its pixels are cleared to 0, not
    // copied. A bitmap without an image starts as RGB32.
    QImage next(width, height, image_.isNull() ? QImage::Format_RGB32 : image_.format());
    if (!image_.isNull()) next.setColorTable(image_.colorTable());
    next.fill(0);
    image_ = next;
  }
  Changed();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
  if (image_.isNull()) return;
  // Deferred, so the lock is taken only when the global flag is set. The lock is recursive, so a
  // thread already painting under it can still draw.
  std::unique_lock<TCanvasLock> lock(canvas_, std::defer_lock);
  if (LocksCanvasOnDraw()) lock.lock();
  if (GetTransparent())
    canvas.StretchDrawTransparent(rect, image_, TransparentColor());
  else
    canvas.Painter().drawImage(QRect(rect.left, rect.top, rect.Width(), rect.Height()), image_);
}

void TBitmap::Assign(const TGraphic* source) {
  // Unlike the base, a null source empties the bitmap and fires Changed.
  if (source == nullptr) {
    FreeImage();
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    // Self-assignment returns without firing Changed.
    if (bitmap == this) return;
    image_ = bitmap->image_;
    format_ = bitmap->format_;
    monochrome_ = bitmap->monochrome_;
    transparentColor_ = bitmap->transparentColor_;
    transparent_ = bitmap->transparent_;
    Changed();
    return;
  }
  // Any other class falls through to the base, and so to the source's AssignTo.
  TGraphic::Assign(source);
}

void TBitmap::SetImage(QImage image, TPixelFormat format) {
  image_ = std::move(image);
  if (format != TPixelFormat::pfCustom) {
    format_ = format;
  } else {
    switch (image_.format()) {
      case QImage::Format_Mono:
      case QImage::Format_MonoLSB: format_ = TPixelFormat::pf1bit; break;
      case QImage::Format_Indexed8:
        // An Indexed8 image with at most 16 colours counts as pf4bit.
        format_ = image_.colorCount() <= 16 ? TPixelFormat::pf4bit : TPixelFormat::pf8bit;
        break;
      case QImage::Format_RGB888: format_ = TPixelFormat::pf24bit; break;
      case QImage::Format_RGB32:
      case QImage::Format_ARGB32: format_ = TPixelFormat::pf32bit; break;
      default: format_ = TPixelFormat::pfDevice; break;
    }
  }
  Changed();
}

// Fires no Changed; callers such as Assign fire it themselves.
void TBitmap::FreeImage() {
  image_ = QImage();
  format_ = TPixelFormat::pfDevice;
}

TColor TBitmap::TransparentColor() const {
  if (transparentColor_ != clDefault) return transparentColor_;
  if (image_.isNull()) return clDefault;
  // The key colour defaults to the bottom-left pixel; an empty bitmap gives clDefault.
  return Pixel(0, image_.height() - 1);
}

TColor TBitmap::Pixel(int x, int y) const {
  if (image_.isNull() || x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return clNone;
  return QRgbToColor(image_.pixel(x, y));
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) { graphic.Draw(*this, rect); }

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
  // Draws at the graphic's own size, with its top-left corner at (x, y).
  graphic.Draw(*this, Bounds(x, y, graphic.GetWidth(), graphic.GetHeight()));
}

void TCanvas::StretchDrawTransparent(const TRect& rect, const QImage& image, TColor transparent) {
  if (image.isNull()) return;
  // Works on an ARGB32 copy, so the caller's image is left unaltered. Alpha is masked off before
  // comparing, and matching pixels become 0, fully transparent.
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (transparent != clNone && transparent != clDefault) {
    const QRgb key = ColorToQRgb(transparent) & 0x00FFFFFF;
    for (int y = 0; y < argb.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
      for (int x = 0; x < argb.width(); ++x)
        if ((line[x] & 0x00FFFFFF) == key) line[x] = 0;
    }
  }
  painter_.drawImage(QRect(rect.left, rect.top, rect.Width(), rect.Height()), argb);
}

void TCanvas::IntersectClip(const TRect& rect) {
  // Narrows the current clip instead of replacing it; SaveState and RestoreState undo it.
  painter_.setClipRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), Qt::IntersectClip);
}

}  // namespace forms
