// The decoded byte stream of an audio file: interleaved frames of 8-bit unsigned or 16-bit signed
// little-endian PCM at the file's own rate and channel count. Every file kind (WAV, MPEG, CD track,
// AIFF and the rest) turns its data into one of these; the conversion chain reads it.
#pragma once

#include <cstdint>

class IAudioStream {
public:
  // Total number of decoded bytes.
  virtual uint32_t GetSize() const = 0;
  // Moves to a byte position of the decoded stream; true when the stream is now positioned there.
  virtual bool Seek(uint32_t position) = 0;
  // Delivers up to count decoded bytes; fewer only at the end of the data or after a failure, then 0.
  virtual uint32_t Read(void* destination, uint32_t count) = 0;
  // A read of the file failed before the end of its data: an input error, or the file became shorter
  // than it was when opened. What was delivered before stays valid, but the data did not end there.
  virtual bool Failed() const { return false; }
  virtual ~IAudioStream() = default;

  IAudioStream() = default;
  IAudioStream(const IAudioStream&) = delete;
  IAudioStream& operator=(const IAudioStream&) = delete;
};
