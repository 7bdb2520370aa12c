// An image control that plays an animation kept as a strip of equal glyphs in one bitmap, side by side or
// one under another, stepping with its threaded timer. One glyph may be the inactive glyph: shown while
// the animation is stopped and skipped while it runs.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "controls/AnimatedControl.h"

namespace controls {

enum TGlyphOrientation { goHorizontal, goVertical };

class TAnimatedImage : public TZxAnimatedControl {
public:
  using TNotifyEvent = std::function<void(TAnimatedImage* sender)>;

  explicit TAnimatedImage(QWidget* parent = nullptr);
  ~TAnimatedImage() override;

  bool Active() const { return active_; }
  void SetActive(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  TGlyphOrientation Orientation() const { return orientation_; }
  void SetOrientation(TGlyphOrientation value);
  const forms::TBitmap& Glyph() const { return *glyph_; }
  void SetGlyph(const forms::TBitmap& bitmap);
  int GlyphNum() const { return glyphNum_; }
  void SetGlyphNum(int value);
  uint32_t Interval() const { return timer_->Interval(); }
  void SetInterval(uint32_t value) { timer_->SetInterval(value); }
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  int InactiveGlyph() const { return inactiveGlyph_; }
  void SetInactiveGlyph(int value);
  forms::TColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(forms::TColor value);
  bool Opaque() const { return opaque_; }
  void SetOpaque(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  // Whether the form stores TransparentColor (it differs from the colour the glyph gives).
  bool TransparentStored() const;
  int ImageWidth() const { return imageWidth_; }
  int ImageHeight() const { return imageHeight_; }
  bool Loading() const { return loading_; }
  void SetLoading(bool value) { loading_ = value; }
  // After the form has been read.
  void Loaded();

  TNotifyEvent OnFrameChanged, OnStart, OnStop;
  // The timer's handler: steps to the next glyph and paints it.
  void TimerExpired() override;
  bool CanAutoSize(int& newWidth, int& newHeight) const;
  // The glyph the next paint shows.
  int ShownGlyph() const;

protected:
  void DoPaintImage(forms::TCanvas& canvas) override;
  void AdjustSize() override;
  bool ShowsParent() const override { return !opaque_; }
  void FrameChanged() override;
  virtual void Start();
  virtual void Stop();

private:
  void ImageChanged();
  void DefineBitmapSize();
  void ResetImageBounds();
  void UpdateInactive();

  std::atomic<bool> active_{false};
  std::unique_ptr<forms::TBitmap> glyph_;
  int imageWidth_ = 0, imageHeight_ = 0;
  int inactiveGlyph_ = -1;
  TGlyphOrientation orientation_ = goHorizontal;
  int numGlyphs_ = 1;
  std::atomic<int> glyphNum_{0};
  bool center_ = false;
  bool stretch_ = true;
  forms::TColor transparentColor_ = forms::clNone;
  bool opaque_ = false;
  bool autoSize_ = true;
  bool loading_ = false;
};

}  // namespace controls
