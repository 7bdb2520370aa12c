/*
 * Shows an animated GIF in a control: it owns a TGIFImage, a timer moves frameIndex_ forward, and
 * each frame is composed onto a cached bitmap following the frames' disposal methods before being
 * drawn stretched, centred or at the origin. frameIndex_, the cache and the drawing flags are
 * changed under a lock on the control itself, because timer steps may run while setters or
 * painting work. GetFrameBitmap reuses the cached composition when the next frame follows on and
 * rebuilds it from an earlier full frame otherwise. The destructor clears callbacks and stops the
 * timer before freeing the cache and the image.
 */
#include "controls/GIFCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <mutex>

#include "platform/forms/Guard.h"

namespace controls {

using forms::TBitmap;
using forms::TColor;
using forms::TRect;

namespace {

TRect FrameRect(TGIFFrame& frame) {
  const forms::TPoint at = frame.GetTopLeft();
  return forms::Bounds(at.x, at.y, frame.GetWidth(), frame.GetHeight());
}

void Fill(QPainter& painter, const TRect& r, TColor brush) {
  painter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), QColor(forms::ColorToQRgb(brush)));
}

}  // namespace

TZxGIFAnimator::TZxGIFAnimator(QWidget* parent)
    : TZxAnimatedControl(parent), image_(std::make_unique<TGIFImage>()) {
  SetGraphic(image_.get());
  // The image's change notice routes to ImageChanged, which drops the cache and resets the timer
  // interval for the new picture.
  image_->OnChange = [this](forms::TGraphic*) { ImageChanged(); };
}

TZxGIFAnimator::~TZxGIFAnimator() {
  // Callbacks are cleared first so that stopping the animation below fires none of them into code
  // that may already be gone.
  OnStart = nullptr;
  OnStop = nullptr;
  OnChange = nullptr;
  OnFrameChanged = nullptr;
  SetAnimate(false);
  SetDestroying();
  // The timer (and whatever its thread still does) goes before the pictures it draws.
  timer_.reset();
  FreeCache();
  // The image's callback is cleared before the image goes, so no notice reaches this
  // half-destroyed control.
  image_->OnChange = nullptr;
  SetGraphic(nullptr);
  image_.reset();
}

void TZxGIFAnimator::SetImage(const TGIFImage& image) {
  std::lock_guard<TZxImageControl> lock(*this);
  image_->Assign(&image);
}

void TZxGIFAnimator::FreeCache() {
  cache_.reset();
  // -1 marks an empty cache, so no index matches it in GetFrameBitmap.
  cachedIndex_ = -1;
  cachedTransparent_ = forms::clNone;
}

void TZxGIFAnimator::ImageChanged() {
  {
    std::lock_guard<TZxImageControl> lock(*this);
    FreeCache();
    // The control follows the image's own frame index and delay once the picture changes.
    frameIndex_ = image_->GetFrameIndex();
    if (frameIndex_ >= 0 && image_->GetCount() > 0) timer_->SetInterval(uint32_t(GetDelayTime()));
  }
  // Notices go out after the lock is released.
  PictureChanged();
  Change();
}

int TZxGIFAnimator::GetDelayTime() const {
  const int count = image_->GetCount();
  // A single frame, or an index outside the image, gives 0.
  if (frameIndex_ < 0 || frameIndex_ >= count || count < 2) return 0;
  const int delay = image_->GetFrame(frameIndex_)->GetAnimateInterval();
  // e.g. a frame interval of 0 or 10 becomes 50, and 20000 becomes 10000.
  return std::clamp(delay, 50, 10000);
}

void TZxGIFAnimator::SetFrameIndex(int index) {
  // Out-of-range and unchanged indexes are ignored without any notice.
  if (index == frameIndex_ || index >= image_->GetCount() || index < 0) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    frameIndex_ = index;
    if (image_->GetCount() > 0) timer_->SetInterval(uint32_t(GetDelayTime()));
  }
  FrameChanged();
  PictureChanged();
}

void TZxGIFAnimator::SetAnimate(bool value) {
  if (value == animate_) return;
  if (value) {
    // animate_ holds what StartTimer reports; OnStart fires in either case.
    animate_ = StartTimer();
    Start();
  } else {
    StopTimer();
    animate_ = false;
    Stop();
    // Repaints so the control shows its still frame after stopping.
    PictureChanged();
  }
}

void TZxGIFAnimator::SetStretch(bool value) {
  if (value == stretch_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    stretch_ = value;
  }
  PictureChanged();
  if (animate_) DoPaintControl();
}

void TZxGIFAnimator::SetCenter(bool value) {
  if (value == center_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    center_ = value;
  }
  PictureChanged();
  if (animate_) DoPaintControl();
}

void TZxGIFAnimator::SetTransparent(bool value) {
  if (value == transparent_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    transparent_ = value;
  }
  PictureChanged();
  if (animate_) DoPaintControl();
}

void TZxGIFAnimator::SetAutoSize(bool value) {
  if (value == autoSize_) return;
  autoSize_ = value;
  // Turning auto-size off keeps the current size.
  if (value) AdjustSize();
}

void TZxGIFAnimator::AdjustSize() {
  if (loading_ || !autoSize_ || image_->GetEmpty()) return;
  // The size is the GIF's logical screen, not one frame's size.
  resize(image_->GetScreenWidth(), image_->GetScreenHeight());
}

bool TZxGIFAnimator::CanAutoSize(int& newWidth, int& newHeight) const {
  if (designing_ || image_->GetEmpty()) return true;
  // With alTop or alBottom only the height is set, with alLeft or alRight only the width, and with
  // alClient neither.
  if (align_ == alNone || align_ == alLeft || align_ == alRight) newWidth = image_->GetScreenWidth();
  if (align_ == alNone || align_ == alTop || align_ == alBottom) newHeight = image_->GetScreenHeight();
  return true;
}

bool TZxGIFAnimator::ShowsParent() const { return image_->GetTransparent() || image_->GetEmpty(); }

TRect TZxGIFAnimator::DestinationRect(int clientWidth, int clientHeight, int bitmapWidth, int bitmapHeight) const {
  if (stretch_) return {0, 0, clientWidth, clientHeight};
  if (center_) {
    // Integer division truncates toward zero: a control smaller than the picture gets negative offsets.
    const int left = (clientWidth - bitmapWidth) / 2;
    const int top = (clientHeight - bitmapHeight) / 2;
    return forms::Bounds(left, top, bitmapWidth, bitmapHeight);
  }
  return {0, 0, bitmapWidth, bitmapHeight};
}

void TZxGIFAnimator::Paint(forms::TCanvas& canvas) {
  PaintImage(canvas);
  // A transparent or empty picture would leave the control invisible while designing, so its
  // bounds are outlined.
  if ((image_->GetTransparent() || image_->GetEmpty()) && designing_) {
    // The control's bounds while the form is designed.
    QPainter& p = canvas.Painter();
    p.save();
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, width() - 1, height() - 1));
    p.restore();
  }
}

void TZxGIFAnimator::DoPaintImage(forms::TCanvas& canvas) {
  // A transparent or empty picture lets the parent show through (ShowsParent): nothing is filled below it.
  if (image_->GetEmpty() || image_->GetScreenWidth() < 1 || image_->GetScreenHeight() < 1) return;
  TColor transparent = forms::clNone;
  TBitmap* bitmap = GetFrameBitmap(frameIndex_, transparent);
  // The bitmap's canvas stays locked while it is read, so a timer step cannot compose into it at
  // the same time.
  std::lock_guard<forms::TCanvasLock> bitmapCanvas(bitmap->Canvas());
  const TRect dest = DestinationRect(width(), height(), bitmap->GetWidth(), bitmap->GetHeight());
  // Transparent drawing needs both a transparent colour found while composing and the control's
  // Transparent property.
  if (transparent != forms::clNone && transparent_)
    canvas.StretchDrawTransparent(dest, bitmap->Image(), transparent);
  else
    canvas.Painter().drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), bitmap->Image());
}

TBitmap* TZxGIFAnimator::GetFrameBitmap(int index, TColor& transparentColor) {
  const int count = image_->GetCount();
  // The index is clamped into the frames: with 5 frames, 9 becomes 4 and -1 becomes 0.
  index = std::max(0, std::min(index, count - 1));
  // The same frame again: the composition is already there.
  if (cache_ && index == cachedIndex_) {
    transparentColor = cachedTransparent_;
    return cache_.get();
  }
  // Only the frame right after the cached one can build on the cache, and only when the cached
  // frame does not restore the previous picture, since that earlier picture is not kept.
  const bool useCache = cache_ && cachedIndex_ >= 0 && index == cachedIndex_ + 1 &&
                        image_->GetFrame(cachedIndex_)->GetDisposalMethod() != dmRestorePrevious;
  std::unique_ptr<TBitmap> fresh;
  TBitmap* bitmap;
  if (useCache) {
    transparentColor = cachedTransparent_;
    bitmap = cache_.get();
  } else {
    FreeCache();
    fresh = std::make_unique<TBitmap>();
    fresh->SetImage(QImage(image_->GetScreenWidth(), image_->GetScreenHeight(), QImage::Format_RGB32),
                    forms::TPixelFormat::pf32bit);
    bitmap = fresh.get();
  }
  try {
    std::lock_guard<forms::TCanvasLock> bitmapCanvas(bitmap->Canvas());
    QPainter painter(&bitmap->MutableImage());
    forms::TCanvas canvas(painter);
    TColor brush = cacheBrush_;
    if (useCache) {
      TGIFFrame& previous = *image_->GetFrame(cachedIndex_);
      // Going forward by one frame, only the previous frame's disposal is applied before the new
      // frame is drawn over it.
      if (previous.GetDisposalMethod() == dmRestoreBackground) Fill(painter, FrameRect(previous), brush);
    } else {
      // Counts full rebuilds.
      ++fullCompositions_;
      const int current = image_->GetFrameIndex();
      // The transparent colour comes from the image's current frame, not from index.
      const TColor frameTransparent =
          current >= 0 && current < count ? image_->GetFrame(current)->GetTransparentColor() : forms::clNone;
      if (frameTransparent != forms::clNone) {
        // The bitmap is true colour: the device's nearest colour is the colour itself.
        transparentColor = frameTransparent & 0xFFFFFF;
        brush = transparentColor;
      } else if (image_->GetBackgroundColor() != forms::clNone && image_->GetTransparent()) {
        brush = image_->GetBackgroundColor() & 0xFFFFFF;
      } else {
        brush = clWindowColor;
      }
      Fill(painter, {0, 0, bitmap->GetWidth(), bitmap->GetHeight()}, brush);
      // The start frame: the last one up to the index that covers the whole picture and hides all before it.
      // An opaque frame before the index that restores the previous picture hides nothing once it is gone.
      int start = 0;
      // e.g. with frames 0 to 4 where frame 2 is opaque and covers the whole screen, index 4
      // starts at 2 and frames 2 and 3 are replayed before 4 is drawn.
      for (int i = index; i >= 0; --i) {
        TGIFFrame& f = *image_->GetFrame(i);
        const forms::TPoint at = f.GetTopLeft();
        const bool covers = at.x == 0 && at.y == 0 && f.GetWidth() == image_->GetScreenWidth() &&
                            f.GetHeight() == image_->GetScreenHeight();
        const TDisposalMethod disposal = f.GetDisposalMethod();
        const bool opaque = f.GetTransparentColor() == forms::clNone && (i == index || disposal != dmRestorePrevious);
        if (covers && (opaque || (disposal == dmRestoreBackground && i < index))) {
          start = i;
          break;
        }
      }
      for (int i = start; i < index; ++i) {
        TGIFFrame& f = *image_->GetFrame(i);
        const TDisposalMethod disposal = f.GetDisposalMethod();
        // Frames that restore the previous picture are neither drawn nor filled, so the picture
        // stays as it was before them.
        if (disposal == dmUndefined || disposal == dmLeave)
          f.Draw(canvas, FrameRect(f), true);
        else if (disposal == dmRestoreBackground && i > start)
          Fill(painter, FrameRect(f), brush);
      }
    }
    TGIFFrame& frame = *image_->GetFrame(index);
    frame.Draw(canvas, FrameRect(frame), true);
    painter.end();
    if (!useCache && transparentColor != forms::clNone && transparent_) {
      bitmap->SetTransparentColor(transparentColor);
      bitmap->SetTransparent(true);
    }
    // The brush is kept so that later one-step updates fill disposed areas with the colour the
    // full composition used.
    cacheBrush_ = brush;
  } catch (...) {
    // A composition that failed half way is no cache.
    FreeCache();
    throw;
  }
  // A fresh bitmap becomes the cache only once composing succeeded; on failure the unique_ptr
  // frees it.
  if (fresh) cache_ = std::move(fresh);
  cachedIndex_ = index;
  cachedTransparent_ = transparentColor;
  return cache_.get();
}

void TZxGIFAnimator::TimerExpired() {
  const int count = image_->GetCount();
  // Nothing moves while the control is hidden, has fewer than two frames or has no parent.
  if (isHidden() || count < 2 || parentWidget() == nullptr) return;
  std::lock_guard<TZxImageControl> lock(*this);
  // The index wraps to 0 after the last frame: with 3 frames it runs 0, 1, 2, 0.
  frameIndex_ = frameIndex_ + 1 >= count ? 0 : frameIndex_ + 1;
  {
    struct AfterPaint {
      TZxGIFAnimator& self;
      // Being a destructor, it resets the timer interval for the new frame even when ShowStep
      // throws.
      ~AfterPaint() {
        if (self.frameIndex_ >= 0 && self.frameIndex_ < self.image_->GetCount())
          self.timer_->SetInterval(uint32_t(self.GetDelayTime()));
      }
    } after{*this};
    ShowStep(OnFrameChanged != nullptr);
  }
  // Without looping, the animation stops once it has wrapped back to frame 0, so frame 0 is left
  // showing.
  if (!loop_ && frameIndex_ == 0) {
    // TimerDeactivate stops the timer and fires OnStop, so with asynchronous drawing it is handed
    // to the timer's Synchronize rather than called here.
    if (asyncDrawing_)
      timer_->Synchronize([this] { TimerDeactivate(); });
    else
      TimerDeactivate();
  }
}

void TZxGIFAnimator::TimerDeactivate() {
  SetAnimate(false);
  if (designing_ && OnDesignerModified) OnDesignerModified();
}

void TZxGIFAnimator::Change() {
  if (OnChange) OnChange(this);
}

void TZxGIFAnimator::FrameChanged() {
  if (OnFrameChanged) OnFrameChanged(this);
}

void TZxGIFAnimator::Start() {
  if (OnStart) OnStart(this);
}

void TZxGIFAnimator::Stop() {
  if (OnStop) OnStop(this);
}

void TZxGIFAnimator::mousePressEvent(QMouseEvent* event) {
  TZxImageControl::mousePressEvent(event);
  // OnClick fires on the press, after the base class has handled it.
  if (OnClick) forms::Guarded("", [this] { OnClick(this); });
}

void TZxGIFAnimator::mouseDoubleClickEvent(QMouseEvent* event) { TZxImageControl::mouseDoubleClickEvent(event); }

}  // namespace controls
