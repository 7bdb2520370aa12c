#include "audio/libav/IsoBoxes.h"

namespace libav {
namespace {

// Box types are four printable characters (and the copyright sign of QuickTime's metadata).
bool ReadableType(const uint8_t* type) {
  for (int i = 0; i < 4; ++i)
    if (!(type[i] >= 0x20 && type[i] < 0x7F) && type[i] != 0xA9) return false;
  return true;
}

uint64_t BigEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// More top-level boxes than any file has: a walk that finds them reads no media file.
constexpr int kMostBoxes = 1 << 16;
// A file-type box lists a brand or a few: larger is no such box.
constexpr uint64_t kLargestTypeBox = 4096;

}  // namespace

bool IsoBoxesCutShort(const IByteSource& source, uint64_t base) {
  const uint64_t end = source.Size();
  if (base >= end) return false;
  uint64_t at = base;
  for (int box = 0; box < kMostBoxes; ++box) {
    if (at == end) return false;
    uint8_t header[16];
    const uint32_t got = source.ReadAt(at, header, 16);
    if (got < 8) return box > 0 && !source.Failed();  // a header cut after a whole first box
    const uint8_t* type = header + 4;
    if (!ReadableType(type)) return false;
    uint64_t size = BigEndian(header, 4);
    uint64_t headerSize = 8;
    if (size == 1) {  // the size in 64 bits after the type
      if (got < 16) return box > 0 && !source.Failed();
      size = BigEndian(header + 8, 8);
      headerSize = 16;
    } else if (size == 0) {
      return false;  // the box reaches to the end of the file, whatever its length
    }
    if (size < headerSize) return false;
    if (box == 0 && (type[0] != 'f' || type[1] != 't' || type[2] != 'y' || type[3] != 'p' || size > kLargestTypeBox))
      return false;
    if (size > end - at) return true;  // this box runs past the end
    at += size;
  }
  return false;
}

}  // namespace libav
