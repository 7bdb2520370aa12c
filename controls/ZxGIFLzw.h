// The GIF raster codec: the LZW decoder that turns a frame's encoded data into a device-independent bitmap
// and the encoder that turns a bitmap of 1, 4 or 8 bits per pixel into encoded data. Both work on bytes in
// memory and need no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/Dib.h"
#include "platform/forms/GraphicTypes.h"

namespace controls {

struct TGIFColorItem {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const TGIFColorItem&) const = default;
};

// A colour table: the number of colours in use and 256 entries; entries beyond the count are zero.
struct TGIFColorTable {
  int32_t count = 0;
  std::array<TGIFColorItem, 256> colors{};
  void Clear() {
    count = 0;
    colors.fill(TGIFColorItem{});
  }
  bool operator==(const TGIFColorTable&) const = default;
};

// Progress of a long decode or encode: the stage, the percentage and a message.
using TGIFProgress = std::function<void(forms::TProgressStage stage, int percent, const std::string& message)>;

struct TGIFDecodeResult {
  TDib dib;
  bool corrupted = false;
};

// Decodes a frame. data is the minimum code size byte, the data sub-blocks and their terminator; width and
// height are the frame's; bitsPerPixel (1 to 8) chooses the bitmap's depth (1, 4 or 8) and the roots; the
// colour map fills the bitmap's colour table (entries beyond its count are mid grey). With loadCorrupted
// broken data marks the result corrupted instead of raising. Raises EInvalidGraphicOperation.
TGIFDecodeResult DecodeGIFRaster(const std::vector<uint8_t>& data, int width, int height, int bitsPerPixel,
                                 bool interlaced, const TGIFColorTable& colorMap, bool loadCorrupted,
                                 const TGIFProgress& progress = {});

// Encodes the pixels of a bitmap of 1, 4 or 8 bits per pixel (top row first; interlaced when asked) into
// the minimum code size byte, the data sub-blocks and their terminator.
std::vector<uint8_t> EncodeGIFRaster(const TDib& dib, bool interlaced, const TGIFProgress& progress = {});

// The rows of a frame in interlaced order: passes from rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2.
class TInterlaceRows {
public:
  explicit TInterlaceRows(int height) : height_(height) {}
  int Current() const { return row_; }
  // Moves to the next row; returns false after the last.
  bool Next();

private:
  int height_;
  int pass_ = 0;
  int row_ = 0;
  int done_ = 1;
};

}  // namespace controls
