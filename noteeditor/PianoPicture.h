// The keyboard beside the note editor's rows: 84 keys of 8 pixels, B7 at the top, 41 pixels wide, black
// keys from the left edge over about half the width. The window stretches it to its row height.
#pragma once

#include <QImage>

inline constexpr int kPianoPictureWidth = 41;
inline constexpr int kPianoKeyHeight = 8;

QImage MakePianoPicture();
// Whether the key (0 is C1) is a black key.
bool IsBlackKey(int key);
