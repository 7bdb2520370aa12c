/*
 * Copies requested bytes out of a borrowed in-memory buffer, cut short at its end.
 */
#include "audio/libav/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace libav {

uint32_t TMemoryBytes::ReadAt(uint64_t offset, void* destination, uint32_t count) const {
  if (offset >= size_) return 0;
  // With size 10, offset 8 and count 5, two bytes are copied.
  const uint32_t n = uint32_t(std::min<uint64_t>(count, size_ - offset));
  std::memcpy(destination, data_ + offset, n);
  return n;
}

}  // namespace libav
