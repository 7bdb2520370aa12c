// The form library's system colours: values with the high bit set name a colour of the desktop scheme,
// resolved by ColorToRGB. The scheme here is the classic grey one the library's controls were drawn for,
// and NewStyleControls (the flat, 3-D look of the newer desktops) is on.
#pragma once

#include "platform/forms/GraphicTypes.h"

namespace forms {

inline constexpr TColor clSystemColor = 0x80000000;
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;

inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clNavy = 0x800000;

// A system colour as its RGB value; any other colour unchanged (the palette-relative bits cleared).
inline constexpr TColor ColorToRGB(TColor c) {
  if ((c & clSystemColor) == 0) return c & 0x00FFFFFF;
  switch (c & 0xFF) {
    case 5: return clWhite;
    case 6: return clBlack;
    case 8: return clBlack;
    case 13: return clNavy;
    case 14: return clWhite;
    case 15: return clSilver;
    case 16: return clGray;
    case 17: return clGray;
    case 18: return clBlack;
    case 19: return clBlack;
    case 20: return clWhite;
    default: return clSilver;
  }
}

// The newer desktops' look (flat frames, client edges).
inline constexpr bool NewStyleControls = true;

}  // namespace forms
