// The outer face of the conversion chain: frames of the requested rate, channel count and sample width.
#pragma once

#include <cstdint>

class IAudioReader {
public:
  IAudioReader() = default;
  virtual ~IAudioReader() = default;
  IAudioReader(const IAudioReader&) = delete;
  IAudioReader& operator=(const IAudioReader&) = delete;

  // Number of output frames.
  virtual uint32_t GetLength() const = 0;
  virtual bool Seek(uint32_t frame) = 0;
  // Writes up to count frames, channels interleaved, in the output width; the number of frames written.
  virtual uint32_t Read(void* destination, uint32_t count) = 0;
};
