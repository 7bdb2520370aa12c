// The first stage of the conversion chain: the decoded bytes of an IAudioStream as long samples.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/IAudioStream.h"
#include "audio/SampleTypes.h"

// Long samples of a decoded stream, all channels counted. Does not own the decoded stream.
class ILongStream {
public:
  explicit ILongStream(IAudioStream* source) : source_(source) {}
  virtual ~ILongStream() = default;
  ILongStream(const ILongStream&) = delete;
  ILongStream& operator=(const ILongStream&) = delete;

  // Number of long samples in the source.
  virtual uint32_t GetLength() const = 0;
  // Moves the source to long sample `sample`; the source's seek result.
  virtual bool Seek(uint32_t sample) = 0;
  // Reads up to count long samples with one read of the source (a short read is passed on, not retried).
  virtual uint32_t Read(LongSample* destination, uint32_t count) = 0;

protected:
  IAudioStream* source_;
};

// 8-bit unsigned data: byte b becomes (b - 128) << 8.
class TLongStream__8bits final : public ILongStream {
public:
  using ILongStream::ILongStream;
  uint32_t GetLength() const override;
  bool Seek(uint32_t sample) override;
  uint32_t Read(LongSample* destination, uint32_t count) override;
};

// 16-bit signed little-endian data, sign-extended. An odd last byte of the stream is never delivered.
class TLongStream_16bits final : public ILongStream {
public:
  using ILongStream::ILongStream;
  uint32_t GetLength() const override;
  bool Seek(uint32_t sample) override;
  uint32_t Read(LongSample* destination, uint32_t count) override;
};

// A TLongStream__8bits for 8 bits, a TLongStream_16bits for any other width.
std::unique_ptr<ILongStream> MakeLongStream(IAudioStream* source, unsigned bitsPerSample);
