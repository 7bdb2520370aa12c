// Where a window opened from a dialog goes: beside the dialog, so that it hides none of the dialog, when
// the screen has room on one side; else clear of the dialog's row of buttons, which must stay within reach.
#pragma once

#include "appmodel/WindowArrangement.h"

// The place (left, top; the size as given) of a window of `width` x `height` opened from the dialog
// `owner`, whose buttons lie in `keepClear`, on the screen area `screen` (all in screen coordinates, frames
// included). The sides are tried in the order right, left, below, above: first of the whole dialog, then
// of its buttons; a window that fits on no side goes above the buttons, kept on the screen.
TWindowRect PlaceBeside(const TWindowRect& owner, const TWindowRect& keepClear, int width, int height,
                        const TWindowRect& screen);
