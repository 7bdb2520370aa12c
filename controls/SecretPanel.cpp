/*
 * Runs the panel's scrolling text display. SetActive(true) resets the scroll, rebuilds the layout
 * and the memory image through UpdateMemoryImage and RecalcDrawRect, enables the timer and hides
 * the child widgets. Each tick, TimerExpired moves scrollCount_ one pixel, and PaintText composes
 * the background and the visible rows into memory_ and copies the result into shown_, which Paint
 * draws over the client area after the bevels and the glyph. memoryLock_ guards the layout fields
 * and memory_, and canvasLock_ guards shown_, so the timer's thread and the GUI thread can share
 * them. Setters store their value under the lock and call Rebuild.
 */
#include "controls/SecretPanel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <mutex>

#include "platform/forms/Guard.h"
#include "platform/forms/GuiThread.h"

namespace controls {

using forms::TColor;
using forms::TRect;

namespace {

// A private event type that the timer's thread posts to ask the GUI thread for an update().
const QEvent::Type kFrameEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// An empty string also counts as blank, because all_of over no characters is true.
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// bvLowered swaps the two colours so the shadow is on the top-left. Only bvNone draws nothing;
// bvRaised and bvSpace both draw highlight over shadow.
void Bevel(QPainter& p, TRect& r, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  TColor top = forms::clBtnHighlight, bottom = forms::clBtnShadow;
  if (cut == bvLowered) std::swap(top, bottom);
  forms::Frame3D(p, r, top, bottom, width);
}

}  // namespace

// The timer is created disabled with a 30 ms interval and only starts when SetActive(true) enables
// it.
TSecretPanel::TSecretPanel(QWidget* parent) : QWidget(parent), timer_(std::make_unique<TZxTimer>()) {
  resize(185, 41);
  timer_->SetEnabled(false);
  timer_->SetInterval(30);
  timer_->SetSyncEvent(false);
  timer_->SetOnTimer([this](TZxTimer*) { TimerExpired(); });
}

// destroying_ stops SetActive from showing or hiding children while the panel is being torn down.
TSecretPanel::~TSecretPanel() {
  destroying_ = true;
  SetActive(false);
  // The timer and whatever its thread still does go before the images it draws.
  timer_.reset();
}

// The frame thickness on each side. For example, border 0, a lowered outer bevel of width 1 and no
// inner bevel give 1.
int TSecretPanel::InflateWidth() const {
  return borderWidth_ + (bevelOuter_ != bvNone ? bevelWidth_ : 0) + (bevelInner_ != bvNone ? bevelWidth_ : 0);
}

// paintRect_ is the client inset by the frame, and the text rectangle is inset a further 3 pixels.
// The glyph then takes its side of the text rectangle. For glGlyphLeft with f=1 and a 16-pixel
// glyph: text.left=4, so g.x=7 and text.left becomes 7+16+1+3=27.
void TSecretPanel::RecalcDrawRect() {
  const int f = InflateWidth();
  const TRect client{0, 0, width(), height()};
  paintRect_ = {client.left + f, client.top + f, client.right - f, client.bottom - f};
  TRect text{client.left + f + 3, client.top + f + 3, client.right - f - 3, client.bottom - f - 3};
  const int gw = glyph_.GetWidth(), gh = glyph_.GetHeight();
  forms::TPoint g;
  switch (glyphLayout_) {
    case glGlyphLeft:
      g.x = text.left;
      // Vertical centring is clamped to the top, so a glyph taller than the text area starts at
      // text.top instead of above it.
      g.y = std::max((text.top + text.bottom - gh) / 2, text.top);
      if (gw > 0) {
        g.x += 3;
        text.left = g.x + gw + f + 3;
      }
      break;
    case glGlyphRight:
      g.y = std::max((text.top + text.bottom - gh) / 2, text.top);
      g.x = text.right - gw;
      if (gw > 0) {
        g.x = std::max(g.x - 3, text.left);
        text.right = g.x - (f + 3);
      }
      break;
    case glGlyphTop:
      g.x = std::max((text.left + text.right - gw) / 2, text.left);
      g.y = text.top;
      if (gh > 0) {
        g.y += 3;
        text.top = g.y + gh + f + 6;
      }
      break;
    case glGlyphBottom:
      g.x = std::max((text.left + text.right - gw) / 2, text.left);
      g.y = text.bottom - gh;
      if (gh > 0) {
        g.y = std::max(g.y - 3, text.top);
        text.bottom = g.y - (f + 6);
      }
      break;
  }
  // Horizontal scrolling moves all lines together, so the text rectangle is shrunk to the height
  // of the lines from firstLine_ to the last non-blank one and centred. For example, height 100,
  // line height 16 and 3 lines give needed=48 and cut=26.
  if (direction_ == sdHorizontal) {
    int last = int(lines_.size()) - 1;
    while (last >= firstLine_ && Blank(lines_[size_t(last)])) --last;
    const int needed = std::max(0, last - firstLine_ + 1) * lineHeight_;
    if (text.Height() > needed) {
      const int cut = (text.Height() - needed) / 2;
      text.top += cut;
      text.bottom = text.top + needed;
    }
  }
  // A rectangle with no area becomes empty, which makes PaintText return early and gives the
  // memory image its 1-pixel minimum.
  if (text.Width() <= 0 || text.Height() <= 0) text = {};
  textRect_ = text;
  glyphOrigin_ = g;
}

void TSecretPanel::UpdateMemoryImage() {
  std::lock_guard<platform::CriticalSection> lock(memoryLock_);
  // Leading blank lines are skipped, so the scroll starts at the first line with text.
  firstLine_ = 0;
  while (firstLine_ < int(lines_.size()) && Blank(lines_[size_t(firstLine_)])) ++firstLine_;
  const QFontMetrics fm(font());
  // Embossed text draws a copy one pixel off, so each line gets one extra pixel.
  lineHeight_ = fm.height() + fm.leading() + (textStyle_ != bvNone ? 1 : 0);
  rightToLeft_ = layoutDirection() == Qt::RightToLeft;
  RecalcDrawRect();
  if (direction_ == sdHorizontal) {
    int widest = 0;
    for (size_t i = size_t(firstLine_); i < lines_.size(); ++i)
      widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(lines_[i])));
    // The text starts just off one edge and ends when the widest line has left the other, so the
    // scroll covers the text width plus the widest line.
    maxScroll_ = widest + textRect_.Width();
  } else {
    // Vertically, the first row starts at the bottom edge (row.top = h - c). For example, h=50,
    // line height 10 and 3 lines give 80, and at c=80 the three rows end at y=0.
    maxScroll_ = textRect_.Height() + (int(lines_.size()) - firstLine_) * lineHeight_;
  }
  // The image is kept at least 1x1, so it is never null while hasMemory_ is set.
  memory_ = QImage(std::max(textRect_.Width(), 1), std::max(textRect_.Height(), 1), QImage::Format_RGB32);
  memory_.fill(forms::ColorToQRgb(color_));
  // The timer thread's frames use this copy of the font, taken here on the GUI thread.
  memoryFont_ = font();
  hasMemory_ = true;
}

void TSecretPanel::PaintText() {
  if (lines_.empty() || textRect_.Width() <= 0 || textRect_.Height() <= 0) return;
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    if (!hasMemory_) return;
    // The background comes first on each frame, so every frame overwrites the previous one instead
    // of adding to it.
    QPainter p(&memory_);
    p.setFont(memoryFont_);
    // The background behind the text: the client's paint with the origin at the text rectangle.
    p.save();
    p.translate(-textRect_.left, -textRect_.top);
    PaintClient(p, paintRect_);
    p.restore();
    // The atomic scroll count is read once, so the whole frame uses one position.
    const int w = textRect_.Width(), h = textRect_.Height(), c = scrollCount_, m = maxScroll_;
    TRect row;
    if (direction_ == sdVertical) {
      row = {0, h - c, w, h - c + lineHeight_};
    } else {
      // Horizontal rows are as wide as the widest line (m - w). Left to right, the row enters from
      // the right edge (left = w - c); right to left, it enters from the left edge (right = c).
      if (rightToLeft_) {
        row.right = c;
        row.left = row.right + w - m;
      } else {
        row.left = w - c;
        row.right = row.left + m - w;
      }
      row.top = 0;
      row.bottom = lineHeight_;
    }
    const int flags = forms::DrawTextBiDiModeFlags(rightToLeft_, forms::AlignmentFlag(alignment_) |
                                                                   forms::DT_NOPREFIX | forms::DT_NOCLIP |
                                                                   forms::DT_EXPANDTABS | forms::DT_SINGLELINE);
    // The loop runs one past the last line and draws a single space there. It stops at the first
    // row below the image and skips rows still above it.
    for (int i = firstLine_; i <= int(lines_.size()); ++i) {
      if (row.top >= h) break;
      if (row.bottom > 0) {
        // Each line is cut to 255 characters.
        const std::string text = i < int(lines_.size()) ? lines_[size_t(i)].substr(0, 255) : std::string(" ");
        if (textStyle_ != bvNone) {
          // The emboss copy in clBtnHighlight lies one pixel down-right for lowered text and one
          // pixel up-left for raised text, and the real text is drawn over it.
          const int d = textStyle_ == bvLowered ? 1 : -1;
          TRect emboss{row.left + d, row.top + d, row.right + d, row.bottom + d};
          p.setPen(QColor(forms::ColorToQRgb(forms::clBtnHighlight)));
          forms::DrawText(p, text, emboss, flags);
        }
        p.setPen(QColor(forms::ColorToQRgb(fontColor_)));
        TRect r = row;
        forms::DrawText(p, text, r, flags);
      }
      row.top += lineHeight_;
      row.bottom += lineHeight_;
    }
    p.end();
    std::lock_guard<platform::CriticalSection> canvas(canvasLock_);
    // shown_ gets its own copy, so Paint can draw it under canvasLock_ alone while the next frame
    // is built in memory_.
    shown_ = memory_.copy();
  }
  // On the GUI thread only the text rectangle is repainted at once; from the timer's thread an
  // event is posted and handled by event().
  if (forms::OnGuiThread())
    repaint(QRect(textRect_.left, textRect_.top, textRect_.Width(), textRect_.Height()));
  else
    PostUpdate();
}

void TSecretPanel::PostUpdate() { forms::PostBareEvent(this, kFrameEvent); }

bool TSecretPanel::event(QEvent* e) {
  if (e->type() == kFrameEvent) {
    update();
    return true;
  }
  return QWidget::event(e);
}

QImage TSecretPanel::MemoryImage() {
  std::lock_guard<platform::CriticalSection> lock(memoryLock_);
  return memory_.copy();
}

// At maxScroll_ a cycled panel starts again at 0; otherwise Stop is handed to the GUI thread and
// no frame is drawn.
void TSecretPanel::TimerExpired() {
  bool end = false;
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    if (scrollCount_ < maxScroll_)
      ++scrollCount_;
    else if (cycled_)
      scrollCount_ = 0;
    else
      end = true;
  }
  // The GUI thread takes the memory lock to stop: the hand-over runs with it released.
  if (end) {
    timer_->Synchronize([this] { Stop(); });
    return;
  }
  PaintText();
}

// Switching on resets the scroll before the image is built. If anything throws, active_ and the
// timer are switched back off before the exception goes on.
void TSecretPanel::SetActive(bool value) {
  if (value == active_) return;
  if (value) {
    try {
      scrollCount_ = 0;
      UpdateMemoryImage();
      active_ = true;
      timer_->SetEnabled(true);
      StartPlay();
    } catch (...) {
      active_ = false;
      timer_->SetEnabled(false);
      throw;
    }
  } else {
    {
      // A frame under way on the timer's thread ends first.
      std::lock_guard<platform::CriticalSection> lock(memoryLock_);
      timer_->SetEnabled(false);
      scrollCount_ = 0;
      memory_ = QImage();
      hasMemory_ = false;
      active_ = false;
    }
    {
      std::lock_guard<platform::CriticalSection> canvas(canvasLock_);
      // With shown_ cleared, Paint draws no stale frame after stopping.
      shown_ = QImage();
    }
    StopPlay();
  }
  if (!destroying_) {
    if (active_)
      HideChildren();
    else
      ShowChildren();
  }
  update();
}

// Only children that are currently visible are recorded, so ShowChildren restores exactly those.
void TSecretPanel::HideChildren() {
  for (QObject* child : children())
    if (auto* w = qobject_cast<QWidget*>(child); w != nullptr && !w->isHidden()) {
      hidden_.emplace_back(w);
      w->hide();
    }
}

void TSecretPanel::ShowChildren() {
  // QPointer turns null for a child deleted while the panel was active, and such a child is
  // skipped.
  for (const QPointer<QWidget>& w : hidden_)
    if (w) {
      w->show();
      w->update();
    }
  hidden_.clear();
}

void TSecretPanel::StartPlay() {
  if (OnStartPlay) OnStartPlay(this);
}
void TSecretPanel::StopPlay() {
  if (OnStopPlay) OnStopPlay(this);
}

void TSecretPanel::SetAsyncDrawing(bool value) {
  asyncDrawing_ = value;
  // The timer is told to use synchronous events exactly when drawing is not asynchronous.
  timer_->SetSyncEvent(!value);
}

// An inactive panel has no memory image, so it only repaints; the layout is rebuilt on the next
// SetActive(true).
void TSecretPanel::Rebuild() {
  if (active_) UpdateMemoryImage();
  update();
}

void TSecretPanel::SetAlignment(forms::TAlignment value) {
  if (value == alignment_) return;
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    alignment_ = value;
  }
  // Alignment only changes the DrawText flags in PaintText, so the layout is not rebuilt.
  if (active_) update();
}
void TSecretPanel::SetGlyph(const forms::TBitmap& value) {
  glyph_.Assign(&value);
  Rebuild();
}
void TSecretPanel::SetGlyphLayout(TGlyphLayout value) {
  if (value == glyphLayout_) return;
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    glyphLayout_ = value;
  }
  Rebuild();
}
void TSecretPanel::SetLines(const std::vector<std::string>& value) {
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    lines_ = value;
    scrollCount_ = 0;
  }
  Rebuild();
}
void TSecretPanel::SetScrollDirection(TScrollDirection value) {
  if (value == direction_) return;
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    direction_ = value;
    scrollCount_ = 0;
  }
  Rebuild();
}
void TSecretPanel::SetTextStyle(TBevelCut value) {
  if (value == textStyle_) return;
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    textStyle_ = value;
  }
  Rebuild();
}
void TSecretPanel::SetBevelOuter(TBevelCut value) {
  bevelOuter_ = value;
  Rebuild();
}
void TSecretPanel::SetBevelInner(TBevelCut value) {
  bevelInner_ = value;
  Rebuild();
}
void TSecretPanel::SetBevelWidth(int value) {
  // The bevel width is kept at least 1; the border width below is kept at least 0.
  bevelWidth_ = std::max(value, 1);
  Rebuild();
}
void TSecretPanel::SetBorderWidth(int value) {
  borderWidth_ = std::max(value, 0);
  Rebuild();
}
void TSecretPanel::SetColor(TColor value) {
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    color_ = value;
  }
  Rebuild();
}

void TSecretPanel::SetFontColor(TColor value) {
  {
    std::lock_guard<platform::CriticalSection> lock(memoryLock_);
    fontColor_ = value;
  }
  Rebuild();
}

// OnPaintClient, when set, replaces the plain fill with the panel colour, both behind the text
// frames and in the client area.
void TSecretPanel::PaintClient(QPainter& painter, const TRect& rect) {
  if (OnPaintClient)
    OnPaintClient(this, painter, rect);
  else
    forms::FillRect(painter, rect, color_);
}

// r is passed through the outer bevel, the border and the inner bevel in turn, and the client fill
// is clipped to what r is after them. The glyph and the text frame are drawn only while active.
void TSecretPanel::Paint(QPainter& painter) {
  TRect r{0, 0, width(), height()};
  Bevel(painter, r, bevelOuter_, bevelWidth_);
  forms::Frame3D(painter, r, color_, color_, borderWidth_);
  Bevel(painter, r, bevelInner_, bevelWidth_);
  painter.save();
  painter.setClipRect(QRect(r.left, r.top, r.Width(), r.Height()));
  PaintClient(painter, r);
  painter.restore();
  if (active_) {
    if (!glyph_.GetEmpty()) {
      forms::TCanvas canvas(painter);
      canvas.StretchDrawTransparent(
          forms::Bounds(glyphOrigin_.x, glyphOrigin_.y, glyph_.GetWidth(), glyph_.GetHeight()), glyph_.Image(),
          glyph_.TransparentColor() & ~TColor(0x02000000));
    }
    std::lock_guard<platform::CriticalSection> canvas(canvasLock_);
    if (!shown_.isNull()) painter.drawImage(textRect_.left, textRect_.top, shown_);
  }
}

// Runs the same Paint as the widget into an image of the panel's size, at least 1x1.
QImage TSecretPanel::PaintToImage() {
  QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  QPainter painter(&image);
  Paint(painter);
  return image;
}

void TSecretPanel::paintEvent(QPaintEvent*) {
  forms::Guarded("", [this] {
    QPainter painter(this);
    Paint(painter);
  });
}

// The text rectangle, the glyph position and the image size depend on the panel size, so they are
// rebuilt while active.
void TSecretPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (active_) UpdateMemoryImage();
}

void TSecretPanel::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The line height and the reading direction come from the font and the layout direction, so a
  // change to either rebuilds the image.
  if ((e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange) && active_) UpdateMemoryImage();
}

}  // namespace controls
