// The form library's icon: a picture read from an icon file (".ico", or a cursor file ".cur" read the same
// way), kept as the file's bytes and drawn from one of its images. The images are bitmaps with a colour
// table (1, 4, 8 bits), true colour (24 bits) or true colour with alpha (32 bits), each with its 1-bit
// mask, or PNG images. Which image is shown follows the screen's colour count (true colour here).
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "platform/forms/Graphics.h"

namespace forms {

// One entry of an icon file's directory.
struct TIconDirEntry {
  int width = 0;   // 0 in the file means 256
  int height = 0;
  int colorCount = 0;
  int planes = 0;     // a cursor file keeps the hot spot's x here
  int bitCount = 0;   // and its y here
  uint32_t bytesInRes = 0;
  uint32_t imageOffset = 0;
};

// The parsed directory of an icon file; throws EInvalidGraphic ("Icon image is not valid") for bytes that
// are no icon or cursor file, or whose directory points outside the file.
struct TIconFile {
  int type = 0;  // 1 icon, 2 cursor
  std::vector<TIconDirEntry> entries;
};
TIconFile ParseIconFile(const std::vector<uint8_t>& bytes);

// Decodes image number index of an icon file into an ARGB picture (the mask's pixels transparent); a null
// image when it cannot be decoded.
QImage DecodeIconImage(const std::vector<uint8_t>& bytes, const TIconDirEntry& entry);
// The bit count of an image as its own header gives it (0 when unknown).
int IconImageBitCount(const std::vector<uint8_t>& bytes, const TIconDirEntry& entry);

// Which image an icon shows on a screen of that many colours (0 for true colour): the image whose colour
// count is the screen's; else the first whose count does not exceed it, replaced by each later one with
// more colours; else the first.
size_t SelectIconImage(const std::vector<TIconDirEntry>& entries, int screenColors);

// An icon file holding one 32-bit image with its mask.
std::vector<uint8_t> MakeIconFile(const QImage& image);

inline constexpr const char* kInvalidIconText = "Icon image is not valid";

class TIcon : public TGraphic {
public:
  // An icon is transparent: its masked pixels show what lies beneath.
  TIcon() { transparent_ = true; }
  const char* ClassName() const override { return "TIcon"; }

  bool GetEmpty() const override { return bytes_.empty(); }
  int GetWidth() const override { return image_.isNull() ? 0 : image_.width(); }
  int GetHeight() const override { return image_.isNull() ? 0 : image_.height(); }
  // An icon's size is its image's.
  void SetWidth(int) override;
  void SetHeight(int) override;
  void Draw(TCanvas& canvas, const TRect& rect) const override;
  void Assign(const TGraphic* source) override;

  // Reads an icon or cursor file; throws EInvalidGraphic and keeps what it held when the bytes are not one.
  void LoadFromBytes(const std::vector<uint8_t>& bytes);
  // The icon file (as read, or made from the picture it was given).
  const std::vector<uint8_t>& SaveToBytes() const { return bytes_; }
  // Takes a picture as a one-image icon.
  void SetImage(const QImage& image);

  // The image shown, ARGB, at its real size.
  const QImage& Image() const { return image_; }
  // 1 icon, 2 cursor, 0 empty.
  int FileType() const { return type_; }

private:
  std::vector<uint8_t> bytes_;
  QImage image_;
  int type_ = 0;
};

}  // namespace forms
