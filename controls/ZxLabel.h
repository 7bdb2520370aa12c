// A window-less label that draws its caption with a one-colour shadow to one of the four diagonals, sizes
// itself to its text, lays the text out at the top, centre or bottom, shows a focus rectangle while its
// focus control has the focus and passes its accelerator to that control.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/forms/DrawText.h"
#include "platform/forms/SysColors.h"

namespace controls {

enum TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// Draws text with its shadow; rect becomes the union of both (with DT_CALCRECT: their measured union and
// nothing drawn). Gives the text's height, plus the shadow size when it is positive.
int DrawShadowText(QPainter& painter, const std::string& text, forms::TRect& rect, int format, int shadowSize,
                   forms::TColor shadowColor, TShadowPosition position);

class TZxCustomLabel : public QWidget {
public:
  using TNotifyEvent = std::function<void(TZxCustomLabel* sender)>;

  explicit TZxCustomLabel(QWidget* parent = nullptr);
  ~TZxCustomLabel() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  forms::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(forms::TAlignment value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  QWidget* FocusControl() const { return focusControl_; }
  void SetFocusControl(QWidget* value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  forms::TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(forms::TColor value);
  int ShadowSize() const { return shadowSize_; }
  void SetShadowSize(int value);
  TShadowPosition ShadowPos() const { return shadowPos_; }
  void SetShadowPos(TShadowPosition value);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool value);
  bool ShowFocus() const { return showFocus_; }
  void SetShowFocus(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  int LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(int value);
  int RightMargin() const { return rightMargin_; }
  void SetRightMargin(int value);
  forms::TColor Color() const { return color_; }
  void SetColor(forms::TColor value);
  forms::TColor FontColor() const { return fontColor_; }
  void SetFontColor(forms::TColor value);

  TNotifyEvent OnMouseEnter, OnMouseLeave;
  bool MouseInControl() const { return mouseInControl_; }
  bool Focused() const { return focused_; }
  bool Dragging() const { return dragging_; }

  // The caption's accelerator focuses the focus control (true when the key was the accelerator).
  bool DialogChar(char32_t key);
  // The label into an image of its size over a background colour.
  QImage PaintToImage(forms::TColor background = forms::clFuchsia);
  void AdjustBounds();
  bool Designing() const { return designing_; }
  void SetDesigning(bool value) { designing_ = value; }

protected:
  virtual forms::TColor GetDefaultFontColor() const { return fontColor_; }
  virtual std::string GetLabelCaption() const { return caption_; }
  virtual void MouseEnter();
  virtual void MouseLeave();
  void Paint(QPainter& painter);
  void DoDrawText(QPainter& painter, forms::TRect& rect, int flags);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

private:
  // Registers the caption's accelerator with the window while ShowAccelChar is on (and releases the old one).
  void UpdateAccelerator();
  void UpdateTracking(const QPoint* at = nullptr);
  void FocusChanged(QWidget* now);

  std::string caption_;
  forms::TAlignment alignment_ = forms::taLeftJustify;
  bool autoSize_ = true;
  QPointer<QWidget> focusControl_;
  TTextLayout layout_ = tlTop;
  forms::TColor shadowColor_ = forms::clBtnHighlight;
  int shadowSize_ = 1;
  TShadowPosition shadowPos_ = spLeftTop;
  bool showAccelChar_ = true;
  bool showFocus_ = false;
  bool transparent_ = false;
  bool wordWrap_ = false;
  int leftMargin_ = 0, rightMargin_ = 0;
  forms::TColor color_ = forms::clBtnFace;
  forms::TColor fontColor_ = forms::clWindowText;
  bool focused_ = false;
  bool mouseInControl_ = false;
  bool dragging_ = false;
  bool designing_ = false;
  int shortcutId_ = 0;
  QMetaObject::Connection focusConnection_;
};

class TZxLabel : public TZxCustomLabel {
public:
  using TZxCustomLabel::TZxCustomLabel;
};

}  // namespace controls
