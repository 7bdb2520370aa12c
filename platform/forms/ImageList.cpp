/*
 * Keeps equal-sized images as ARGB cells whose alpha holds the mask. Add cuts a strip into
 * list-sized cells through Cell, which turns a monochrome mask into alpha; AddMasked first builds
 * that mask from a colour with MaskOfColor. Mask and Draw read the stored alpha back. Each change
 * ends in Changed, which calls OnChange when it is set.
 */
#include "platform/forms/ImageList.h"

#include <algorithm>

#include "platform/forms/Graphics.h"

namespace forms {

// Sizes are held at 1 or more, so the column count in Add never divides by zero.
TCustomImageList::TCustomImageList(int width, int height) : width_(std::max(width, 1)), height_(std::max(height, 1)) {}

QImage MaskOfColor(const QImage& image, TColor color) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QImage mask(rgb.size(), QImage::Format_Mono);
  mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  // Only red, green and blue are compared; the alpha of the image and of the colour is ignored.
  const QRgb key = ColorToQRgb(color) & 0x00FFFFFF;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) mask.setPixel(x, y, (line[x] & 0x00FFFFFF) == key ? 1 : 0);
  }
  return mask;
}

QImage TCustomImageList::Cell(const QImage& image, const QImage& mask, int column) const {
  QImage cell(width_, height_, QImage::Format_ARGB32);
  // Starts fully transparent, so any part of the cell beyond the source image stays see-through.
  cell.fill(0);
  const QImage source = image.convertToFormat(QImage::Format_RGB32);
  const QImage m = mask.isNull() ? QImage() : mask.convertToFormat(QImage::Format_RGB32);
  const int x0 = column * width_;
  for (int y = 0; y < height_ && y < source.height(); ++y)
    for (int x = 0; x < width_ && x0 + x < source.width(); ++x) {
      // Mask pixels of gray 128 or more count as white and see-through; pixels past the mask's
      // size leave the image opaque.
      const bool seeThrough = !m.isNull() && x0 + x < m.width() && y < m.height() && qGray(m.pixel(x0 + x, y)) >= 128;
      if (!seeThrough) cell.setPixel(x, y, source.pixel(x0 + x, y) | 0xFF000000);
    }
  return cell;
}

int TCustomImageList::AppendImage(QImage argb) {
  images_.push_back(std::move(argb));
  return Count() - 1;
}

int TCustomImageList::Add(const QImage& image, const QImage& mask) {
  if (image.isNull()) return -1;
  // A 48-wide strip in a 16-wide list gives three images; 40 wide gives two, dropping the last 8
  // columns; 10 wide gives one with its right part transparent.
  const int columns = std::max(1, image.width() / width_);
  const int first = Count();
  for (int c = 0; c < columns; ++c) AppendImage(Cell(image, mask, c));
  Changed();
  return first;
}

int TCustomImageList::AddMasked(const QImage& image, TColor maskColor) {
  if (image.isNull()) return -1;
  return Add(image, MaskOfColor(image, maskColor));
}

void TCustomImageList::Replace(int index, const QImage& image, const QImage& mask) {
  if (!IndexValid(index)) throw EInvalidGraphicOperation("Failed to replace image");
  // Only the new image's first cell-width is kept.
  images_[size_t(index)] = Cell(image, mask, 0);
  Changed();
}

void TCustomImageList::Delete(int index) {
  if (!IndexValid(index)) throw EInvalidGraphicOperation("Failed to remove image");
  images_.erase(images_.begin() + index);
  Changed();
}

void TCustomImageList::Clear() {
  images_.clear();
  Changed();
}

QImage TCustomImageList::Mask(int index) const {
  QImage mask(width_, height_, QImage::Format_Mono);
  mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  // Starts all white, so an invalid index gives a mask that hides everything.
  mask.fill(1);
  if (!IndexValid(index)) return mask;
  const QImage& image = Image(index);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (qAlpha(image.pixel(x, y)) >= 128) mask.setPixel(x, y, 0);
  return mask;
}

void TCustomImageList::Draw(QPainter& painter, int x, int y, int index) const {
  if (IndexValid(index)) painter.drawImage(x, y, Image(index));
}

void TCustomImageList::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace forms
