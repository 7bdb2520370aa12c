// Text and frames drawn as the form library draws them: DrawText with its flags (alignment, word breaks,
// the "&" accelerator prefix, measuring with DT_CALCRECT) and Frame3D, the one-pixel 3-D frame lines.
#pragma once

#include <QPainter>
#include <string>

#include "platform/forms/GraphicTypes.h"

namespace forms {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

inline constexpr int DT_LEFT = 0x0000;
inline constexpr int DT_CENTER = 0x0001;
inline constexpr int DT_RIGHT = 0x0002;
inline constexpr int DT_VCENTER = 0x0004;
inline constexpr int DT_BOTTOM = 0x0008;
inline constexpr int DT_WORDBREAK = 0x0010;
inline constexpr int DT_SINGLELINE = 0x0020;
inline constexpr int DT_EXPANDTABS = 0x0040;
inline constexpr int DT_NOCLIP = 0x0100;
inline constexpr int DT_CALCRECT = 0x0400;
inline constexpr int DT_NOPREFIX = 0x0800;
// The text reads right to left (its runs are ordered from the right).
inline constexpr int DT_RTLREADING = 0x20000;

// The flag of an alignment, and of word wrap.
inline constexpr int AlignmentFlag(TAlignment a) {
  return a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
}
inline constexpr int WordWrapFlag(bool wrap) { return wrap ? DT_WORDBREAK : 0; }

// Right-to-left reading mirrors left and right alignment; centred text stays.
inline constexpr TAlignment ChangeBiDiModeAlignment(TAlignment a) {
  return a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
}
// DrawText flags made right-to-left aware for a control that reads right to left: left and right swapped,
// DT_RTLREADING added. Unchanged otherwise.
inline constexpr int DrawTextBiDiModeFlags(bool rightToLeft, int flags) {
  if (!rightToLeft) return flags;
  if ((flags & DT_CENTER) == 0) flags = (flags & DT_RIGHT) ? flags & ~DT_RIGHT : flags | DT_RIGHT;
  return flags | DT_RTLREADING;
}

// Draws text (UTF-8) into rect in the painter's font and pen colour; with DT_CALCRECT draws nothing and
// sets rect's right and bottom to the measured size. Gives the text's height. Without DT_NOPREFIX an "&"
// underlines the next character and "&&" shows one "&".
int DrawText(QPainter& painter, const std::string& text, TRect& rect, int flags);
// The same on the font alone, for measuring without a device.
int MeasureText(const QFont& font, const std::string& text, TRect& rect, int flags);

// One-pixel 3-D frame lines: width lines of topLeft above and left, bottomRight below and right; each line
// shrinks rect by one on every side.
void Frame3D(QPainter& painter, TRect& rect, TColor topLeft, TColor bottomRight, int width);
// Fills a rectangle with one colour.
void FillRect(QPainter& painter, const TRect& rect, TColor color);

// The accelerator character of a caption ("&x" gives x, lower-cased), 0 when it has none.
char32_t AcceleratorOf(const std::string& caption);

}  // namespace forms
