// The stages of the conversion chain between the long stream and the output stage: frames of long samples
// with a known channel count. Each stage owns the stage below it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "audio/SampleTypes.h"

class ISampleStream {
public:
  explicit ISampleStream(uint32_t channels) : channels_(channels) {}
  virtual ~ISampleStream() = default;
  ISampleStream(const ISampleStream&) = delete;
  ISampleStream& operator=(const ISampleStream&) = delete;

  virtual bool Seek(uint32_t frame) = 0;
  // Number of frames.
  virtual uint32_t GetLength() const = 0;
  // Reads up to count frames (count × channels long samples); the number of frames delivered.
  virtual uint32_t Read(LongSample* destination, uint32_t count) = 0;

  // Long samples per frame.
  uint32_t channels() const { return channels_; }

protected:
  uint32_t channels_;
};

// Frames a buffered stage reads from its source at most at once.
inline constexpr uint32_t kRefillFrames = 8192;
// Long samples a read-ahead buffer holds at most (4 MiB): a file of thousands of channels refills in
// fewer frames instead of asking for gigabytes.
inline constexpr uint32_t kRefillSamples = 1 << 20;

// The read-ahead buffer of a buffered stage: up to kRefillFrames frames of its source, fewer when frames are
// so wide that they would pass kRefillSamples. Each Read of the stage
// first states how many source frames it will need (the request); a refill asks the source for that many,
// at most kRefillFrames, and a refill that delivers nothing is the end of the stage's data. Frames left over
// serve the next Read; every Seek empties the buffer.
template <class Source>
class RefillBuffer {
public:
  RefillBuffer(Source* source, uint32_t frameSize)
      : source_(source),
        frameSize_(frameSize),
        capacity_(std::clamp<uint32_t>(kRefillSamples / std::max<uint32_t>(frameSize, 1), 1, kRefillFrames)),
        data_(new LongSample[size_t(capacity_) * frameSize]) {}

  // Sets the request from a frame count computed in 64 bits (it may exceed 32 bits before clamping).
  void Request(uint64_t frames) { request_ = uint32_t(std::clamp<uint64_t>(frames, 1, capacity_)); }
  void Empty() { cursor_ = end_ = 0; }

  // Frames available without a refill.
  uint32_t Available() const { return end_ - cursor_; }

  // Makes at least one frame available; false when the source has none left.
  bool Fill() {
    if (cursor_ < end_) return true;
    const uint32_t got = source_->Read(data_.get(), request_);
    if (got == 0) return false;
    cursor_ = 0;
    end_ = got;
    return true;
  }

  // The next frame; call only after Fill or Available said there is one.
  const LongSample* Take() { return data_.get() + size_t(cursor_++) * frameSize_; }
  // The next n frames at once; n must not exceed Available.
  const LongSample* Take(uint32_t n) {
    const LongSample* p = data_.get() + size_t(cursor_) * frameSize_;
    cursor_ += n;
    return p;
  }

private:
  Source* source_;
  uint32_t frameSize_;
  uint32_t capacity_;  // frames
  std::unique_ptr<LongSample[]> data_;
  uint32_t cursor_ = 0;
  uint32_t end_ = 0;
  uint32_t request_ = 1;
};
