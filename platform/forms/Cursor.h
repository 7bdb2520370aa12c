// The screen cursor: the arrow, or the hourglass that busy work shows over every window of the program.
#pragma once

namespace forms {

enum TCursor : int { crDefault = 0, crArrow = -2, crHourGlass = -11 };

TCursor GetScreenCursor();
void SetScreenCursor(TCursor cursor);

}  // namespace forms
