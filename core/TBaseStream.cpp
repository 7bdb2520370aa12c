/*
 * Encodes the archive's primitives over the subclass's GetByte and PutByte. Integers are
 * fixed-width big-endian bytes, a double is a 64-bit mantissa followed by a 16-bit exponent, and a
 * string is a 32-bit length followed by its raw bytes. Any read that runs out of data throws the
 * short-read error. A stored string length is checked against Remaining before the string is
 * sized.
 */
#include "core/TBaseStream.h"

#include <cmath>
#include <limits>
#include <stdexcept>

void ThrowStreamReadError() { throw std::runtime_error(kStreamReadErrorText); }

void TBaseStream::CheckAvailable(uint64_t count, uint64_t bytesEach) {
  const int64_t remaining = Remaining();
  if (remaining < 0) ThrowStreamReadError();
  // Dividing instead of multiplying keeps count * bytesEach from overflowing: with 10 bytes left
  // and 4 bytes each, 10 / 4 = 2, so a count of 2 passes and a count of 3 throws. A zero bytesEach
  // checks only the sign.
  if (bytesEach != 0 && count > static_cast<uint64_t>(remaining) / bytesEach) ThrowStreamReadError();
}

TBaseStream& TBaseStream::ReadChar(char& c) {
  if (!GetByte(c)) ThrowStreamReadError();
  return *this;
}

TBaseStream& TBaseStream::WriteChar(char c) {
  PutByte(c);
  return *this;
}

namespace {

// Reads n big-endian bytes into an unsigned value.
template <int N>
uint64_t ReadBigEndian(TBaseStream& s) {
  uint64_t v = 0;
  for (int i = 0; i < N; ++i) {
    char c;
    if (!s.GetByte(c)) ThrowStreamReadError();
    // The first byte read lands in the most significant place: the bytes 0x01 0x02 give 0x0102.
    v = (v << 8) | static_cast<uint8_t>(c);
  }
  return v;
}

template <int N>
void WriteBigEndian(TBaseStream& s, uint64_t v) {
  for (int i = N - 1; i >= 0; --i) s.PutByte(static_cast<char>(static_cast<uint8_t>(v >> (8 * i))));
}

// Infinities and NaN have no frexp split; they are stored with the exponent field at its maximum, which no
// finite value reaches (finite exponents lie in -1074..1023). An infinity's mantissa is +-2^62, so that
// the plain formula reads it back as an infinity; a NaN's mantissa is 0.
constexpr int16_t kSpecialExponent = std::numeric_limits<int16_t>::max();
constexpr int64_t kTwoTo62 = int64_t{1} << 62;

}  // namespace

TBaseStream& TBaseStream::ReadInt16(int16_t& v) {
  // Going through uint16_t keeps the bit pattern, so 0xFFFF reads as -1.
  v = static_cast<int16_t>(static_cast<uint16_t>(ReadBigEndian<2>(*this)));
  return *this;
}

TBaseStream& TBaseStream::WriteInt16(int v) {
  WriteBigEndian<2>(*this, static_cast<uint16_t>(v));
  return *this;
}

TBaseStream& TBaseStream::ReadUInt32(uint32_t& v) {
  v = static_cast<uint32_t>(ReadBigEndian<4>(*this));
  return *this;
}

TBaseStream& TBaseStream::WriteUInt32(uint32_t v) {
  WriteBigEndian<4>(*this, v);
  return *this;
}

TBaseStream& TBaseStream::ReadInt64(int64_t& v) {
  v = static_cast<int64_t>(ReadBigEndian<8>(*this));
  return *this;
}

TBaseStream& TBaseStream::WriteInt64(int64_t v) {
  WriteBigEndian<8>(*this, static_cast<uint64_t>(v));
  return *this;
}

TBaseStream& TBaseStream::WriteDouble(double x) {
  int64_t m;
  int e;
  if (std::isnan(x)) {
    m = 0;
    e = kSpecialExponent;
  } else if (std::isinf(x)) {
    m = x > 0 ? kTwoTo62 : -kTwoTo62;
    e = kSpecialExponent;
  } else {
    int k = 0;
    const double f = std::frexp(x, &k);  // 0.5 <= |f| < 1, or f = 0 and k = 0
    // Since |f| lies in [0.5, 1), |m| lies in [2^61, 2^62) and holds f's 53 bits exactly, and e =
    // k - 1 is the exponent of the leading bit. For 3.0, f = 0.75 and k = 2, giving m = 3 * 2^60
    // and e = 1.
    m = static_cast<int64_t>(std::ldexp(f, 62));
    e = k - 1;
  }
  WriteInt64(m);
  WriteInt16(e);
  return *this;
}

TBaseStream& TBaseStream::ReadDouble(double& v) {
  int64_t m;
  int16_t e;
  ReadInt64(m);
  ReadInt16(e);
  // Only the NaN pattern needs its own test. The formula rebuilds every finite value exactly: 3 *
  // 2^60 * 2^(1 - 61) = 3.
  if (e == kSpecialExponent && m == 0)
    v = std::numeric_limits<double>::quiet_NaN();
  else
    v = std::ldexp(static_cast<double>(m), e - 61);
  return *this;
}

TBaseStream& TBaseStream::ReadString(std::string& s) {
  uint32_t n;
  ReadUInt32(n);
  CheckAvailable(n);  // a stored length never sizes more than the data that remains
  s.resize(n);
  for (uint32_t i = 0; i < n; ++i) ReadChar(s[i]);
  return *this;
}

TBaseStream& TBaseStream::WriteString(const std::string& s) {
  WriteUInt32(static_cast<uint32_t>(s.size()));
  for (char c : s) PutByte(c);
  return *this;
}

TBaseStream& TBaseStream::ReadInt32(int32_t& v) {
  uint32_t u;
  ReadUInt32(u);
  v = static_cast<int32_t>(u);
  return *this;
}

TBaseStream& TBaseStream::WriteInt32(int32_t v) { return WriteUInt32(static_cast<uint32_t>(v)); }

TBaseStream& TBaseStream::ReadBool(bool& v) {
  char c;
  ReadChar(c);
  v = c != 0;
  return *this;
}

TBaseStream& TBaseStream::WriteBool(bool v) { return WriteChar(v ? 1 : 0); }

// Compares addresses linearly, so each pointer write costs one pass over the table; the first
// match wins.
long TBaseStream::FindPtr(const TSerial* object) const {
  for (size_t i = 0; i < table_.size(); ++i)
    if (table_[i].object.Get() == object) return static_cast<long>(i);
  return -1;
}

void WriteSerialId(TBaseStream& stream, const char* id) {
  // No terminator or length is written, so the reader must check against the same text.
  for (const char* p = id; *p; ++p) stream.PutByte(*p);
}

void CheckSerialId(TBaseStream& stream, const char* id) {
  for (const char* p = id; *p; ++p) {
    char c;
    stream.ReadChar(c);
    // Bytes before the mismatch are already consumed when this throws.
    if (c != *p) throw std::runtime_error(kUnknownIdText);
  }
}

void WriteSerialVersion(TBaseStream& stream, int version) { stream.WriteUInt32(static_cast<uint32_t>(version)); }

unsigned CheckSerialVersion(TBaseStream& stream, unsigned supported) {
  uint32_t v;
  stream.ReadUInt32(v);
  if (v > supported) throw std::runtime_error(kUnknownVersionText);
  return v;
}
