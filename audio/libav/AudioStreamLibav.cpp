#include "audio/libav/AudioStreamLibav.h"

#include <algorithm>
#include <cstring>

namespace libav {
namespace {

// A seek forward by more than this many seconds goes through the container's index rather than decoding
// every frame between.
constexpr uint64_t kDecodeAheadSeconds = 10;

}  // namespace

TAudioStreamLibav::TAudioStreamLibav(std::unique_ptr<TSession> session, uint32_t size)
    : session_(std::move(session)), size_(size), frameBytes_(session_->FrameBytes()) {}

bool TAudioStreamLibav::Seek(uint32_t position) {
  if (position > size_) return false;
  const uint64_t frame = position / frameBytes_;
  const uint64_t current = uint64_t(std::max<int64_t>(blockStart_, 0)) / frameBytes_;
  const bool behind = int64_t(position) < blockStart_;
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

bool TAudioStreamLibav::Reach() {
  while (int64_t(position_) >= blockEnd_) {
    if (ended_) return false;
    if (!session_->Next()) {
      ended_ = true;
      return false;
    }
    blockStart_ = session_->Position() * frameBytes_;
    blockEnd_ = blockStart_ + int64_t(session_->Bytes());
  }
  return int64_t(position_) >= blockStart_;
}

uint32_t TAudioStreamLibav::Read(void* destination, uint32_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  count = std::min(count, size_ - std::min(size_, position_));
  while (done < count && Reach()) {
    const uint32_t n = uint32_t(std::min<int64_t>(count - done, blockEnd_ - int64_t(position_)));
    std::memcpy(out + done, session_->Data() + (int64_t(position_) - blockStart_), n);
    done += n;
    position_ += n;
  }
  return done;
}

int TAudioStreamLibav::SourcePercent() const {
  const uint64_t size = session_->SourceSize();
  return size ? int(std::min(session_->SourceOffset(), size) * 100 / size) : 0;
}

}  // namespace libav
