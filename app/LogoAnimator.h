// The animated logo at the right end of each tool bar: a GIF picture of the product's name with a light
// running over its letters. Its frames are drawn at start and written as a GIF by the control library's
// writer; the main window shows it in GIF animators whose frames its own timer steps. The still logo beside
// it shows the first frame.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <vector>

// A picture that answers a click (the still logo, the small equalizer picture).
class TClickablePicture : public QLabel {
public:
  using QLabel::QLabel;
  void SetOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  std::function<void()> onClick_;
};

// The logo's frames: the product's name with a light running over its letters.
std::vector<QPixmap> MakeLogoFrames(int height);

// The logo as a GIF file's bytes: MakeLogoFrames of the height, every frame shown for the shortest time.
std::vector<uint8_t> MakeLogoGif(int height);
