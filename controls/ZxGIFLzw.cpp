/*
 * Converts the LZW-coded raster of a GIF frame to and from a TDib. To decode, DecodeGIFRaster
 * picks the bitmap depth and colour table. DecodeCodes then pulls variable-width codes from
 * TCodeReader, expands them through prefix and suffix tables and hands each pixel to TPixelWriter,
 * which fills rows in order or in the interlaced passes of TInterlaceRows. To encode,
 * EncodeGIFRaster reads rows in the same two orders, grows strings through a hashed dictionary and
 * packs codes into sub-blocks with TCodeWriter. Both report starting, running and ending stages;
 * an escaping exception ends with 0 percent and its message, then is rethrown.
 */
#include "controls/ZxGIFLzw.h"

#include <memory>

#include "controls/Zxgconst.h"

namespace controls {

using forms::EInvalidGraphicOperation;
using forms::TProgressStage;

// Row 0 is current from construction, so done_ starts at 1. For height 5 the rows are 0, then 8
// overshoots so pass 1 starts at 4, 12 overshoots to pass 2 at 2, 6 overshoots to pass 3 at 1,
// then 3. done_ then ends the walk after exactly five rows.
bool TInterlaceRows::Next() {
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  if (done_ >= height_) return false;
  row_ += kStep[pass_];
  while (row_ >= height_) {
    // A pass past the last row hands over to the next; one that would start beyond the frame is skipped,
    // but the last pass always starts at row 1.
    ++pass_;
    if (pass_ >= 4) return false;
    row_ = kStart[pass_];
    // A row is still owed here, so the height is at least 2 and row 1 lies inside the frame.
    if (pass_ == 3) break;
  }
  ++done_;
  return true;
}

namespace {

// Codes read least significant bit first across the data sub-blocks of a frame.
class TCodeReader {
public:
  // Position 1 skips the minimum code size byte; data_ is a reference, so the vector must outlive
  // the reader.
  explicit TCodeReader(const std::vector<uint8_t>& data) : data_(data), pos_(1) {}

  // False at the end of the data (a zero-length block or the last byte).
  bool Read(int width, int& code) {
    // Whole bytes go in above the buffered bits; with widths up to 12, at most 19 bits are ever
    // held.
    while (bits_ < width) {
      if (blockLeft_ == 0) {
        if (ended_ || pos_ >= data_.size()) return ended_ = true, false;
        blockLeft_ = data_[pos_++];
        // A zero length byte is the terminator: codes end there even if bytes follow.
        if (blockLeft_ == 0) return ended_ = true, false;
      }
      if (pos_ >= data_.size()) return ended_ = true, false;
      buffer_ |= uint32_t(data_[pos_++]) << bits_;
      bits_ += 8;
      --blockLeft_;
    }
    // With width 3 and buffer 10110 binary, the code is 6 and 10 stays for the next read.
    code = int(buffer_ & ((1u << width) - 1));
    buffer_ >>= width;
    bits_ -= width;
    return true;
  }
  size_t Position() const { return pos_; }

private:
  const std::vector<uint8_t>& data_;
  size_t pos_;
  uint32_t buffer_ = 0;
  int bits_ = 0;
  int blockLeft_ = 0;
  bool ended_ = false;
};

// Writes the pixels of a frame into a bitmap, row by row (or pass by pass when interlaced).
class TPixelWriter {
public:
  TPixelWriter(TDib& dib, int bitCount, bool interlaced)
      : dib_(dib), bitCount_(bitCount), interlaced_(interlaced), rows_(dib.Height()) {
    row_ = dib_.ImageRow(0);
  }
  bool Finished() const { return finished_; }
  void Put(uint8_t value) {
    switch (bitCount_) {
      case 1:
        // Pixels are packed most significant bit first, and the byte is cleared at its first
        // pixel: pixel 10 sets 0x20 in byte 1.
        if ((x_ & 7) == 0) row_[x_ >> 3] = 0;
        if (value & 1) row_[x_ >> 3] |= uint8_t(0x80 >> (x_ & 7));
        break;
      case 4:
        // The high nibble comes first; the even pixel overwrites the whole byte, clearing the odd
        // pixel's nibble before it is ORed in.
        if ((x_ & 1) == 0)
          row_[x_ >> 1] = uint8_t(value << 4);
        else
          row_[x_ >> 1] = uint8_t(row_[x_ >> 1] | (value & 0x0F));
        break;
      default: row_[x_] = value; break;
    }
    if (++x_ < dib_.Width()) return;
    x_ = 0;
    int next;
    if (interlaced_) {
      if (!rows_.Next()) return void(finished_ = true);
      next = rows_.Current();
    } else {
      next = ++y_;
      if (next >= dib_.Height()) return void(finished_ = true);
    }
    row_ = dib_.ImageRow(next);
  }

private:
  TDib& dib_;
  int bitCount_;
  bool interlaced_;
  TInterlaceRows rows_;
  uint8_t* row_;
  int x_ = 0;
  int y_ = 0;
  bool finished_ = false;
};

constexpr int kMaxCode = 4096;
// The walk stops before depth reaches 4096, so the root pushed after it always has room.
constexpr int kStackSize = 4097;

void Progress(const TGIFProgress& progress, TProgressStage stage, int percent, const std::string& message = {}) {
  if (progress) progress(stage, percent, message);
}

// Rethrows to read the message: the platform text, what() for standard exceptions, empty for
// anything else.
std::string MessageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const platform::Exception& x) {
    return x.Message();
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return {};
  }
}

void DecodeCodes(const std::vector<uint8_t>& data, int bitsPerPixel, TPixelWriter& out, bool loadCorrupted,
                 bool& corrupted, const TGIFProgress& progress) {
  // Empty data counts as size 0; out-of-range sizes become 2 or 9 only when corrupted data is
  // accepted.
  int codeSize = data.empty() ? 0 : data[0];
  if (codeSize < 2 || codeSize > 9) {
    if (!loadCorrupted) throw EInvalidGraphicOperation(SBadGIFCodeSize.Shown());
    corrupted = true;
    codeSize = codeSize < 2 ? 2 : 9;
  }
  // Code size 8 gives clear 256, end 257, first free entry 258 and 9-bit codes.
  const int clear = 1 << codeSize;
  const int end = clear + 1;
  // Roots wider than the frame's depth are cut: with 3 bits per pixel the mask is 7, and root 13
  // writes 5.
  const uint8_t mask = uint8_t((1 << bitsPerPixel) - 1);
  int width = codeSize + 1;
  int nextFree = clear + 2;
  auto prefix = std::make_unique<uint16_t[]>(kMaxCode);
  auto suffix = std::make_unique<uint8_t[]>(kMaxCode);
  auto stack = std::make_unique<uint8_t[]>(kStackSize);
  // Every code below the clear code is a root; its pixel value is masked to the frame's depth.
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0;
    suffix[i] = uint8_t(i);
  }
  int previous = -1;
  uint8_t firstChar = 0;
  TCodeReader reader(data);
  const size_t total = data.size();
  int code = 0;
  bool ended = false;  // by the end code
  // The loop stops once the bitmap is full, so codes after the last pixel, or a missing end code,
  // do not matter.
  while (!out.Finished() && reader.Read(width, code)) {
    Progress(progress, TProgressStage::psRunning, total ? int(uint64_t(reader.Position()) * 100 / total) : 100);
    if (code == clear) {
      width = codeSize + 1;
      nextFree = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) {
      ended = true;
      break;
    }
    // The first code after the start or a clear must be a root and adds no entry, since there is
    // no previous string to extend.
    if (previous < 0) {
      if (code >= clear) {
        // Nothing precedes a code that is not a root: the data cannot be decoded.
        if (!loadCorrupted) throw EInvalidGraphicOperation(SGIFDecodeError.Shown());
        corrupted = true;
        return;
      }
      firstChar = suffix[code];
      out.Put(firstChar & mask);
      previous = code;
      continue;
    }
    int depth = 0;
    int walk = code;
    if (code >= nextFree) {
      // The string not yet in the table: the previous string followed by its own first character.
      stack[depth++] = firstChar;
      walk = previous;
    }
    // The prefix chain yields the string backwards, so it is stacked and popped below; the depth
    // limit ends any chain longer than the table allows.
    while (walk >= clear) {
      if (depth >= kStackSize - 1) {
        if (!loadCorrupted) throw EInvalidGraphicOperation(SGIFDecodeError.Shown());
        corrupted = true;
        return;
      }
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    firstChar = suffix[walk];
    stack[depth++] = firstChar;
    while (depth > 0 && !out.Finished()) out.Put(stack[--depth] & mask);
    // The new entry is the previous string plus this string's first character; at 4096 entries the
    // table stays as it is until a clear code.
    if (nextFree < kMaxCode) {
      prefix[nextFree] = uint16_t(previous);
      suffix[nextFree] = firstChar;
      ++nextFree;
      // When nextFree reaches 512 at width 9, codes become 10 bits wide; 12 is the ceiling.
      if (nextFree == (1 << width) && width < 12) ++width;
    }
    previous = code;
  }
  // The codes ran out with pixels of the frame still to come: the data was cut short.
  if (!ended && !out.Finished()) {
    if (!loadCorrupted) throw EInvalidGraphicOperation(SGIFDecodeError.Shown());
    corrupted = true;
  }
}

}  // namespace

// bitsPerPixel 1 gives a 1-bit bitmap, 2 to 4 a 4-bit one and 5 to 8 an 8-bit one; anything else
// raises before work starts.
TGIFDecodeResult DecodeGIFRaster(const std::vector<uint8_t>& data, int width, int height, int bitsPerPixel,
                                 bool interlaced, const TGIFColorTable& colorMap, bool loadCorrupted,
                                 const TGIFProgress& progress) {
  int bitCount;
  if (bitsPerPixel == 1)
    bitCount = 1;
  else if (bitsPerPixel >= 2 && bitsPerPixel <= 4)
    bitCount = 4;
  else if (bitsPerPixel >= 5 && bitsPerPixel <= 8)
    bitCount = 8;
  else
    throw EInvalidGraphicOperation(SWrongGIFColors.Shown());
  TGIFDecodeResult result;
  try {
    result.dib = TDib(width, height, bitCount);
  } catch (const forms::EInvalidGraphic&) {
    throw EInvalidGraphicOperation(SGIFDecodeError.Shown());
  }
  auto& colors = result.dib.Colors();
  // The map's red, green, blue entries are stored blue first; entries from colorMap.count on are
  // grey 128.
  for (size_t i = 0; i < colors.size(); ++i) {
    if (int(i) < colorMap.count)
      colors[i] = TDibColor{colorMap.colors[i].blue, colorMap.colors[i].green, colorMap.colors[i].red, 0};
    else
      colors[i] = TDibColor{128, 128, 128, 0};
  }
  Progress(progress, TProgressStage::psStarting, 0);
  try {
    TPixelWriter writer(result.dib, bitCount, interlaced);
    DecodeCodes(data, bitsPerPixel, writer, loadCorrupted, result.corrupted, progress);
  } catch (...) {
    Progress(progress, TProgressStage::psEnding, 0, MessageOf(std::current_exception()));
    throw;
  }
  Progress(progress, TProgressStage::psEnding, 100);
  return result;
}

namespace {

// The reset before 4094 codes keeps fewer than 4094 entries in 17777 slots, so probing always
// meets a free slot.
constexpr int kHashSize = 17777;
constexpr int kPoolSize = 4096;

// Codes packed least significant bit first, written out as sub-blocks of 255 bytes as soon as they fill.
class TCodeWriter {
public:
  explicit TCodeWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Write(int code, int width) {
    buffer_ |= uint32_t(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      block_[count_++] = uint8_t(buffer_);
      buffer_ >>= 8;
      bits_ -= 8;
      if (count_ == 255) Flush();
    }
  }
  // Pads the last partial byte with zero bits, writes the open block, then the zero length
  // terminator; call it once, after the end code.
  void Finish() {
    if (bits_ > 0) {
      block_[count_++] = uint8_t(buffer_);
      buffer_ = 0;
      bits_ = 0;
      if (count_ == 255) Flush();
    }
    Flush();
    out_.push_back(0);
  }

private:
  void Flush() {
    if (count_ == 0) return;
    out_.push_back(uint8_t(count_));
    out_.insert(out_.end(), block_, block_ + count_);
    count_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint8_t block_[260] = {};
  int count_ = 0;
  uint32_t buffer_ = 0;
  int bits_ = 0;
};

struct TDictEntry {
  uint16_t prefix;
  uint16_t code;
  uint8_t ch;
};

}  // namespace

std::vector<uint8_t> EncodeGIFRaster(const TDib& dib, bool interlaced, const TGIFProgress& progress) {
  const int bits = dib.BitCount();
  if (bits != 1 && bits != 4 && bits != 8) throw EInvalidGraphicOperation(SGIFEncodeError.Shown());
  // 1-bit pixels still use code size 2, the smallest GIF allows: roots 0 to 3, clear 4, end 5.
  const int minCodeSize = bits == 1 ? 2 : bits;
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  std::vector<uint8_t> out;
  out.push_back(uint8_t(minCodeSize));
  TCodeWriter writer(out);
  // pool is indexed by code; slots maps hash positions to codes, with -1 marking an empty slot.
  auto pool = std::make_unique<TDictEntry[]>(kPoolSize);
  auto slots = std::make_unique<int16_t[]>(kHashSize);
  int width = minCodeSize + 1;
  int nextFree = clear + 2;
  auto reset = [&] {
    for (int i = 0; i < kHashSize; ++i) slots[i] = -1;
    width = minCodeSize + 1;
    nextFree = clear + 2;
  };
  reset();
  writer.Write(clear, width);
  int prefix = 0;
  int64_t hash = 0;
  int length = 0;  // characters in the current string; 0 when a new string begins
  const int height = dib.Height();
  Progress(progress, TProgressStage::psStarting, 0);
  try {
    TInterlaceRows rows(height);
    int y = 0;
    for (int done = 0; done < height; ++done) {
      const uint8_t* row = dib.ImageRow(y);
      for (int x = 0; x < dib.Width(); ++x) {
        int c;
        if (bits == 8)
          c = row[x];
        else if (bits == 4)
          c = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        else
          c = (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (length == 0) {
          prefix = c;
          hash = int64_t(c) * 301 + 903;
          length = 1;
          continue;
        }
        const int n = length + 1;
        // The hash mixes the pixel and the new length into the string's hash; probing runs until
        // it finds an empty slot or the entry for this prefix and pixel.
        const int64_t h = (int64_t(c + n + 4) * hash) % kHashSize;
        int slot = int(h);
        while (slots[slot] >= 0) {
          const TDictEntry& e = pool[slots[slot]];
          if (e.prefix == prefix && e.ch == c) break;
          if (++slot == kHashSize) slot = 0;
        }
        if (slots[slot] >= 0) {
          prefix = pool[slots[slot]].code;
          hash = h;
          length = n;
          continue;
        }
        // Not found: the current code goes out, the extended string takes the next free code in
        // the empty slot probing ended on, and a new string starts with this pixel.
        writer.Write(prefix, width);
        const int stored = nextFree++;
        pool[stored] = TDictEntry{uint16_t(prefix), uint16_t(stored), uint8_t(c)};
        slots[slot] = int16_t(stored);
        prefix = c;
        hash = int64_t(c) * 301 + 903;
        length = 1;
        // The code just stored needs one bit more: so does every code from now on. Short of the 12-bit
        // limit the dictionary starts again.
        if (stored == (1 << width)) {
          ++width;
        } else if (nextFree >= 4094) {
          writer.Write(prefix, width);
          writer.Write(clear, width);
          reset();
          length = 0;
        }
      }
      Progress(progress, TProgressStage::psRunning, int(int64_t(done + 1) * 100 / height));
      if (interlaced) {
        if (!rows.Next()) break;
        y = rows.Current();
      } else {
        ++y;
      }
    }
    // The string still open is written before the end code.
    if (length > 0) writer.Write(prefix, width);
    writer.Write(end, width);
    writer.Finish();
  } catch (...) {
    Progress(progress, TProgressStage::psEnding, 0, MessageOf(std::current_exception()));
    throw;
  }
  Progress(progress, TProgressStage::psEnding, 100);
  return out;
}

}  // namespace controls
