// A panel that, while active, hides its child controls and scrolls a list of text lines through its client
// area, upwards or sideways, with a glyph beside the text, like the rolling credits of an about box. The
// scroll moves one pixel a tick of its threaded timer; each frame is composed in a memory image and copied
// to the panel, from the timer's thread when drawing is asynchronous.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ZxTimer.h"
#include "platform/base/CriticalSection.h"
#include "platform/forms/DrawText.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/SysColors.h"

namespace controls {

enum TScrollDirection { sdVertical, sdHorizontal };
enum TGlyphLayout { glGlyphLeft, glGlyphRight, glGlyphTop, glGlyphBottom };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TSecretPanel : public QWidget {
public:
  using TNotifyEvent = std::function<void(TSecretPanel* sender)>;
  using TPanelDrawEvent = std::function<void(TSecretPanel* sender, QPainter& canvas, const forms::TRect& rect)>;

  explicit TSecretPanel(QWidget* parent = nullptr);
  ~TSecretPanel() override;

  bool Active() const { return active_; }
  void SetActive(bool value);
  void Play() { SetActive(true); }
  void Stop() { SetActive(false); }
  bool AsyncDrawing() const { return asyncDrawing_; }
  void SetAsyncDrawing(bool value);
  forms::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(forms::TAlignment value);
  bool Cycled() const { return cycled_; }
  void SetCycled(bool value) { cycled_ = value; }
  const forms::TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(const forms::TBitmap& value);
  TGlyphLayout GlyphLayout() const { return glyphLayout_; }
  void SetGlyphLayout(TGlyphLayout value);
  uint32_t Interval() const { return timer_->Interval(); }
  void SetInterval(uint32_t value) { timer_->SetInterval(value); }
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(const std::vector<std::string>& value);
  TScrollDirection ScrollDirection() const { return direction_; }
  void SetScrollDirection(TScrollDirection value);
  TBevelCut TextStyle() const { return textStyle_; }
  void SetTextStyle(TBevelCut value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  forms::TColor Color() const { return color_; }
  void SetColor(forms::TColor value);
  // The colour of the panel's font, which the text is written in.
  forms::TColor FontColor() const { return fontColor_; }
  void SetFontColor(forms::TColor value);

  TPanelDrawEvent OnPaintClient;
  TNotifyEvent OnStartPlay, OnStopPlay;

  // What tests see: the scroll, its end, the first line shown, the line height and the rectangles.
  int ScrollCount() const { return scrollCount_; }
  int MaxScroll() const { return maxScroll_; }
  int FirstLine() const { return firstLine_; }
  int LineHeight() const { return lineHeight_; }
  forms::TRect TextRect() const { return textRect_; }
  forms::TPoint GlyphOrigin() const { return glyphOrigin_; }
  bool HasMemoryImage() const { return hasMemory_; }
  // The last frame composed (the text rectangle's picture).
  QImage MemoryImage();
  TZxTimer& Timer() { return *timer_; }
  // The panel into an image of its size, as a paint shows it.
  QImage PaintToImage();

  // The timer's callback: one pixel further, and the frame drawn.
  virtual void TimerExpired();

protected:
  virtual void PaintClient(QPainter& painter, const forms::TRect& rect);
  virtual void StartPlay();
  virtual void StopPlay();
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

private:
  void Paint(QPainter& painter);
  int InflateWidth() const;
  void RecalcDrawRect();
  void UpdateMemoryImage();
  void PaintText();
  void Rebuild();
  void HideChildren();
  void ShowChildren();
  void PostUpdate();

  std::atomic<bool> active_{false};
  // The layout reads right to left (taken under the memory lock for the frames of the timer's thread).
  bool rightToLeft_ = false;
  bool asyncDrawing_ = true;
  forms::TAlignment alignment_ = forms::taCenter;
  bool cycled_ = false;
  forms::TBitmap glyph_;
  TGlyphLayout glyphLayout_ = glGlyphLeft;
  std::vector<std::string> lines_;
  TScrollDirection direction_ = sdVertical;
  TBevelCut textStyle_ = bvNone;
  TBevelCut bevelOuter_ = bvLowered;
  TBevelCut bevelInner_ = bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  forms::TColor color_ = forms::clBtnFace;
  std::atomic<int> scrollCount_{0};
  int maxScroll_ = 0;
  int firstLine_ = 0;
  int lineHeight_ = 1;
  forms::TRect textRect_, paintRect_;
  forms::TPoint glyphOrigin_;
  // The memory image and the frame shown, each under its own lock.
  platform::CriticalSection memoryLock_;
  QImage memory_;
  bool hasMemory_ = false;
  QFont memoryFont_;
  forms::TColor fontColor_ = forms::clWindowText;
  platform::CriticalSection canvasLock_;
  QImage shown_;
  std::unique_ptr<TZxTimer> timer_;
  std::vector<QPointer<QWidget>> hidden_;
  bool destroying_ = false;
};

}  // namespace controls
