// The GIF animator: shows one frame of a GIF image at a time, composed over the frames before it as their
// disposal methods require, and can step the frames itself with its threaded timer at the delays the
// image gives. Stepping to the next frame draws only that frame over the cached composition; a jump, a
// frame that restores the previous picture or a new image compose again from a frame that covers the
// whole picture.
#pragma once

#include <functional>
#include <atomic>
#include <memory>

#include "controls/AnimatedControl.h"
#include "controls/ZxGIF.h"

namespace controls {

// The platform's window colour, behind pictures that say nothing else.
inline constexpr forms::TColor clWindowColor = forms::clWhite;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TZxGIFAnimator : public TZxAnimatedControl {
public:
  using TNotifyEvent = std::function<void(TZxGIFAnimator* sender)>;

  explicit TZxGIFAnimator(QWidget* parent = nullptr);
  ~TZxGIFAnimator() override;

  TGIFImage& Image() { return *image_; }
  // Takes a copy of the image (the data is shared, the frames copied).
  void SetImage(const TGIFImage& image);

  int FrameIndex() const { return frameIndex_; }
  void SetFrameIndex(int index);
  bool Animate() const { return animate_; }
  void SetAnimate(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool Loop() const { return loop_; }
  void SetLoop(bool value) { loop_ = value; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign value) { align_ = value; }
  bool Loading() const { return loading_; }
  void SetLoading(bool value) { loading_ = value; }
  bool Designing() const { return designing_; }
  void SetDesigning(bool value) { designing_ = value; }

  TNotifyEvent OnStart, OnStop, OnChange, OnFrameChanged, OnClick;
  // Told when the animation stops by itself at design time (the form's designer marks the form modified).
  std::function<void()> OnDesignerModified;

  // The frame's delay in milliseconds (50 to 10000), 0 for a still image or a frame index out of range.
  int GetDelayTime() const;
  // The composed picture of a frame; transparentColor is in-out (clNone when the picture has none).
  forms::TBitmap* GetFrameBitmap(int index, forms::TColor& transparentColor);
  // The timer's handler: steps to the next frame and paints it.
  void TimerExpired() override;
  void TimerDeactivate();

  // Which sizes may the control take; false never (the answer is always yes).
  bool CanAutoSize(int& newWidth, int& newHeight) const;
  // The destination of the frame bitmap in a client area of the given size.
  forms::TRect DestinationRect(int clientWidth, int clientHeight, int bitmapWidth, int bitmapHeight) const;

  // How often a frame was composed from its start frame rather than over the cache.
  int FullCompositions() const { return fullCompositions_; }

  void Paint(forms::TCanvas& canvas) override;

protected:
  void DoPaintImage(forms::TCanvas& canvas) override;
  void AdjustSize() override;
  bool ShowsParent() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  virtual void Change();
  void FrameChanged() override;
  virtual void Start();
  virtual void Stop();

private:
  void ImageChanged();
  void FreeCache();

  bool animate_ = false;
  std::unique_ptr<TGIFImage> image_;
  std::atomic<int> frameIndex_{0};
  bool stretch_ = false;
  bool loop_ = true;
  bool center_ = false;
  bool transparent_ = true;
  std::unique_ptr<forms::TBitmap> cache_;
  int cachedIndex_ = -1;
  forms::TColor cachedTransparent_ = forms::clNone;
  forms::TColor cacheBrush_ = clWindowColor;
  bool autoSize_ = true;
  TAlign align_ = alNone;
  bool loading_ = false;
  bool designing_ = false;
  int fullCompositions_ = 0;
};

}  // namespace controls
