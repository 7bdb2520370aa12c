/*
 * Reads a run of CD audio sectors as one byte stream of sectors * kCdSectorBytes bytes, using a
 * single read request. Fetch refills that request from nextLba_. Read copies from cursor_ to end_
 * and fetches again whenever the data runs out. Any failure sets failed_, and Read then answers 0
 * until a successful Seek.
 */
#include "audio/cd/AudioStreamCDA.h"

#include <algorithm>
#include <cstring>

TAudioStreamCDA::TAudioStreamCDA(int slot, uint32_t startLba, uint32_t sectors)
    : startLba_(startLba),
      endLba_(startLba + sectors),
      size_(sectors * kCdSectorBytes),
      request_(CdNewReadRequest(kSectorsPerRequest)),
      failed_(!request_),
      nextLba_(startLba),
      slot_(slot) {}

bool TAudioStreamCDA::Fetch() {
  TCdReadRequest& r = *request_;
  r.firstLba = nextLba_;
  r.sectorCount = std::min(endLba_ - nextLba_, kSectorsPerRequest);
  bool read = false;
  for (int attempt = 0; attempt < kReadAttempts && !read; ++attempt) {
    // Each attempt resets the delivered count and the offset.
    r.delivered = 0;
    r.dataOffset = 0;
    read = CdReadSectors(slot_, &r) == kCdOk;
  }
  if (!read || r.sectorCount == 0 || r.dataOffset > r.capacity) return false;
  nextLba_ += r.sectorCount;
  cursor_ = r.dataOffset;
  // Capped at the buffer's capacity, so a short buffer is never read past its end.
  end_ = std::min(r.capacity, r.dataOffset + r.sectorCount * kCdSectorBytes);
  return true;
}

bool TAudioStreamCDA::Seek(uint32_t position) {
  if (request_ && position < size_) {
    nextLba_ = startLba_ + position / kCdSectorBytes;
    if (Fetch()) {
      // For example, position = 2 * kCdSectorBytes + 10 fetches from startLba_ + 2 and starts 10
      // bytes in.
      cursor_ += position % kCdSectorBytes;
      failed_ = false;
      return true;
    }
  }
  failed_ = true;
  return false;
}

uint32_t TAudioStreamCDA::Read(void* destination, uint32_t count) {
  if (failed_) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t copied = 0;
  while (copied < count) {
    if (cursor_ >= end_) {
      // Reaching the end of the run also sets failed_.
      if (nextLba_ >= endLba_ || !Fetch()) {
        failed_ = true;
        break;
      }
    }
    const uint32_t n = std::min(count - copied, end_ - cursor_);
    std::memcpy(out + copied, request_->data.get() + cursor_, n);
    cursor_ += n;
    copied += n;
  }
  return copied;
}
