// The width a window's title bar needs for its whole caption: the window manager shows the caption in bold
// beside the window's icon and its buttons, and cuts a caption wider than what is left
// ("Распознаван… ом времени", "Stretc... Notes").
#pragma once

class QWidget;

namespace forms {

// The caption's width in the bold form of the window's font, plus six lines of that font for the icon,
// three buttons and their spacing (about five title bars' height under the usual window managers).
int CaptionRoom(const QWidget& window);

// The window is never narrower than its caption needs (its minimum width grows to CaptionRoom).
void KeepCaptionWhole(QWidget& window);

}  // namespace forms
