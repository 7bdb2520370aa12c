// A device-independent bitmap in memory: the picture a bitmap file holds (1, 4, 8 or 24 bits per pixel,
// rows stored bottom-up and padded to 4 bytes, a colour table of blue-green-red quads), read from and
// written to the bytes of a bitmap file. The GIF codec and the colour reduction work on it; it needs no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace controls {

struct TDibColor {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  bool operator==(const TDibColor&) const = default;
};

// The largest pixel buffer a bitmap may ask for (256 MiB): a GIF of a few bytes may name a frame of
// 65535 by 65535 pixels, which would otherwise take 4 GiB.
inline constexpr uint64_t kMaxDibBytes = uint64_t(256) << 20;

class TDib {
public:
  TDib() = default;
  // A zeroed picture; raises EInvalidGraphic for sizes that are not positive, a depth other than 1, 4, 8,
  // 24 or 32, or a buffer beyond kMaxDibBytes.
  TDib(int width, int height, int bitCount);

  static int StrideOf(int width, int bitCount) { return int((int64_t(width) * bitCount + 31) / 32 * 4); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitCount() const { return bitCount_; }
  int Stride() const { return StrideOf(width_, bitCount_); }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Row r in stored order (r = 0 is the bottom row of the picture).
  uint8_t* StoredRow(int r) { return bits_.data() + size_t(r) * size_t(Stride()); }
  const uint8_t* StoredRow(int r) const { return bits_.data() + size_t(r) * size_t(Stride()); }
  // Row y of the picture counted from the top.
  uint8_t* ImageRow(int y) { return StoredRow(height_ - 1 - y); }
  const uint8_t* ImageRow(int y) const { return StoredRow(height_ - 1 - y); }

  std::vector<uint8_t>& Bits() { return bits_; }
  const std::vector<uint8_t>& Bits() const { return bits_; }
  std::vector<TDibColor>& Colors() { return colors_; }
  const std::vector<TDibColor>& Colors() const { return colors_; }
  // The "colours used" field of the information header (0: all that the depth allows).
  uint32_t ColorsUsed() const { return colorsUsed_; }
  void SetColorsUsed(uint32_t n) { colorsUsed_ = n; }

  // The index (or, for 24 bits, the 0x00RRGGBB value) of the pixel at column x of image row y.
  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t value);

  // The bytes of a bitmap file: the 14-byte file header, the 40-byte information header, the colour table
  // and the pixels.
  std::vector<uint8_t> SaveToBitmapFile() const;
  // Reads a bitmap file of an uncompressed, bottom-up picture; raises EInvalidGraphic for anything else.
  static TDib LoadFromBitmapFile(const uint8_t* data, size_t size);
  static TDib LoadFromBitmapFile(const std::vector<uint8_t>& bytes) {
    return LoadFromBitmapFile(bytes.data(), bytes.size());
  }

private:
  int width_ = 0;
  int height_ = 0;
  int bitCount_ = 0;
  uint32_t colorsUsed_ = 0;
  std::vector<TDibColor> colors_;
  std::vector<uint8_t> bits_;
};

}  // namespace controls
