// The form library's image list: images of one size, each with its mask. An image is kept as an ARGB
// image whose alpha is its mask (opaque where the mask lets the image through). Masks come in as the
// platform gives them: a monochrome image white where the image is see-through, or a mask colour.
#pragma once

#include <QImage>
#include <QPainter>
#include <functional>
#include <vector>

#include "platform/forms/GraphicTypes.h"

namespace forms {

class TCustomImageList {
public:
  TCustomImageList(int width = 16, int height = 16);
  virtual ~TCustomImageList() = default;
  TCustomImageList(const TCustomImageList&) = delete;
  TCustomImageList& operator=(const TCustomImageList&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(images_.size()); }
  bool IndexValid(int index) const { return index >= 0 && index < Count(); }

  // Adds an image and its mask (white = see-through; a null mask makes the image opaque). An image wider
  // than the list's width is cut into as many images as fit side by side. Gives the first new index.
  int Add(const QImage& image, const QImage& mask);
  // The same with the pixels of one colour see-through.
  int AddMasked(const QImage& image, TColor maskColor);
  void Replace(int index, const QImage& image, const QImage& mask);
  void Delete(int index);
  void Clear();

  // The image with its mask as alpha; the index must be valid.
  const QImage& Image(int index) const { return images_[size_t(index)]; }
  // The mask as the platform draws it (ILD_MASK): black where the image shows, white where it does not.
  QImage Mask(int index) const;
  // Draws the image through its mask; an index outside the list draws nothing.
  void Draw(QPainter& painter, int x, int y, int index) const;

  std::function<void(TCustomImageList* sender)> OnChange;

protected:
  // One image of the list's size, masked, as it is stored.
  QImage Cell(const QImage& image, const QImage& mask, int column) const;
  void SetImageAt(int index, QImage argb) { images_[size_t(index)] = std::move(argb); }
  int AppendImage(QImage argb);
  void Changed();

private:
  int width_, height_;
  std::vector<QImage> images_;
};

// The platform's image list as components place it.
class TImageList : public TCustomImageList {
public:
  using TCustomImageList::TCustomImageList;
};

// A monochrome mask of an image: white where its pixels have the colour (see-through), black elsewhere.
QImage MaskOfColor(const QImage& image, TColor color);

}  // namespace forms
