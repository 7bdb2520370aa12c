// The image control: a light control that shows a picture and may be repainted from a thread other than
// the GUI thread. It owns a lock, paints through an off-screen buffer under its canvas lock, and off the GUI
// thread paints its picture into that buffer and has the GUI thread show it. HookBitmap makes every drawing
// of a bitmap take the bitmap's canvas lock, so that bitmaps can be drawn while a timer thread repaints.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>

#include "platform/base/CriticalSection.h"
#include "platform/forms/Graphics.h"

namespace controls {

// Once per run: from now on every Draw of a bitmap that is not empty holds that bitmap's canvas lock.
// Later calls do nothing; HookBitmapCount tells how often the hook was really installed.
void HookBitmap();
int HookBitmapCount();

class TZxImageControl : public QWidget {
public:
  explicit TZxImageControl(QWidget* parent = nullptr);
  ~TZxImageControl() override;

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }
  // Lockable, for std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  // The lock of the control's canvas, held while it paints.
  platform::CriticalSection& CanvasLock() { return canvasLock_; }

  forms::TGraphic* Graphic() const { return graphic_; }
  // Read by the animation timer's thread, which skips a step while the control paints.
  bool Drawing() const { return drawing_.load(std::memory_order_relaxed); }

  // The colour the client area is filled with before the picture (the parent's colour unless set).
  forms::TColor Color() const;
  void SetColor(forms::TColor color) { color_ = color; }

  // Paints the control at once: on the GUI thread through a repaint, on another thread into the
  // off-screen buffer, which the GUI thread then shows.
  void DoPaintControl();
  // After any change of picture or layout: the size follows the picture and the control is repainted.
  void PictureChanged();
  // Palettes are realised by the display itself here: there is never a palette to hand on.
  bool DoPaletteChange() { return false; }

  // Fills the client area with Color and draws the picture (DoPaintImage) with drawing on.
  void PaintImage(forms::TCanvas& canvas);
  // Paints the whole control onto the canvas (the platform's Paint).
  virtual void Paint(forms::TCanvas& canvas);

  // Paints the control into an image of its client size, as a paint of the control would show it.
  QImage PaintToImage();

protected:
  virtual void DoPaintImage(forms::TCanvas& canvas) = 0;
  virtual void AdjustSize() {}
  // True when the parent's picture shows behind the control (nothing is filled then).
  virtual bool ShowsParent() const { return false; }

  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

  void SetGraphic(forms::TGraphic* graphic) { graphic_ = graphic; }
  bool Destroying() const { return destroying_; }
  void SetDestroying() { destroying_ = true; }

private:
  // Asks the GUI thread to repaint the control (from any thread).
  void PostUpdate();

  std::atomic<bool> drawing_{false};
  bool paintBuffered_ = false;
  platform::CriticalSection lock_;
  platform::CriticalSection canvasLock_;
  forms::TGraphic* graphic_ = nullptr;
  forms::TColor color_ = forms::clDefault;
  bool destroying_ = false;
  // The picture painted off the GUI thread, shown by the next paint.
  QImage threadBuffer_;
  bool threadBufferFresh_ = false;
};

}  // namespace controls
