// A decoded stream over bytes in memory, for feeding the conversion chain known data in tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/IAudioStream.h"

class MemoryAudioStream : public IAudioStream {
public:
  // maxRead caps the bytes a single Read hands out; by default there is no cap.
  explicit MemoryAudioStream(std::vector<uint8_t> bytes, uint32_t maxRead = UINT32_MAX)
      : bytes_(std::move(bytes)), maxRead_(maxRead) {}

  uint32_t GetSize() const override { return uint32_t(bytes_.size()); }
  bool Seek(uint32_t position) override {
    // Seeking exactly to the end succeeds; past it, the position is clamped to the end and false
    // is returned.
    if (position > bytes_.size()) {
      position_ = uint32_t(bytes_.size());
      return false;
    }
    position_ = position;
    return true;
  }
  uint32_t Read(void* destination, uint32_t count) override {
    // Seek keeps position_ at or below the size, so the remaining-bytes subtraction cannot wrap.
    const uint32_t n = std::min({count, maxRead_, uint32_t(bytes_.size() - position_)});
    if (n > 0) std::memcpy(destination, bytes_.data() + position_, n);
    position_ += n;
    // Counts every call, including ones that copy nothing.
    ++reads_;
    return n;
  }

  uint32_t position() const { return position_; }
  int reads() const { return reads_; }

private:
  std::vector<uint8_t> bytes_;
  uint32_t maxRead_;
  uint32_t position_ = 0;
  int reads_ = 0;
};

// Little-endian 16-bit bytes of the given samples.
inline std::vector<uint8_t> Pcm16Bytes(const std::vector<int>& samples) {
  std::vector<uint8_t> out;
  for (int s : samples) {
    // Low byte first. For example, -5 gives 0xFB then 0xFF.
    out.push_back(uint8_t(s & 0xFF));
    out.push_back(uint8_t((s >> 8) & 0xFF));
  }
  return out;
}
