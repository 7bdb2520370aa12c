#include "audio/libav/AudioStreamLibav.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace libav {
namespace {

// A seek forward by more than this many seconds goes through the container's index rather than decoding
// every frame between.
constexpr uint64_t kDecodeAheadSeconds = 10;
// Folded samples made at a time, and the most bytes of frames read for them at once.
constexpr uint32_t kFoldBatch = 4096;
constexpr uint32_t kFoldBytes = uint32_t(1) << 22;

// The mean of n samples as the conversion chain's averaging divides it: a group of 2, 4 or 8 by an
// arithmetic shift of its 32-bit sum, a group of 3 by signed division of that sum, any other size in 64
// bits, truncating toward zero.
int32_t MeanOf(int64_t sum, uint64_t n) {
  switch (n) {
    case 2: return int32_t(sum) >> 1;
    case 3: return int32_t(sum) / 3;
    case 4: return int32_t(sum) >> 2;
    case 8: return int32_t(sum) >> 3;
    default: return int32_t(sum / int64_t(n));
  }
}

}  // namespace

TAudioStreamLibav::TAudioStreamLibav(std::unique_ptr<TSession> session, uint32_t size, uint32_t group, bool capped)
    : session_(std::move(session)), size_(size), frameBytes_(session_->FrameBytes()), group_(group), capped_(capped) {}

bool TAudioStreamLibav::Seek(uint32_t position) {
  if (position > size_) return false;
  const uint64_t frame = group_ ? uint64_t(position / 2) * group_ : position / frameBytes_;
  const uint64_t at = group_ ? frame * frameBytes_ : position;
  const uint64_t current = uint64_t(std::max<int64_t>(blockStart_, 0)) / frameBytes_;
  const bool behind = int64_t(at) < blockStart_;
  const bool farAhead = frame > current + kDecodeAheadSeconds * session_->Format().rate;
  position_ = position;
  if (behind || (farAhead && session_->CanSeekByTimestamp())) return Reposition(frame);
  return true;
}

bool TAudioStreamLibav::Reposition(uint64_t frame) {
  blockStart_ = blockEnd_ = 0;
  ended_ = false;
  if (session_->SeekNear(frame)) {
    // The first block after the move must begin at or before the frame sought; otherwise, or when the
    // blocks come without timestamps, the stream starts over.
    if (session_->Next() && session_->Position() <= int64_t(frame)) {
      blockStart_ = session_->Position() * frameBytes_;
      blockEnd_ = blockStart_ + int64_t(session_->Bytes());
      return true;
    }
  }
  blockStart_ = blockEnd_ = 0;
  if (!session_->Restart()) {
    ended_ = true;
    return false;
  }
  return true;
}

bool TAudioStreamLibav::Reach(uint64_t at) {
  while (int64_t(at) >= blockEnd_) {
    if (ended_) return false;
    if (!session_->Next()) {
      ended_ = true;
      return false;
    }
    blockStart_ = session_->Position() * frameBytes_;
    blockEnd_ = blockStart_ + int64_t(session_->Bytes());
  }
  return int64_t(at) >= blockStart_;
}

uint32_t TAudioStreamLibav::CopyDecoded(uint64_t at, uint8_t* out, uint32_t count) {
  uint32_t done = 0;
  while (done < count && Reach(at + done)) {
    const int64_t from = int64_t(at + done);
    const uint32_t n = uint32_t(std::min<int64_t>(count - done, blockEnd_ - from));
    std::memcpy(out + done, session_->Data() + (from - blockStart_), n);
    done += n;
  }
  return done;
}

uint32_t TAudioStreamLibav::ReadFolded(uint8_t* out, uint32_t count) {
  const uint32_t channels = session_->Format().channels;
  const bool eightBits = session_->Format().bits == 8;
  const uint64_t n = uint64_t(group_) * channels;
  const uint32_t groupBytes = group_ * frameBytes_;
  const uint32_t batch = std::clamp<uint32_t>(kFoldBytes / groupBytes, 1, kFoldBatch);
  uint8_t folded[2 * kFoldBatch];
  uint32_t done = 0;
  while (done < count) {
    const uint32_t first = position_ / 2, offset = position_ % 2;
    const uint32_t want = std::min<uint32_t>((offset + (count - done) + 1) / 2, batch);
    frames_.resize(size_t(want) * groupBytes);
    const uint32_t got = CopyDecoded(uint64_t(first) * groupBytes, frames_.data(), want * groupBytes) / groupBytes;
    if (got == 0) break;  // an incomplete last group gives nothing, as the chain's averaging gives nothing
    for (uint32_t i = 0; i < got; ++i) {
      const uint8_t* p = frames_.data() + size_t(i) * groupBytes;
      int64_t sum = 0;
      if (eightBits) {
        for (uint64_t k = 0; k < n; ++k) sum += (int32_t(p[k]) - 128) * 256;
      } else {
        for (uint64_t k = 0; k < n; ++k) sum += int16_t(uint16_t(p[2 * k] | (p[2 * k + 1] << 8)));
      }
      const uint16_t v = uint16_t(int16_t(MeanOf(sum, n)));
      folded[2 * i] = uint8_t(v & 0xFF);
      folded[2 * i + 1] = uint8_t(v >> 8);
    }
    const uint32_t bytes = std::min<uint32_t>(got * 2 - offset, count - done);
    std::memcpy(out + done, folded + offset, bytes);
    done += bytes;
    position_ += bytes;
    if (got < want) break;
  }
  return done;
}

bool TAudioStreamLibav::MoreAfterSize() {
  const uint64_t groupBytes = group_ ? uint64_t(group_) * frameBytes_ : frameBytes_;
  const uint64_t at = group_ ? uint64_t(size_ / 2) * groupBytes : size_;
  try {
    frames_.resize(size_t(groupBytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return CopyDecoded(at, frames_.data(), uint32_t(groupBytes)) == groupBytes;
}

bool TAudioStreamLibav::GoesOnPastSize() {
  if (!capped_ || position_ < size_) return false;
  if (!pastSizeAsked_) {
    pastSizeAsked_ = true;
    tooLong_ = MoreAfterSize();
  }
  return tooLong_;
}

uint32_t TAudioStreamLibav::Read(void* destination, uint32_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  count = std::min(count, size_ - std::min(size_, position_));
  uint32_t done;
  if (group_) {
    done = ReadFolded(out, count);
  } else {
    done = CopyDecoded(position_, out, count);
    position_ += done;
  }
  return done;
}

int TAudioStreamLibav::SourcePercent() const {
  const uint64_t size = session_->SourceSize();
  return size ? int(std::min(session_->SourceOffset(), size) * 100 / size) : 0;
}

}  // namespace libav
