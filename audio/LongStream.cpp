#include "audio/LongStream.h"

#include <algorithm>
#include <cstring>

// Both widths read the raw bytes into the caller's own array, at its end, and widen from the front: long
// sample i is written over bytes that raw value i (and every later one) no longer needs, so no scratch
// buffer is needed and reading allocates nothing.

uint32_t TLongStream__8bits::GetLength() const { return source_->GetSize(); }

bool TLongStream__8bits::Seek(uint32_t sample) { return source_->Seek(sample); }

uint32_t TLongStream__8bits::Read(LongSample* destination, uint32_t count) {
  auto* bytes = reinterpret_cast<uint8_t*>(destination);
  uint8_t* raw = bytes + 3 * size_t(count);
  const uint32_t got = source_->Read(raw, count);
  for (uint32_t i = 0; i < got; ++i) {
    // raw[i] is read before long sample i (bytes 4i .. 4i + 3 <= 3 * count + i) is written over it.
    destination[i] = (LongSample(raw[i]) - 128) * 256;
  }
  return got;
}

uint32_t TLongStream_16bits::GetLength() const { return source_->GetSize() / 2; }

bool TLongStream_16bits::Seek(uint32_t sample) {
  // A sample index past the 32-bit byte range cannot exist; ask for the last position instead so the
  // source answers as it does for any position beyond its end.
  const uint64_t byte = uint64_t(sample) * 2;
  return source_->Seek(byte > UINT32_MAX ? UINT32_MAX : uint32_t(byte));
}

uint32_t TLongStream_16bits::Read(LongSample* destination, uint32_t count) {
  count = std::min<uint32_t>(count, UINT32_MAX / 2);
  auto* bytes = reinterpret_cast<uint8_t*>(destination);
  uint8_t* raw = bytes + 2 * size_t(count);
  const uint32_t samples = source_->Read(raw, 2 * count) / 2;
  for (uint32_t i = 0; i < samples; ++i) {
    // Raw value i lies at bytes 2 * count + 2i, at or past the end of long sample i.
    const uint16_t v = uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
    destination[i] = int16_t(v);
  }
  return samples;
}

std::unique_ptr<ILongStream> MakeLongStream(IAudioStream* source, unsigned bitsPerSample) {
  if (bitsPerSample == 8) return std::make_unique<TLongStream__8bits>(source);
  return std::make_unique<TLongStream_16bits>(source);
}
