/*
 * Reads icon and cursor files and writes one-image icons. ParseIconFile checks the header and the
 * 16-byte directory entries and keeps each entry's offset and length. SelectIconImage picks an
 * entry for a screen's colour count, and DecodeIconImage turns that entry's bytes into an ARGB
 * image; the bytes are either a PNG or a bottom-up bitmap followed by its 1-bit mask. MakeIconFile
 * goes the other way, writing a 32-bit bitmap and its mask behind a one-entry directory. TIcon
 * keeps the file bytes beside the decoded image, so SaveToBytes gives back what was loaded or
 * made.
 */
#include "platform/forms/Icon.h"

#include <QBuffer>
#include <cstring>

#include "platform/base/ByteReader.h"

namespace forms {

namespace {

// Low byte first, as each icon-file field is stored.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Compares eight bytes at the image's offset with the PNG file signature; an image shorter than
// eight bytes is never taken as PNG.
bool IsPng(const std::vector<uint8_t>& b, size_t at, size_t size) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= 8 && std::memcmp(b.data() + at, sig, 8) == 0;
}

// The stride of a bottom-up bitmap row of that many bits per pixel, in whole 32-bit words.
size_t Stride(int64_t width, int bits) { return size_t(((width * bits + 31) / 32) * 4); }

}  // namespace

TIconFile ParseIconFile(const std::vector<uint8_t>& bytes) {
  platform::ByteReader fields(bytes);
  // The first field is reserved and must be 0; fewer than six bytes cannot hold the header.
  if (bytes.size() < 6 || fields.Le16At(0) != 0) throw EInvalidGraphic(kInvalidIconText);
  TIconFile file;
  file.type = fields.Le16At(2);
  const size_t count = fields.Le16At(4);
  // Entries follow the 6-byte header at 16 bytes each, so three entries need 6 + 48 = 54 bytes
  // before any image data.
  if ((file.type != 1 && file.type != 2) || count == 0 || 6 + count * 16 > bytes.size())
    throw EInvalidGraphic(kInvalidIconText);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 6 + i * 16;
    TIconDirEntry e;
    // A stored 0 stands for 256.
    e.width = bytes[at] ? bytes[at] : 256;
    e.height = bytes[at + 1] ? bytes[at + 1] : 256;
    e.colorCount = bytes[at + 2];
    e.planes = fields.Le16At(at + 4);
    e.bitCount = fields.Le16At(at + 6);
    e.bytesInRes = fields.Le32At(at + 8);
    e.imageOffset = fields.Le32At(at + 12);
    // The sum is taken in 64 bits so a huge offset cannot wrap round and pass; the 8-byte minimum
    // lets IsPng read its signature inside the image.
    if (uint64_t(e.imageOffset) + e.bytesInRes > bytes.size() || e.bytesInRes < 8) throw EInvalidGraphic(kInvalidIconText);
    file.entries.push_back(e);
  }
  return file;
}

int IconImageBitCount(const std::vector<uint8_t>& bytes, const TIconDirEntry& entry) {
  platform::ByteReader fields(bytes);
  const size_t at = entry.imageOffset;
  // A PNG has no bitmap header to read, so it counts as 32 bits.
  if (IsPng(bytes, at, entry.bytesInRes)) return 32;
  if (entry.bytesInRes < 40 || fields.Le32At(at) < 40) return 0;
  return fields.Le16At(at + 14);
}

QImage DecodeIconImage(const std::vector<uint8_t>& bytes, const TIconDirEntry& entry) {
  platform::ByteReader fields(bytes);
  const size_t at = entry.imageOffset, size = entry.bytesInRes;
  if (IsPng(bytes, at, size)) {
    QImage png = QImage::fromData(bytes.data() + at, int(size), "PNG");
    return png.isNull() ? png : png.convertToFormat(QImage::Format_ARGB32);
  }
  if (size < 40) return {};
  const uint32_t headerSize = fields.Le32At(at);
  const int32_t width = int32_t(fields.Le32At(at + 4));
  const int32_t doubleHeight = int32_t(fields.Le32At(at + 8));
  const int bits = fields.Le16At(at + 14);
  const uint32_t compression = fields.Le32At(at + 16);
  uint32_t used = fields.Le32At(at + 32);
  if (headerSize < 40 || headerSize > size || compression != 0 || width <= 0 || width > 1024 || doubleHeight <= 0 ||
      doubleHeight > 2048)
    return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  // The stored height counts the colour rows and the mask rows together; a stored height of 1
  // halves to 0 and gives no image.
  const int height = doubleHeight / 2;
  if (height == 0) return {};
  // Colour table length: the header's used count when it is set and fits the depth, else 2^bits.
  // At 8 bits with used 0 this gives 256; at 4 bits with used 20 it gives 16. True colour has no
  // table.
  const size_t colors = bits <= 8 ? (used && used <= (1u << bits) ? used : (1u << bits)) : 0;
  const size_t tableAt = at + headerSize;
  const size_t xorAt = tableAt + colors * 4;
  // Rows are padded to whole 32-bit words: width 10 at 4 bits is (40 + 31) / 32 = 2 words, 8
  // bytes, and its mask row is (10 + 31) / 32 = 1 word, 4 bytes.
  const size_t xorStride = Stride(width, bits), andStride = Stride(width, 1);
  const size_t xorSize = xorStride * size_t(height), andSize = andStride * size_t(height);
  // A missing mask (a file cut after the colour bits) shows every pixel.
  if (xorAt + xorSize > at + size) return {};
  // The mask is read only when all of its rows lie inside the image's bytes.
  const bool hasMask = xorAt + xorSize + andSize <= at + size;
  const size_t andAt = xorAt + xorSize;
  QImage image(width, height, QImage::Format_ARGB32);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so output row 0 reads the last stored row.
    const uint8_t* row = bytes.data() + xorAt + size_t(height - 1 - y) * xorStride;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      QRgb c = 0;
      if (bits <= 8) {
        size_t index = 0;
        // At 4 bits an even x takes the high nibble and an odd x the low one; at 1 bit the
        // leftmost pixel is the byte's top bit.
        if (bits == 8) index = row[x];
        else if (bits == 4) index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        else index = (row[x / 8] >> (7 - x % 8)) & 1;
        // An index past the colour table gives black instead of reading beyond the table.
        if (index < colors) {
          const uint8_t* e = bytes.data() + tableAt + index * 4;
          c = qRgb(e[2], e[1], e[0]);
        } else {
          c = qRgb(0, 0, 0);
        }
      } else if (bits == 24) {
        const uint8_t* p = row + size_t(x) * 3;
        c = qRgb(p[2], p[1], p[0]);
      } else {
        const uint8_t* p = row + size_t(x) * 4;
        c = qRgba(p[2], p[1], p[0], p[3]);
        // A 32-bit image whose alpha bytes are all zero counts as having no alpha, and the mask
        // then decides.
        anyAlpha = anyAlpha || p[3] != 0;
      }
      out[x] = c;
    }
  }
  // Pixels are opaque unless the alpha channel or the mask says otherwise.
  for (int y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    const uint8_t* mask = hasMask ? bytes.data() + andAt + size_t(height - 1 - y) * andStride : nullptr;
    for (int x = 0; x < width; ++x) {
      if (bits == 32 && anyAlpha) continue;
      // A set mask bit makes the pixel all zero, fully transparent; a clear bit, or no mask,
      // forces alpha to 255.
      const bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
      out[x] = transparent ? 0 : (out[x] | 0xFF000000u);
    }
  }
  return image;
}

size_t SelectIconImage(const std::vector<TIconDirEntry>& entries, int screenColors) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].colorCount == screenColors) return i;
  // No exact match: the first not above the screen's count, replaced by later ones with more colours. A
  // true-colour screen (0) takes any count.
  auto fits = [screenColors](int c) { return screenColors == 0 || c <= screenColors; };
  size_t chosen = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!fits(entries[i].colorCount)) continue;
    // Keeps the largest fitting count, and a tie keeps the earlier entry. With screen 0 and counts
    // [16, 2] index 0 stays chosen; with screen 8 and counts [16, 256] nothing fits and 0 is
    // returned.
    if (chosen == entries.size() || entries[i].colorCount > entries[chosen].colorCount) chosen = i;
  }
  return chosen == entries.size() ? 0 : chosen;
}

std::vector<uint8_t> MakeIconFile(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  const size_t xorStride = Stride(w, 32), andStride = Stride(w, 1);
  // A 16 x 16 image gives 40 + 64 * 16 + 4 * 16 = 1128 bytes of bitmap.
  const uint32_t imageSize = uint32_t(40 + xorStride * size_t(h) + andStride * size_t(h));
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  // 0 stands for 256 or more, as ParseIconFile reads it back.
  out.push_back(uint8_t(w >= 256 ? 0 : w));
  out.push_back(uint8_t(h >= 256 ? 0 : h));
  out.push_back(0);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, imageSize);
  // The bitmap starts right after the 6-byte header and the single 16-byte entry.
  Put32(out, 22);
  Put32(out, 40);
  Put32(out, uint32_t(w));
  // The height is doubled to count the mask rows, matching the halving in DecodeIconImage.
  Put32(out, uint32_t(h * 2));
  Put16(out, 1);
  Put16(out, 32);
  // The six remaining header fields stay zero, so compression is 0 as the decoder requires and the
  // header totals 40 bytes.
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int y = h - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      out.push_back(uint8_t(qBlue(line[x])));
      out.push_back(uint8_t(qGreen(line[x])));
      out.push_back(uint8_t(qRed(line[x])));
      out.push_back(uint8_t(qAlpha(line[x])));
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.scanLine(y));
    std::vector<uint8_t> row(andStride, 0);
    for (int x = 0; x < w; ++x)
      if (qAlpha(line[x]) == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

void TIcon::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of an icon"); }

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const {
  if (image_.isNull()) return;
  canvas.Painter().drawImage(QRect(rect.left, rect.top, rect.Width(), rect.Height()), image_);
}

void TIcon::Assign(const TGraphic* source) {
  if (source == nullptr) {
    bytes_.clear();
    image_ = QImage();
    type_ = 0;
    Changed();
    return;
  }
  if (auto* icon = dynamic_cast<const TIcon*>(source)) {
    // Assigning an icon to itself changes nothing and reports no change.
    if (icon == this) return;
    bytes_ = icon->bytes_;
    image_ = icon->image_;
    type_ = icon->type_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TIcon::LoadFromBytes(const std::vector<uint8_t>& bytes) {
  // Everything that can throw runs before any member changes, so a bad file leaves the icon as it
  // was.
  const TIconFile file = ParseIconFile(bytes);
  const TIconDirEntry& entry = file.entries[SelectIconImage(file.entries, 0)];
  QImage image = DecodeIconImage(bytes, entry);
  if (image.isNull()) throw EInvalidGraphic(kInvalidIconText);
  bytes_ = bytes;
  image_ = std::move(image);
  type_ = file.type;
  Changed();
}

void TIcon::SetImage(const QImage& image) {
  if (image.isNull()) {
    Assign(nullptr);
    return;
  }
  image_ = image.convertToFormat(QImage::Format_ARGB32);
  // The file is built from the converted image, so SaveToBytes returns a valid one-image icon of
  // what is drawn.
  bytes_ = MakeIconFile(image_);
  type_ = 1;
  Changed();
}

}  // namespace forms
