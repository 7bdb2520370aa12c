/*
 * Keeps a strip of glyphs in one bitmap and the index of the glyph being shown. Each setter writes
 * its state under the control's lock, recomputes the cell bounds when needed and then calls
 * PictureChanged outside the lock to resize and repaint. The timer calls TimerExpired, which
 * advances glyphNum_, steps over the inactive glyph and shows the step through ShowStep.
 * DoPaintImage copies the shown cell out of the strip under the bitmap's canvas lock and draws it
 * stretched, centred or at the origin.
 */
#include "controls/AnimatedImage.h"

#include <mutex>

namespace controls {

using forms::TColor;
using forms::TRect;

// The timer starts disabled with a 100 ms step. Every change of the glyph bitmap runs
// ImageChanged, which derives the transparent colour and the glyph count again.
TAnimatedImage::TAnimatedImage(QWidget* parent)
    : TZxAnimatedControl(parent), glyph_(std::make_unique<forms::TBitmap>()) {
  timer_->SetEnabled(false);
  timer_->SetInterval(100);
  SetGraphic(glyph_.get());
  glyph_->OnChange = [this](forms::TGraphic*) { ImageChanged(); };
}

// The events and the glyph's change handler are cleared first, so stopping calls no user code. The
// timer is destroyed before the graphic is unhooked.
TAnimatedImage::~TAnimatedImage() {
  OnFrameChanged = nullptr;
  OnStart = nullptr;
  OnStop = nullptr;
  glyph_->OnChange = nullptr;
  SetActive(false);
  SetDestroying();
  timer_.reset();
  SetGraphic(nullptr);
}

void TAnimatedImage::Loaded() {
  // Bounds are computed from the glyph count read with the form, which may have been set before
  // the glyph was.
  ResetImageBounds();
  UpdateInactive();
}

void TAnimatedImage::SetGlyph(const forms::TBitmap& bitmap) {
  {
    // Assigns under the lock so a timer step never paints a half-copied bitmap.
    std::lock_guard<TZxImageControl> lock(*this);
    glyph_->Assign(&bitmap);
  }
  ImageChanged();
}

void TAnimatedImage::ImageChanged() {
  {
    std::lock_guard<TZxImageControl> lock(*this);
    // An empty glyph gives clNone. Otherwise the value is the glyph's colour with the bit
    // 0x02000000 masked off, the same value TransparentStored compares against.
    transparentColor_ = glyph_->GetEmpty() ? forms::clNone : glyph_->TransparentColor() & ~TColor(0x02000000);
    DefineBitmapSize();
  }
  PictureChanged();
}

// Derives the count from the strip's shape. Horizontally the width must be a whole multiple of the
// height: 160 by 32 gives 5 glyphs. Otherwise the whole bitmap is one glyph. The shown index
// always returns to 0.
void TAnimatedImage::DefineBitmapSize() {
  std::lock_guard<TZxImageControl> lock(*this);
  numGlyphs_ = 1;
  glyphNum_ = 0;
  imageWidth_ = imageHeight_ = 0;
  const int w = glyph_->GetWidth(), h = glyph_->GetHeight();
  if (orientation_ == goHorizontal && h > 0 && w % h == 0)
    numGlyphs_ = w / h;
  else if (orientation_ == goVertical && w > 0 && h % w == 0)
    numGlyphs_ = h / w;
  ResetImageBounds();
}

void TAnimatedImage::ResetImageBounds() {
  // Raising a count of zero or less to 1 keeps the divisions below from dividing by zero. Integer
  // division drops any remainder: a width of 100 with 3 glyphs gives cells 33 wide.
  if (numGlyphs_ <= 0) numGlyphs_ = 1;
  if (orientation_ == goVertical) {
    imageWidth_ = glyph_->GetWidth();
    imageHeight_ = glyph_->GetHeight() / numGlyphs_;
  } else {
    imageWidth_ = glyph_->GetWidth() / numGlyphs_;
    imageHeight_ = glyph_->GetHeight();
  }
}

void TAnimatedImage::UpdateInactive() {
  // Only while stopped, and only when the inactive glyph names an existing glyph, does the index
  // jump to it. The lock is taken only when a change is due.
  if (!active_ && inactiveGlyph_ >= 0 && inactiveGlyph_ < numGlyphs_ && glyphNum_ != inactiveGlyph_) {
    std::lock_guard<TZxImageControl> lock(*this);
    glyphNum_ = inactiveGlyph_;
  }
}

void TAnimatedImage::SetOrientation(TGlyphOrientation value) {
  if (value == orientation_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    orientation_ = value;
  }
  ImageChanged();
}

void TAnimatedImage::SetOpaque(bool value) {
  if (value == opaque_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    opaque_ = value;
  }
  PictureChanged();
}

void TAnimatedImage::SetTransparentColor(TColor value) {
  if (value == transparentColor_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    transparentColor_ = value;
  }
  PictureChanged();
}

void TAnimatedImage::SetStretch(bool value) {
  if (value == stretch_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    stretch_ = value;
  }
  PictureChanged();
  // While running, the control is also painted at once so the new layout shows before the next
  // step.
  if (active_) DoPaintControl();
}

void TAnimatedImage::SetCenter(bool value) {
  if (value == center_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    center_ = value;
  }
  PictureChanged();
  if (active_) DoPaintControl();
}

void TAnimatedImage::SetAutoSize(bool value) {
  if (value == autoSize_) return;
  // Takes no lock. Turning auto-size on resizes to one cell at once; turning it off keeps the
  // current size.
  autoSize_ = value;
  if (value) AdjustSize();
}

void TAnimatedImage::SetGlyphNum(int value) {
  // Out-of-range indices are ignored: with 4 glyphs, 4 and -1 do nothing. While stopped,
  // UpdateInactive may then replace the chosen index with the inactive glyph.
  if (value == glyphNum_ || value < 0 || value >= numGlyphs_) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    glyphNum_ = value;
    UpdateInactive();
  }
  FrameChanged();
  PictureChanged();
}

void TAnimatedImage::SetInactiveGlyph(int value) {
  // Any negative value means no inactive glyph. While loading, an index beyond the current count
  // is accepted, because the count may be read later.
  if (value < 0) value = -1;
  if (value == inactiveGlyph_ || (value >= numGlyphs_ && !loading_)) return;
  {
    std::lock_guard<TZxImageControl> lock(*this);
    inactiveGlyph_ = value;
    UpdateInactive();
  }
  FrameChanged();
  PictureChanged();
}

void TAnimatedImage::SetNumGlyphs(int value) {
  {
    std::lock_guard<TZxImageControl> lock(*this);
    numGlyphs_ = value;
    // If the inactive glyph falls outside the new count, it is cleared and the shown index returns
    // to 0. There is no range check on value itself; ResetImageBounds turns 0 or less into 1.
    if (inactiveGlyph_ < numGlyphs_) {
      UpdateInactive();
    } else {
      inactiveGlyph_ = -1;
      glyphNum_ = 0;
    }
    ResetImageBounds();
  }
  FrameChanged();
  PictureChanged();
}

void TAnimatedImage::SetActive(bool value) {
  if (value == active_) return;
  if (value) {
    // active_ follows whether the timer really runs.
    active_ = StartTimer();
    Start();
  } else {
    // The timer stops before the switch to the inactive glyph, so no step overwrites it.
    StopTimer();
    active_ = false;
    UpdateInactive();
    FrameChanged();
    Stop();
    PictureChanged();
  }
}

int TAnimatedImage::ShownGlyph() const {
  // With 4 glyphs and inactive glyph 0, a stopped control shows 0 and a running one shows
  // glyphNum_.
  if (!active_ && inactiveGlyph_ >= 0 && inactiveGlyph_ < numGlyphs_) return inactiveGlyph_;
  return glyphNum_;
}

void TAnimatedImage::TimerExpired() {
  // A step is skipped rather than waited for while a paint is in progress, while hidden, without a
  // parent or with fewer than two glyphs.
  if (Drawing() || isHidden() || numGlyphs_ <= 1 || parentWidget() == nullptr) return;
  std::lock_guard<TZxImageControl> lock(*this);
  int next = glyphNum_ + 1 >= numGlyphs_ ? 0 : glyphNum_ + 1;
  // Wraps and steps over the inactive glyph: with 4 glyphs, inactive 0 and glyphNum_ 3, next wraps
  // to 0 and becomes 1.
  if (next == inactiveGlyph_) next = next + 1 >= numGlyphs_ ? 0 : next + 1;
  glyphNum_ = next;
  // Called with the lock still held. ShowStep is told whether a frame handler exists so it can
  // send the event to the GUI thread.
  ShowStep(OnFrameChanged != nullptr);
}

bool TAnimatedImage::TransparentStored() const {
  const TColor own = glyph_->GetEmpty() ? forms::clNone : glyph_->TransparentColor() & ~TColor(0x02000000);
  // With an empty glyph, only clNone counts as not stored.
  return !(transparentColor_ == own && (!glyph_->GetEmpty() || transparentColor_ == forms::clNone));
}

void TAnimatedImage::AdjustSize() {
  // Resizes to one cell, not the whole strip.
  if (loading_ || !autoSize_ || imageWidth_ <= 0 || imageHeight_ <= 0) return;
  resize(imageWidth_, imageHeight_);
}

bool TAnimatedImage::CanAutoSize(int& newWidth, int& newHeight) const {
  if (glyph_->GetEmpty()) return true;
  newWidth = imageWidth_;
  newHeight = imageHeight_;
  return true;
}

void TAnimatedImage::DoPaintImage(forms::TCanvas& canvas) {
  const int index = ShownGlyph();
  // Horizontally, cells 32 wide at index 2 give a source x of 64. When centring a cell larger than
  // the control, the offsets go negative: a 20-wide control and a 32-wide cell give x = -6.
  if (imageWidth_ <= 0 || imageHeight_ <= 0) return;
  const QRect source = orientation_ == goVertical ? QRect(0, index * imageHeight_, imageWidth_, imageHeight_)
                                                   : QRect(index * imageWidth_, 0, imageWidth_, imageHeight_);
  TRect dest;
  if (stretch_)
    dest = {0, 0, width(), height()};
  else if (center_)
    dest = forms::Bounds((width() - imageWidth_) / 2, (height() - imageHeight_) / 2, imageWidth_, imageHeight_);
  else
    dest = {0, 0, imageWidth_, imageHeight_};
  // The cell is copied under the glyph's canvas lock, so the copy never overlaps another drawing
  // of the bitmap.
  std::lock_guard<forms::TCanvasLock> bitmapCanvas(glyph_->Canvas());
  const QImage cell = glyph_->Image().copy(source);
  if (transparentColor_ != forms::clNone)
    canvas.StretchDrawTransparent(dest, cell, transparentColor_);
  else
    canvas.Painter().drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), cell);
}

void TAnimatedImage::FrameChanged() {
  if (OnFrameChanged) OnFrameChanged(this);
}
void TAnimatedImage::Start() {
  // Start and Stop events stay silent while loading.
  if (!loading_ && OnStart) OnStart(this);
}
void TAnimatedImage::Stop() {
  if (!loading_ && OnStop) OnStop(this);
}

}  // namespace controls
