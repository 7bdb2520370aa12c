// The form library's graphics classes over Qt 6: colours, rectangles, the graphic base with its change and
// progress notifications, the bitmap (a QImage with the pixel format it was made in) and the canvas (a
// QPainter). The exceptions of the graphics classes belong to the library's own hierarchy.
#pragma once

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/forms/GraphicTypes.h"

namespace forms {

QRgb ColorToQRgb(TColor c);
TColor QRgbToColor(QRgb c);

class TCanvas;

// The lock of a bitmap's canvas (recursive). A copied bitmap gets a lock of its own.
class TCanvasLock {
public:
  TCanvasLock() = default;
  TCanvasLock(const TCanvasLock&) {}
  TCanvasLock& operator=(const TCanvasLock&) { return *this; }
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

private:
  std::recursive_mutex mutex_;
};

// The base of pictures: a change event, a progress event, the palette-modified and transparent flags, and
// the assignment protocol (Assign asks the destination first and falls back to the source's AssignTo).
class TGraphic {
public:
  using TNotifyEvent = std::function<void(TGraphic* sender)>;
  using TProgressEvent = std::function<void(TGraphic* sender, TProgressStage stage, int percent, bool redraw,
                                            const TRect& rect, const std::string& message)>;

  virtual ~TGraphic() = default;
  virtual const char* ClassName() const = 0;

  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
  virtual bool GetTransparent() const { return transparent_; }
  virtual void SetTransparent(bool value);
  virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

  // Takes the source's picture; the default hands the work to the source's AssignTo.
  virtual void Assign(const TGraphic* source);
  // Gives this picture to the destination; the default refuses.
  virtual void AssignTo(TGraphic* dest) const;

  bool PaletteModified = false;
  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

  // Fires OnChange.
  virtual void Changed();
  void Progress(TGraphic* sender, TProgressStage stage, int percent, bool redraw, const TRect& rect,
                const std::string& message);

protected:
  // Raises EConvertError for an assignment that neither side can carry out.
  [[noreturn]] static void RefuseAssign(const TGraphic* source, const TGraphic* dest);
  [[noreturn]] static void RefuseAssign(const char* sourceClass, const char* destClass);

  bool transparent_ = false;
};

// A bitmap: a QImage (Mono, Indexed8 or RGB32) with the pixel format it stands for (a 4-bit bitmap is an
// Indexed8 image with 16 colours). A bitmap without an image has no handle.
class TBitmap : public TGraphic {
public:
  TBitmap() = default;
  const char* ClassName() const override { return "TBitmap"; }

  bool GetEmpty() const override { return image_.isNull(); }
  int GetWidth() const override { return image_.isNull() ? 0 : image_.width(); }
  int GetHeight() const override { return image_.isNull() ? 0 : image_.height(); }
  void SetWidth(int value) override { SetSize(value, GetHeight()); }
  void SetHeight(int value) override { SetSize(GetWidth(), value); }
  void SetSize(int width, int height);
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  void Assign(const TGraphic* source) override;

  bool HandleAllocated() const { return !image_.isNull(); }
  TPixelFormat PixelFormat() const { return image_.isNull() ? TPixelFormat::pfDevice : format_; }
  bool Monochrome() const { return monochrome_; }
  void SetMonochrome(bool value) { monochrome_ = value; }
  // The colour table of an indexed bitmap (empty for true colour): the bitmap's palette.
  QList<QRgb> Palette() const { return image_.colorTable(); }
  bool HasPalette() const { return !image_.isNull() && !image_.colorTable().isEmpty(); }

  const QImage& Image() const { return image_; }
  // Takes an image; its format decides the pixel format unless one is given (pf4bit for Indexed8).
  void SetImage(QImage image, TPixelFormat format = TPixelFormat::pfCustom);
  void FreeImage();

  // The colour left out when the bitmap is drawn transparently; clDefault takes the bottom-left pixel.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor c) { transparentColor_ = c; }

  // The pixel colour at (x, y), clNone outside the bitmap.
  TColor Pixel(int x, int y) const;

  // The image to paint into (hold the canvas lock while painting where other threads draw the bitmap).
  QImage& MutableImage() { return image_; }
  TCanvasLock& Canvas() const { return canvas_; }
  // Once set (and never cleared), every Draw of a bitmap that is not empty holds its canvas lock.
  static void LockCanvasOnDraw() { lockCanvasOnDraw_.store(true); }
  static bool LocksCanvasOnDraw() { return lockCanvasOnDraw_.load(); }

private:
  static inline std::atomic<bool> lockCanvasOnDraw_{false};
  mutable TCanvasLock canvas_;
  QImage image_;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  bool monochrome_ = false;
  TColor transparentColor_ = clDefault;
};

// A canvas over a QPainter: drawing pictures into rectangles and clipping that can be saved and restored.
class TCanvas {
public:
  explicit TCanvas(QPainter& painter) : painter_(painter) {}
  QPainter& Painter() { return painter_; }
  // Draws the picture scaled into the rectangle.
  void StretchDraw(const TRect& rect, const TGraphic& graphic);
  void Draw(int x, int y, const TGraphic& graphic);
  // Draws an image scaled into the rectangle, leaving out the pixels of one colour.
  void StretchDrawTransparent(const TRect& rect, const QImage& image, TColor transparent);
  void SaveState() { painter_.save(); }
  void RestoreState() { painter_.restore(); }
  void IntersectClip(const TRect& rect);

private:
  QPainter& painter_;
};

}  // namespace forms
