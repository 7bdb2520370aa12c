#include "noteeditor/PianoPicture.h"

#include <QPainter>

namespace {

constexpr int kRows = 84;
constexpr int kBlackWidth = 24;
const QColor kIvory(255, 255, 240);
const QColor kBlack(0, 0, 0);
const QColor kEdge(128, 128, 96);      // the line between two white keys
const QColor kEdgeLight(192, 192, 160);  // the shade beside a black key

}  // namespace

bool IsBlackKey(int key) {
  switch (((key % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
  }
}

QImage MakePianoPicture() {
  QImage picture(kPianoPictureWidth, kRows * kPianoKeyHeight, QImage::Format_RGB32);
  picture.fill(kIvory);
  QPainter p(&picture);
  for (int row = 0; row < kRows; ++row) {
    const int key = kRows - 1 - row;
    const int y = row * kPianoKeyHeight;
    if (IsBlackKey(key)) {
      p.fillRect(0, y, kBlackWidth, kPianoKeyHeight, kBlack);
      p.fillRect(kBlackWidth, y, 1, kPianoKeyHeight, kEdgeLight);
      // Behind the black key two white keys meet.
      p.fillRect(kBlackWidth + 1, y + kPianoKeyHeight / 2, kPianoPictureWidth - kBlackWidth - 1, 1, kEdge);
    } else {
      const int name = key % 12;
      // B and the C above it, E and the F above it meet without a black key between them.
      if (name == 4 || name == 11) p.fillRect(0, y, kPianoPictureWidth, 1, kEdge);
    }
  }
  p.fillRect(kPianoPictureWidth - 1, 0, 1, picture.height(), kEdge);
  return picture;
}
