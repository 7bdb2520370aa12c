// The bit reservoir of layer III: the main data of the last frames, from which a frame's granules are read
// (a frame's main data may begin in the frames before it). Positions are counted in bits from the first
// byte ever stored; only the last kKeep bytes before the newest frame are kept, since main_data_begin
// cannot reach further back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <bit>

static_assert(std::endian::native == std::endian::little, "Bit_Reserve::PeekAt swaps bytes for a little-endian host");

class Bit_Reserve {
public:
  static constexpr size_t kKeep = 511;         // the largest main_data_begin
  static constexpr size_t kCapacity = 4096;    // kKeep + the largest frame's main data, with room to spare

  Bit_Reserve() { Clear(); }

  void Clear();

  // Appends one frame's main data (at most kCapacity - kKeep bytes).
  void PutBytes(const uint8_t* data, size_t count);

  // Bytes stored since the reservoir was made or cleared.
  uint64_t Stored() const { return base_ + end_; }

  // Read position in bits, counted like Stored().
  uint64_t Position() const { return position_; }
  void SetPosition(uint64_t bits) { position_ = bits; }

  // The next 64 bits from the read position, most significant first (at least 57 of them real stream
  // bits; bits beyond the stored data read as zero).
  uint64_t Peek() const { return PeekAt(position_); }

  // The same from any bit position.
  uint64_t PeekAt(uint64_t position) const {
    const uint64_t byte = position >> 3;
    size_t index = byte < base_ ? end_ : size_t(byte - base_);
    if (index > end_) index = end_;
    uint64_t w;
    std::memcpy(&w, buffer_ + index, 8);
    return __builtin_bswap64(w) << (position & 7);
  }

  void Skip(unsigned bits) { position_ += bits; }

  // The next n bits (0 <= n <= 32), most significant first.
  uint32_t GetBits(unsigned n) {
    if (n == 0) return 0;
    const uint32_t v = uint32_t(Peek() >> (64 - n));
    position_ += n;
    return v;
  }
  unsigned Get1Bit() { return GetBits(1); }
  void RewindBits(unsigned n) { position_ -= n; }

private:
  uint8_t buffer_[kCapacity + 8];  // 8 zero bytes after the data, so Peek() never reads stale bytes
  uint64_t base_ = 0;              // stream byte number of buffer_[0]
  size_t end_ = 0;                 // stored bytes in buffer_
  uint64_t position_ = 0;
};
