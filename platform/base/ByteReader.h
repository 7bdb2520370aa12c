// Reads the fixed-width fields of a container held in memory: bytes, little- and big-endian integers of
// 16, 24 and 32 bits and four-character codes, one after the other or at given positions. No read ever
// touches a byte outside the span it was given: a field that does not fit reads as 0, and the reader
// remembers the first such field (its name and its offset in the file) so that the caller can say why
// the container was refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

class ByteReader {
public:
  // `origin` is the offset of data[0] in the file the bytes came from; reasons give file offsets.
  ByteReader(const uint8_t* data, size_t size, uint64_t origin = 0) : data_(data), size_(data ? size : 0), origin_(origin) {}
  explicit ByteReader(const std::vector<uint8_t>& bytes, uint64_t origin = 0)
      : ByteReader(bytes.data(), bytes.size(), origin) {}

  size_t Size() const { return size_; }
  size_t Position() const { return position_; }
  size_t Remaining() const { return size_ - position_; }
  // `count` bytes follow the position / lie at `at`.
  bool Has(size_t count) const { return count <= Remaining(); }
  bool HasAt(size_t at, size_t count) const { return at <= size_ && count <= size_ - at; }

  // Reads at the position and moves on. A field that does not fit reads as 0 and moves the position to the
  // end, so that every later field fails too.
  uint8_t U8(const char* field = nullptr) { return uint8_t(Next(1, field, &ByteReader::LoadLe)); }
  uint16_t Le16(const char* field = nullptr) { return uint16_t(Next(2, field, &ByteReader::LoadLe)); }
  uint32_t Le24(const char* field = nullptr) { return Next(3, field, &ByteReader::LoadLe); }
  uint32_t Le32(const char* field = nullptr) { return Next(4, field, &ByteReader::LoadLe); }
  uint16_t Be16(const char* field = nullptr) { return uint16_t(Next(2, field, &ByteReader::LoadBe)); }
  uint32_t Be24(const char* field = nullptr) { return Next(3, field, &ByteReader::LoadBe); }
  uint32_t Be32(const char* field = nullptr) { return Next(4, field, &ByteReader::LoadBe); }
  // The next `count` bytes, or null (and the reader failed) when fewer remain.
  const uint8_t* Take(size_t count, const char* field = nullptr) {
    if (!Has(count)) {
      FailAt(position_, field);
      position_ = size_;
      return nullptr;
    }
    const uint8_t* p = data_ + position_;
    position_ += count;
    return p;
  }
  bool Skip(size_t count, const char* field = nullptr) { return Take(count, field) != nullptr; }
  // Moves to `at`; past the end the reader fails and stays at the end.
  bool Seek(size_t at, const char* field = nullptr) {
    if (at > size_) {
      FailAt(at, field);
      position_ = size_;
      return false;
    }
    position_ = at;
    return true;
  }

  // Reads at `at` without moving; a field that does not fit reads as 0.
  uint8_t U8At(size_t at, const char* field = nullptr) { return uint8_t(At(at, 1, field, &ByteReader::LoadLe)); }
  uint16_t Le16At(size_t at, const char* field = nullptr) { return uint16_t(At(at, 2, field, &ByteReader::LoadLe)); }
  uint32_t Le24At(size_t at, const char* field = nullptr) { return At(at, 3, field, &ByteReader::LoadLe); }
  uint32_t Le32At(size_t at, const char* field = nullptr) { return At(at, 4, field, &ByteReader::LoadLe); }
  uint16_t Be16At(size_t at, const char* field = nullptr) { return uint16_t(At(at, 2, field, &ByteReader::LoadBe)); }
  uint32_t Be24At(size_t at, const char* field = nullptr) { return At(at, 3, field, &ByteReader::LoadBe); }
  uint32_t Be32At(size_t at, const char* field = nullptr) { return At(at, 4, field, &ByteReader::LoadBe); }
  // The four bytes at `at` are the code `id` (false also when they do not fit, without failing the reader:
  // a code is a question, not a field).
  bool IdAt(size_t at, const char* id) const { return HasAt(at, 4) && std::memcmp(data_ + at, id, 4) == 0; }

  // A field did not fit; the first such field's name (null when it had none) and file offset.
  bool Failed() const { return failed_; }
  const char* FailedField() const { return failedField_; }
  uint64_t FailedOffset() const { return failedOffset_; }

private:
  using Load = uint32_t (*)(const uint8_t*, size_t);

  static uint32_t LoadLe(const uint8_t* p, size_t count) {
    uint32_t v = 0;
    for (size_t i = count; i-- > 0;) v = (v << 8) | p[i];
    return v;
  }
  static uint32_t LoadBe(const uint8_t* p, size_t count) {
    uint32_t v = 0;
    for (size_t i = 0; i < count; ++i) v = (v << 8) | p[i];
    return v;
  }

  uint32_t Next(size_t count, const char* field, Load load) {
    if (!Has(count)) {
      FailAt(position_, field);
      position_ = size_;
      return 0;
    }
    const uint32_t v = load(data_ + position_, count);
    position_ += count;
    return v;
  }
  uint32_t At(size_t at, size_t count, const char* field, Load load) {
    if (!HasAt(at, count)) {
      FailAt(at, field);
      return 0;
    }
    return load(data_ + at, count);
  }
  void FailAt(size_t at, const char* field) {
    if (failed_) return;
    failed_ = true;
    failedField_ = field;
    failedOffset_ = origin_ + at;
  }

  const uint8_t* data_;
  size_t size_;
  uint64_t origin_;
  size_t position_ = 0;
  bool failed_ = false;
  const char* failedField_ = nullptr;
  uint64_t failedOffset_ = 0;
};

}  // namespace platform
