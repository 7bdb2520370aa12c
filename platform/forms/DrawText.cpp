/*
 * DT_ flags are turned into Qt alignment and text flags, text is measured with
 * QFontMetrics::boundingRect and drawn with QPainter::drawText, and rect sizes are written back
 * into the caller's TRect. A solid fill, a stepped 3D frame and the accelerator lookup of a
 * caption also live here.
 */
#include "platform/forms/DrawText.h"

#include <QFontMetrics>
#include <QString>

#include "platform/forms/Graphics.h"

namespace forms {

namespace {

int QtFlags(int flags) {
  // Left and right are where the flags say, whatever the painter's direction.
  int q = Qt::AlignAbsolute;
  if (flags & DT_CENTER)
    q |= Qt::AlignHCenter;
  else if (flags & DT_RIGHT)
    q |= Qt::AlignRight;
  else
    q |= Qt::AlignLeft;
  // Vertical placement counts only for single lines, as the platform's DrawText has it.
  if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER))
    q |= Qt::AlignVCenter;
  else if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM))
    q |= Qt::AlignBottom;
  else
    q |= Qt::AlignTop;
  if (flags & DT_SINGLELINE) q |= Qt::TextSingleLine;
  if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE)) q |= Qt::TextWordWrap;
  if (flags & DT_EXPANDTABS) q |= Qt::TextExpandTabs;
  // Without DT_NOPREFIX an "&" underlines the next character, as AcceleratorOf reads it.
  if (!(flags & DT_NOPREFIX)) q |= Qt::TextShowMnemonic;
  if (flags & DT_NOCLIP) q |= Qt::TextDontClip;
  return q;
}

int Measure(const QFontMetrics& fm, const QString& text, TRect& rect, int flags) {
  const int q = QtFlags(flags);
  // Without word breaking, or when the rect has no width, the 2^20-wide box keeps the text from
  // wrapping.
  const int width = (flags & DT_WORDBREAK) && rect.Width() > 0 ? rect.Width() : 1 << 20;
  // Only the size is needed, so horizontal centring and right alignment are removed from the
  // measuring flags.
  const QRect r = fm.boundingRect(QRect(0, 0, width, 1 << 20), q & ~(Qt::AlignHCenter | Qt::AlignRight), text);
  int w = r.width();
  // Empty text measures zero wide but one line high.
  int h = text.isEmpty() ? fm.height() : r.height();
  if (text.isEmpty()) w = 0;
  // Only right and bottom move; left and top stay as the caller gave them.
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  return h;
}

}  // namespace

int MeasureText(const QFont& font, const std::string& text, TRect& rect, int flags) {
  return Measure(QFontMetrics(font), QString::fromStdString(text), rect, flags);
}

int DrawText(QPainter& painter, const std::string& text, TRect& rect, int flags) {
  const QString s = QString::fromStdString(text);
  const QFontMetrics fm(painter.font());
  // With DT_CALCRECT the call only measures, resizing rect, and draws nothing.
  if (flags & DT_CALCRECT) return Measure(fm, s, rect, flags);
  // Drawing measures a copy, so the caller's rect is left as given and only the height comes back.
  TRect measured = rect;
  const int h = Measure(fm, s, measured, flags);
  const Qt::LayoutDirection direction = painter.layoutDirection();
  // The right-to-left direction lasts just for this call; the painter's own direction is restored
  // afterwards.
  if (flags & DT_RTLREADING) painter.setLayoutDirection(Qt::RightToLeft);
  painter.drawText(QRect(rect.left, rect.top, rect.Width(), rect.Height()), QtFlags(flags), s);
  painter.setLayoutDirection(direction);
  return h;
}

void FillRect(QPainter& painter, const TRect& rect, TColor color) {
  // An empty or inverted rect paints nothing.
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), QColor(ColorToQRgb(color)));
}

void Frame3D(QPainter& painter, TRect& rect, TColor topLeft, TColor bottomRight, int width) {
  const QColor tl(ColorToQRgb(topLeft)), br(ColorToQRgb(bottomRight));
  auto dot = [&](int x, int y, const QColor& c) { painter.fillRect(x, y, 1, 1, c); };
  for (; width > 0; --width) {
    // right and bottom are exclusive, so r and b are the last pixel column and row. The top-left
    // colour takes the left column and the top row, while the bottom-right colour takes the right
    // column and the whole bottom row.
    const int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
    if (r >= l && b >= t) {
      for (int y = b; y > t; --y) dot(l, y, tl);
      for (int x = l; x < r; ++x) dot(x, t, tl);
      for (int y = t; y < b; ++y) dot(r, y, br);
      for (int x = r; x >= l; --x) dot(x, b, br);
    }
    // Each ring shrinks rect by one pixel on every side, so the caller ends with the area inside
    // the frame.
    rect.left += 1;
    rect.top += 1;
    rect.right -= 1;
    rect.bottom -= 1;
  }
}

char32_t AcceleratorOf(const std::string& caption) {
  const QString s = QString::fromStdString(caption);
  // "&&" stands for a literal ampersand and is skipped, and a trailing "&" finds nothing. "Save
  // &As" gives 'a', while "A&&B" gives 0.
  for (qsizetype i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '&') continue;
    if (s[i + 1] == '&') {
      ++i;
      continue;
    }
    return char32_t(s[i + 1].toLower().unicode());
  }
  return 0;
}

}  // namespace forms
