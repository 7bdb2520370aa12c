// The animated logo at the right end of each tool bar: a picture of several frames that the main
// window's timer steps. The still logo beside it shows the first frame.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <functional>
#include <vector>

class TLogoAnimator : public QLabel {
public:
  // Frames of the given height, drawn at start.
  TLogoAnimator(int height, QWidget* parent);

  int FrameIndex() const { return frameIndex_; }
  void SetFrameIndex(int index);
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  const QPixmap& Frame(int index) const { return frames_[static_cast<size_t>(index)]; }

  void SetOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  std::vector<QPixmap> frames_;
  int frameIndex_ = 0;
  std::function<void()> onClick_;
};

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
