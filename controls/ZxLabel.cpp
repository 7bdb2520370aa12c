/*
 * Implements the shadowed label. DrawShadowText paints the caption twice, first offset in the
 * shadow colour and then in place, and reports the union of the two rectangles. Each setter stores
 * its value and then either repaints or calls AdjustBounds. AdjustBounds measures the caption
 * through DoDrawText and DrawShadowText with DT_CALCRECT on a scratch image, then resizes the
 * widget. Paint fills the background, places the text by layout, draws it and adds the dotted
 * focus rectangle. The caption's mnemonic is grabbed as a shortcut; the Shortcut event reaches
 * DialogChar, which focuses the focus control.
 */
#include "controls/ZxLabel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "platform/forms/Graphics.h"
#include "platform/forms/Guard.h"

namespace controls {

using forms::TColor;
using forms::TRect;

// The offset is the shadow size along the chosen diagonal. For example, size 2 at spRightBottom
// gives dx = dy = 2, so a text rect (0,0,50,13) has its shadow at (2,2,52,15) and the union
// (0,0,52,15).
int DrawShadowText(QPainter& painter, const std::string& text, TRect& rect, int format, int shadowSize,
                   TColor shadowColor, TShadowPosition position) {
  int dx = 0, dy = 0;
  switch (position) {
    case spLeftTop: dx = -shadowSize, dy = -shadowSize; break;
    case spLeftBottom: dx = -shadowSize, dy = shadowSize; break;
    case spRightBottom: dx = shadowSize, dy = shadowSize; break;
    case spRightTop: dx = shadowSize, dy = -shadowSize; break;
  }
  TRect shadow{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  int height;
  // While measuring, DrawText updates rect to the text's extent, so the shadow has to be rebuilt
  // from the measured rect; the one computed above is discarded.
  if (format & forms::DT_CALCRECT) {
    height = forms::DrawText(painter, text, rect, format);
    shadow = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  } else {
    // The shadow is drawn first so the text covers it. The caller's pen, which carries the text
    // colour set by DoDrawText, is restored before the text itself is drawn.
    const QPen saved = painter.pen();
    painter.setPen(QColor(forms::ColorToQRgb(shadowColor)));
    forms::DrawText(painter, text, shadow, format);
    painter.setPen(saved);
    height = forms::DrawText(painter, text, rect, format);
  }
  rect = {std::min(rect.left, shadow.left), std::min(rect.top, shadow.top), std::max(rect.right, shadow.right),
          std::max(rect.bottom, shadow.bottom)};
  // With a positive shadow the reported height grows by the shadow size, e.g. 13 + 2 = 15,
  // matching the union's extra rows.
  return shadowSize > 0 ? height + shadowSize : height;
}

TZxCustomLabel::TZxCustomLabel(QWidget* parent) : QWidget(parent) {
  resize(65, 17);
  // The application-wide focus signal lets the label follow its focus control's focus without
  // touching that control. The destructor disconnects it before the QWidget base is torn down.
  focusConnection_ = connect(qApp, &QApplication::focusChanged, this,
                             [this](QWidget*, QWidget* now) { FocusChanged(now); });
  // With an empty caption, DoDrawText pads the text with a space while measuring, so an auto-sized
  // new label still gets one line's height.
  AdjustBounds();
}

TZxCustomLabel::~TZxCustomLabel() { disconnect(focusConnection_); }

void TZxCustomLabel::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  setAccessibleName(QString::fromStdString(value));  // the painted caption, for readers of the screen
  // The mnemonic letter comes from the caption, so the grabbed shortcut is swapped for the new
  // one.
  UpdateAccelerator();
  repaint();
  AdjustBounds();
}

void TZxCustomLabel::SetAlignment(forms::TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  update();
}
void TZxCustomLabel::SetAutoSize(bool value) {
  if (value == autoSize_) return;
  autoSize_ = value;
  AdjustBounds();
}
void TZxCustomLabel::SetFocusControl(QWidget* value) {
  // No equality check here, and focused_ is not recomputed until the next application focus
  // change.
  focusControl_ = value;
  if (showFocus_) update();
}
void TZxCustomLabel::SetLayout(TTextLayout value) {
  if (value == layout_) return;
  layout_ = value;
  update();
}
void TZxCustomLabel::SetShadowColor(TColor value) {
  if (value == shadowColor_) return;
  shadowColor_ = value;
  update();
}
void TZxCustomLabel::SetShadowSize(int value) {
  // Out-of-range sizes are clamped: -3 becomes 0 and 300 becomes 255. The size changes the
  // measured extent, so the bounds are adjusted too.
  value = std::clamp(value, 0, 255);
  if (value == shadowSize_) return;
  shadowSize_ = value;
  AdjustBounds();
  update();
}
void TZxCustomLabel::SetShadowPos(TShadowPosition value) {
  if (value == shadowPos_) return;
  shadowPos_ = value;
  update();
}
void TZxCustomLabel::SetShowAccelChar(bool value) {
  if (value == showAccelChar_) return;
  showAccelChar_ = value;
  UpdateAccelerator();
  update();
}

void TZxCustomLabel::UpdateAccelerator() {
  // shortcutId_ 0 means nothing is grabbed. The old shortcut is released first so that only one is
  // held at a time.
  if (shortcutId_ != 0) releaseShortcut(shortcutId_);
  shortcutId_ = 0;
  const QKeySequence mnemonic = QKeySequence::mnemonic(QString::fromStdString(caption_));
  if (showAccelChar_ && !mnemonic.isEmpty()) shortcutId_ = grabShortcut(mnemonic);
}
void TZxCustomLabel::SetShowFocus(bool value) {
  if (value == showFocus_) return;
  showFocus_ = value;
  update();
}
void TZxCustomLabel::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  update();
}
void TZxCustomLabel::SetWordWrap(bool value) {
  if (value == wordWrap_) return;
  wordWrap_ = value;
  AdjustBounds();
}
void TZxCustomLabel::SetLeftMargin(int value) {
  // Negative margins become 0.
  value = std::max(value, 0);
  if (value == leftMargin_) return;
  leftMargin_ = value;
  AdjustBounds();
  update();
}
void TZxCustomLabel::SetRightMargin(int value) {
  value = std::max(value, 0);
  if (value == rightMargin_) return;
  rightMargin_ = value;
  AdjustBounds();
  update();
}
void TZxCustomLabel::SetColor(TColor value) {
  // No equality check, so every call repaints.
  color_ = value;
  update();
}
void TZxCustomLabel::SetFontColor(TColor value) {
  fontColor_ = value;
  update();
}

void TZxCustomLabel::DoDrawText(QPainter& painter, TRect& rect, int flags) {
  std::string text = GetLabelCaption();
  // A lone "&" draws nothing while prefixes are processed, just as an empty caption does. A space
  // keeps such a label one line high when measured.
  if ((flags & forms::DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&"))) text += " ";
  if (!showAccelChar_) flags |= forms::DT_NOPREFIX;
  flags = forms::DrawTextBiDiModeFlags(layoutDirection() == Qt::RightToLeft, flags);
  painter.setFont(font());
  TColor textColor = GetDefaultFontColor();
  TColor shadow = shadowColor_;
  int size = shadowSize_;
  TShadowPosition pos = shadowPos_;
  // A disabled label draws gray text over a highlight shadow. When no shadow is set and new-style
  // controls are on, a 1-pixel shadow to the lower right is forced.
  if (!isEnabled()) {
    textColor = forms::clGrayText;
    shadow = forms::clBtnHighlight;
    if (size == 0 && forms::NewStyleControls) {
      size = 1;
      pos = spRightBottom;
    }
  }
  painter.setPen(QColor(forms::ColorToQRgb(textColor)));
  DrawShadowText(painter, text, rect, flags, size, forms::ColorToRGB(shadow), pos);
}

void TZxCustomLabel::Paint(QPainter& painter) {
  // A disabled label cannot remain in a drag, except while designing.
  if (!isEnabled() && !designing_) dragging_ = false;
  const TRect client{0, 0, width(), height()};
  if (!transparent_) forms::FillRect(painter, client, color_);
  // The text area is inset by each margin plus one pixel on both sides.
  TRect rect{client.left + leftMargin_ + 1, client.top, client.right - rightMargin_ - 1, client.bottom};
  const int flags = forms::WordWrapFlag(wordWrap_) | forms::AlignmentFlag(alignment_) | forms::DT_EXPANDTABS;
  if (layout_ != tlTop) {
    // The text's own height, moved down: the focus rectangle goes around the text, not the whole label.
    DoDrawText(painter, rect, flags | forms::DT_CALCRECT);
    // Measuring may narrow the rectangle to the text, so the full width between the margins is
    // restored for the alignment flags.
    rect.left = client.left + leftMargin_;
    rect.right = client.right - rightMargin_;
    // For example, with a label 40 high and a measured bottom of 13, bottom layout shifts the text
    // by 27 and centre layout by 13.
    const int shift = layout_ == tlBottom ? height() - rect.bottom : (height() - rect.bottom) / 2;
    rect.top += shift;
    rect.bottom += shift;
  }
  DoDrawText(painter, rect, flags);
  // The rectangle is the union left by DoDrawText, widened by one pixel on the left and right.
  if (showFocus_ && focusControl_ != nullptr && focused_ && !designing_) {
    const QRect r(rect.left - 1, rect.top, rect.Width() + 2, rect.Height());
    QPen pen(QColor(forms::ColorToQRgb(forms::clWindowText)));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

QImage TZxCustomLabel::PaintToImage(TColor background) {
  // The image is at least 1×1, so a zero-sized label still yields an image. It is prefilled
  // because a transparent label skips its own fill.
  QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  image.fill(forms::ColorToQRgb(background));
  QPainter painter(&image);
  Paint(painter);
  return image;
}

void TZxCustomLabel::paintEvent(QPaintEvent*) {
  forms::Guarded("", [this] {
    QPainter painter(this);
    Paint(painter);
  });
}

void TZxCustomLabel::AdjustBounds() {
  if (!autoSize_) return;
  // DT_CALCRECT needs a painter, so a 1×1 scratch image stands in for the widget and nothing
  // visible is drawn.
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter painter(&scratch);
  TRect rect{leftMargin_ + 1, 0, width() - rightMargin_ - 1, height()};
  DoDrawText(painter, rect, forms::WordWrapFlag(wordWrap_) | forms::DT_EXPANDTABS | forms::DT_CALCRECT);
  // The margins are added back around the measured text. For example, with left margin 3, right
  // margin 2 and text measured to right 50: left 4 becomes 0 and right becomes 53, so the new
  // width is 53.
  rect.left -= leftMargin_ + 1;
  rect.right += rightMargin_ + 1;
  const int newWidth = rect.right, newHeight = rect.bottom;
  int left = x();
  const forms::TAlignment alignment =
      layoutDirection() == Qt::RightToLeft ? forms::ChangeBiDiModeAlignment(alignment_) : alignment_;
  // A right-justified label keeps its right edge and grows leftwards. In right-to-left layout the
  // alignment is mirrored first.
  if (alignment == forms::taRightJustify) left = x() + width() - newWidth;
  setGeometry(left, y(), newWidth, newHeight);
}

void TZxCustomLabel::FocusChanged(QWidget* now) {
  // Only the focus control itself counts, not a child of it.
  const bool focused = focusControl_ != nullptr && now == focusControl_;
  if (focused == focused_) return;
  focused_ = focused;
  if (showFocus_) update();
}

bool TZxCustomLabel::DialogChar(char32_t key) {
  if (focusControl_ == nullptr || !isEnabled() || !showAccelChar_) return false;
  const char32_t accel = forms::AcceleratorOf(caption_);
  // AcceleratorOf gives 0 for a caption without an accelerator. The key is lowercased before it is
  // compared.
  if (accel == 0 || QChar(char16_t(key)).toLower().unicode() != accel) return false;
  // The key counts as handled even when the control is disabled or takes no focus.
  if (focusControl_->isEnabled() && focusControl_->focusPolicy() != Qt::NoFocus) focusControl_->setFocus();
  return true;
}

bool TZxCustomLabel::event(QEvent* e) {
  if (e->type() == QEvent::Shortcut) {
    const QString key = QKeySequence::mnemonic(QString::fromStdString(caption_)).toString();
    // A mnemonic grabbed in UpdateAccelerator arrives here; its last character is passed on as the
    // key, and the event is consumed either way.
    DialogChar(key.isEmpty() ? 0 : char32_t(key.back().unicode()));
    return true;
  }
  return QWidget::event(e);
}

void TZxCustomLabel::mousePressEvent(QMouseEvent* e) {
  // While dragging, leaveEvent does not report a leave. The release then reports it through
  // UpdateTracking, using the release position.
  if (e->button() == Qt::LeftButton && isEnabled()) dragging_ = true;
  QWidget::mousePressEvent(e);
}

void TZxCustomLabel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragging_ = false;
  const QPoint at = e->position().toPoint();
  UpdateTracking(&at);
}

void TZxCustomLabel::UpdateTracking(const QPoint* at) {
  // Without a position, the current cursor position mapped into the label is used.
  const QPoint p = at != nullptr ? *at : mapFromGlobal(QCursor::pos());
  // A disabled or hidden label counts as outside, so disabling it while hovered raises MouseLeave.
  const bool inside = isEnabled() && isVisible() && rect().contains(p);
  if (inside == mouseInControl_) return;
  mouseInControl_ = inside;
  if (inside)
    MouseEnter();
  else
    MouseLeave();
}

void TZxCustomLabel::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TZxCustomLabel::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TZxCustomLabel::enterEvent(QEnterEvent*) {
  if (isEnabled() && !mouseInControl_) {
    mouseInControl_ = true;
    MouseEnter();
  }
}

void TZxCustomLabel::leaveEvent(QEvent*) {
  if (isEnabled() && mouseInControl_ && !dragging_) {
    mouseInControl_ = false;
    MouseLeave();
  }
}

void TZxCustomLabel::changeEvent(QEvent* e) {
  // A font change alters the measured size. Enabling or disabling re-evaluates hovering and
  // repaints in the enabled or disabled colours.
  if (e->type() == QEvent::FontChange) AdjustBounds();
  if (e->type() == QEvent::EnabledChange) {
    UpdateTracking();
    update();
  }
  QWidget::changeEvent(e);
}

}  // namespace controls
