#include "audio/mpeg/Bit_Reserve.h"

#include <cstring>

void Bit_Reserve::Clear() {
  std::memset(buffer_, 0, sizeof buffer_);
  base_ = 0;
  end_ = 0;
  position_ = 0;
}

void Bit_Reserve::PutBytes(const uint8_t* data, size_t count) {
  if (count > kCapacity - kKeep) {  // larger than any frame: keep its tail, the only part a reader can reach
    const size_t skip = count - (kCapacity - kKeep);
    base_ += end_ + skip;
    end_ = 0;
    data += skip;
    count -= skip;
  }
  if (end_ + count > kCapacity) {
    const size_t keep = end_ < kKeep ? end_ : kKeep;
    std::memmove(buffer_, buffer_ + end_ - keep, keep);
    base_ += end_ - keep;
    end_ = keep;
  }
  std::memcpy(buffer_ + end_, data, count);
  end_ += count;
  std::memset(buffer_ + end_, 0, 8);
}
