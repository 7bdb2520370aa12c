/*
 * Holds a bitmap's pixels and colour table in plain byte vectors and converts them to and from the
 * bytes of a bitmap file. The constructor checks the size and depth and allocates a zeroed buffer
 * of stride times height bytes, plus a palette of 2^depth entries for depths up to 8. Pixel and
 * SetPixel reach rows through ImageRow, so y counts from the top while the buffer stays bottom-up.
 * LoadFromBitmapFile builds its result through that same constructor, so a file must pass the same
 * limits as a picture made in code.
 */
#include "controls/Dib.h"

#include <cstring>

#include "platform/base/ByteReader.h"
#include "platform/forms/GraphicTypes.h"

namespace controls {

namespace {

// Writes v little-endian at byte offset at, low byte first, as bitmap file fields are stored; the
// caller must have sized out already.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// Every rejected size, depth or file raises this one EInvalidGraphic with the bitmap message.
[[noreturn]] void Invalid() { throw forms::EInvalidGraphic(forms::kInvalidBitmapText); }

}  // namespace

TDib::TDib(int width, int height, int bitCount) {
  if (width <= 0 || height <= 0) Invalid();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) Invalid();
  // The product is taken in 64 bits so that a huge width times height cannot wrap before the
  // kMaxDibBytes test; e.g. width 10 at 4 bits has a stride of (40 + 31) / 32 * 4 = 8 bytes, so 10
  // by 3 needs 24 bytes.
  const uint64_t bytes = uint64_t(StrideOf(width, bitCount)) * uint64_t(height);
  if (bytes > kMaxDibBytes) Invalid();
  width_ = width;
  height_ = height;
  bitCount_ = bitCount;
  bits_.assign(size_t(bytes), 0);
  // Depths 1, 4 and 8 get 2, 16 or 256 black entries; 24 and 32 bits keep an empty table.
  if (bitCount <= 8) colors_.assign(size_t(1) << bitCount, TDibColor{});
}

uint32_t TDib::Pixel(int x, int y) const {
  const uint8_t* row = ImageRow(y);
  switch (bitCount_) {
    // The leftmost pixel is the most significant bit; e.g. x = 10 reads bit 7 - 2 = 5 of byte 1.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even columns sit in the high nibble, odd ones in the low nibble.
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 24: {
      const uint8_t* p = row + 3 * size_t(x);
      // Byte 0 becomes the low byte of the result, so blue-green-red storage reads as 0x00RRGGBB.
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    // Depth 32, the only other depth the constructor allows: four bytes a pixel, the fourth
    // ignored.
    default: {
      const uint8_t* p = row + 4 * size_t(x);
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
  }
}

// x and y must lie inside the picture; for depths up to 8 only the low 1, 4 or 8 bits of value are
// kept as the index.
void TDib::SetPixel(int x, int y, uint32_t value) {
  uint8_t* row = ImageRow(y);
  switch (bitCount_) {
    case 1: {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      // Sets or clears only this pixel's bit and leaves the other seven pixels of the byte as they
      // were.
      row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4:
      if (x & 1)
        row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (value & 0x0F));
      else
        row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
      break;
    case 8: row[x] = uint8_t(value); break;
    case 24: {
      uint8_t* p = row + 3 * size_t(x);
      p[0] = uint8_t(value);
      p[1] = uint8_t(value >> 8);
      p[2] = uint8_t(value >> 16);
      break;
    }
    default: {
      uint8_t* p = row + 4 * size_t(x);
      p[0] = uint8_t(value);
      p[1] = uint8_t(value >> 8);
      p[2] = uint8_t(value >> 16);
      // The fourth byte of a 32-bit pixel is always written as 0.
      p[3] = 0;
      break;
    }
  }
}

std::vector<uint8_t> TDib::SaveToBitmapFile() const {
  const size_t paletteBytes = 4 * colors_.size();
  // E.g. 8 bits: 256 entries take 1024 bytes and the pixels start at 1078; 24 bits have no table
  // and start at 54.
  const size_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> out(offset + bits_.size(), 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, uint32_t(out.size()));
  Put32(out, 10, uint32_t(offset));
  Put32(out, 14, 40);
  Put32(out, 18, uint32_t(width_));
  // A positive height marks the rows as bottom-up, matching the order of bits_.
  Put32(out, 22, uint32_t(height_));
  Put16(out, 26, 1);
  Put16(out, 28, uint32_t(bitCount_));
  Put32(out, 30, 0);
  Put32(out, 34, uint32_t(bits_.size()));
  // Written as stored, not derived from the table's size; the fields not set here stay 0.
  Put32(out, 46, colorsUsed_);
  for (size_t i = 0; i < colors_.size(); ++i) {
    out[54 + 4 * i] = colors_[i].blue;
    out[55 + 4 * i] = colors_[i].green;
    out[56 + 4 * i] = colors_[i].red;
    out[57 + 4 * i] = 0;
  }
  // A default-constructed TDib has no pixel bytes, so the copy is skipped rather than made from an
  // empty buffer.
  if (!bits_.empty()) std::memcpy(out.data() + offset, bits_.data(), bits_.size());
  return out;
}

TDib TDib::LoadFromBitmapFile(const uint8_t* data, size_t size) {
  // 54 bytes is the smallest file with both headers; this check comes before any field is read.
  if (size < 54 || data[0] != 'B' || data[1] != 'M') Invalid();
  platform::ByteReader fields(data, size);
  const uint32_t offset = fields.Le32At(10);
  const uint32_t headerSize = fields.Le32At(14);
  // The sum is taken in 64 bits so a huge headerSize cannot wrap; a header longer than 40 bytes is
  // accepted and the colour table starts after all of it.
  if (headerSize < 40 || uint64_t(14) + headerSize > size) Invalid();
  const int32_t width = int32_t(fields.Le32At(18));
  const int32_t height = int32_t(fields.Le32At(22));
  const uint32_t bitCount = fields.Le16At(28);
  const uint32_t compression = fields.Le32At(30);
  const uint32_t used = fields.Le32At(46);
  // Compressed pictures and a negative height (top-down rows) are rejected.
  if (compression != 0 || width <= 0 || height <= 0) Invalid();
  // The constructor rejects a bad depth or an oversized buffer before any palette or pixel byte is
  // read.
  TDib dib(width, height, int(bitCount));
  dib.colorsUsed_ = used;
  size_t colorCount = 0;
  // A used count counts only when it is below what the depth allows; e.g. 8 bits with used = 16
  // reads 16 entries and leaves 240 black, while used 0 or 300 reads 256.
  if (bitCount <= 8) colorCount = (used != 0 && used < (1u << bitCount)) ? used : (size_t(1) << bitCount);
  const size_t tableAt = 14 + headerSize;
  if (tableAt + 4 * colorCount > size) Invalid();
  for (size_t i = 0; i < colorCount; ++i)
    dib.colors_[i] = TDibColor{data[tableAt + 4 * i], data[tableAt + 4 * i + 1], data[tableAt + 4 * i + 2], 0};
  // The pixels are taken from offset, exactly bits_.size() bytes, and must end within the data.
  if (uint64_t(offset) + dib.bits_.size() > size) Invalid();
  std::memcpy(dib.bits_.data(), data + offset, dib.bits_.size());
  return dib;
}

}  // namespace controls
