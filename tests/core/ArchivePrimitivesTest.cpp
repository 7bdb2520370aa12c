// The archive's primitive encodings, record headers and memory stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "core/TMemStream.h"
#include "tests/core/ArchiveTestUtil.h"

using coretest::Chars;
using coretest::ThrownText;
using coretest::Written;
using rztest::Hex;
using rztest::ToHex;

namespace {

// Wraps the bytes in a memory stream and reads one double. The Eof check fails the test when the
// reader leaves bytes behind, so a read must take exactly what WriteDouble wrote.
double ReadDoubleFrom(const std::vector<uint8_t>& bytes) {
  std::vector<char> data = Chars(bytes);
  TMemStream s(data);
  double v = -1;
  s.ReadDouble(v);
  EXPECT_TRUE(s.Eof());
  return v;
}

// Each row is checked both ways: the bytes written must equal the listed bytes, and reading them
// must give the value back exactly.
TEST(ArchivePrimitives, DoubleGoldenTable) {
  const struct {
    double value;
    const char* bytes;
  } cases[] = {
      {0.0, "00 00 00 00 00 00 00 00 FF FF"},  {1.0, "20 00 00 00 00 00 00 00 00 00"},
      {-1.0, "E0 00 00 00 00 00 00 00 00 00"}, {0.5, "20 00 00 00 00 00 00 00 FF FF"},
      {120.0, "3C 00 00 00 00 00 00 00 00 06"}, {0.2, "33 33 33 33 33 33 34 00 FF FD"},
      {-3.5, "C8 00 00 00 00 00 00 00 00 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto bytes = Written([&](TBaseStream& s) { s.WriteDouble(c.value); });
    EXPECT_EQ(ToHex(bytes), ToHex(Hex(c.bytes)));
    EXPECT_EQ(ReadDoubleFrom(bytes), c.value);
  }
}

// EXPECT_EQ alone could not see the sign, because -0.0 == 0.0. The signbit check shows the reader
// returns +0, since the written bytes are the same as for 0.0.
TEST(ArchivePrimitives, NegativeZeroIsStoredAsZero) {
  const auto bytes = Written([](TBaseStream& s) { s.WriteDouble(-0.0); });
  EXPECT_EQ(ToHex(bytes), ToHex(Hex("00 00 00 00 00 00 00 00 FF FF")));
  const double back = ReadDoubleFrom(bytes);
  EXPECT_EQ(back, 0.0);
  EXPECT_FALSE(std::signbit(back));
}

// Every finite double, subnormals and the extremes included, reads back bit for bit.
TEST(ArchivePrimitives, DoublesRoundTripExactly) {
  std::vector<double> values = {std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(), 1e-310, 3.0e300, 1.0 / 3};
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 5000; ++i) {
    // Random 64-bit patterns reinterpreted as doubles cover every exponent range. Patterns that
    // decode to an infinity or a NaN are dropped.
    uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
  }
  for (double v : values) {
    const double back = ReadDoubleFrom(Written([&](TBaseStream& s) { s.WriteDouble(v); }));
    // ASSERT stops at the first mismatch. hexfloat prints the exact bits of the failing value.
    ASSERT_EQ(back, v) << std::hexfloat << v;
  }
}

// An independent split of the value (Python's math.frexp) gives the same 10 bytes as ours.
TEST(ArchivePrimitives, DoubleEncodingAgreesWithPythonFrexp) {
  std::mt19937_64 random(7);
  std::vector<double> values = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -123456.789};
  for (int i = 0; i < 300; ++i) {
    uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
  }
  // The values go into the script as hexfloat text, which float.fromhex parses back without
  // rounding.
  std::ostringstream script;
  script << "import math, struct\n"
            "for h in '''";
  for (double v : values) script << std::hexfloat << v << ' ';
  // For each value, frexp gives f, with magnitude in [0.5, 1), and k, where v = f·2^k. m = f·2^62
  // is packed as a big-endian 8-byte signed integer, and k−1 as a 2-byte signed integer, or −1
  // when f is zero. For 1.0: f = 0.5 and k = 1, so m = 2^61 and the exponent field is 0.
  script << "'''.split():\n"
            "    f, k = math.frexp(float.fromhex(h))\n"
            "    m = int(f * 2**62)\n"
            "    print((struct.pack('>q', m) + struct.pack('>h', k - 1 if f else -1)).hex().upper())\n";
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "frexp.py", script.str());
  const auto result = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(dir / "frexp.py"));
  ASSERT_EQ(result.status, 0) << result.output;
  // Python prints one unspaced hex line per value, in the same order as the values vector.
  std::istringstream lines(result.output);
  for (double v : values) {
    std::string expected;
    ASSERT_TRUE(lines >> expected);
    std::string ours = ToHex(Written([&](TBaseStream& s) { s.WriteDouble(v); }));
    // ToHex separates bytes with spaces, as the "FF FE" expectations show, so the spaces are
    // removed to match Python's output.
    ours.erase(std::remove(ours.begin(), ours.end(), ' '), ours.end());
    EXPECT_EQ(ours, expected) << std::hexfloat << v;
  }
}

// NaN is checked with isnan because NaN never compares equal, even to itself.
TEST(ArchivePrimitives, InfinitiesAndNaNSurvive) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ReadDoubleFrom(Written([&](TBaseStream& s) { s.WriteDouble(inf); })), inf);
  EXPECT_EQ(ReadDoubleFrom(Written([&](TBaseStream& s) { s.WriteDouble(-inf); })), -inf);
  EXPECT_TRUE(std::isnan(ReadDoubleFrom(Written([](TBaseStream& s) { s.WriteDouble(std::nan("")); }))));
}

TEST(ArchivePrimitives, IntegersAreBigEndian) {
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteInt16(-2); })), "FF FE");
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteInt16(0x12345); })), "23 45");  // the low 16 bits
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteUInt32(1); })), "00 00 00 01");
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteUInt32(0xA1B2C3D4u); })), "A1 B2 C3 D4");
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteInt32(-7); })), "FF FF FF F9");
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteInt64(-2); })), "FF FF FF FF FF FF FF FE");
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteInt64(0x0102030405060708); })), "01 02 03 04 05 06 07 08");

  // The bytes split 2+4+4+8+1 = 19, which is exactly the five reads below. The 8 bytes starting 80
  // give the smallest int64.
  std::vector<char> data = Chars(Hex("FF FE 00 00 00 01 FF FF FF F9 80 00 00 00 00 00 00 00 7F"));
  TMemStream s(data);
  int16_t i16;
  uint32_t u32;
  int32_t i32;
  int64_t i64;
  char c;
  // Each Read returns the stream, so the reads chain and run in order.
  s.ReadInt16(i16).ReadUInt32(u32).ReadInt32(i32).ReadInt64(i64).ReadChar(c);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u32, 1u);
  EXPECT_EQ(i32, -7);
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(c, 0x7F);
  EXPECT_TRUE(s.Eof());
}

TEST(ArchivePrimitives, Strings) {
  // A string is a 4-byte big-endian length followed by its raw bytes, with no terminator. The
  // empty string is just a zero length.
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteString(""); })), "00 00 00 00");
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { s.WriteString("abc"); })), "00 00 00 03 61 62 63");
  // The length 10 is passed explicitly because the literal holds a NUL: 8 UTF-8 bytes for the four
  // letters, then NUL and x.
  const std::string text("Ноты\0x", 10);  // UTF-8 bytes and an embedded NUL are stored unchanged
  std::vector<char> data = Chars(Written([&](TBaseStream& s) { s.WriteString(text); }));
  ASSERT_EQ(data.size(), 4 + text.size());
  TMemStream s(data);
  // The target starts longer than the result, so a ReadString that only overwrote a prefix would
  // fail the check.
  std::string back = "previous contents that are longer";
  s.ReadString(back);
  EXPECT_EQ(back, text);
}

// Bytes 01, 02 and FF all read as true. Writing produces only 01 or 00.
TEST(ArchivePrimitives, FlagsReadAnyNonZeroAsTrue) {
  std::vector<char> data = Chars(Hex("00 01 02 FF"));
  TMemStream s(data);
  bool a, b, c, d;
  s.ReadBool(a).ReadBool(b).ReadBool(c).ReadBool(d);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b && c && d);
  EXPECT_EQ(ToHex(Written([](TBaseStream& out) { out.WriteBool(true).WriteBool(false); })), "01 00");
}

// Every primitive fails with the short-read text when the data runs out part-way.
TEST(ArchivePrimitives, ShortReadsThrowTheReadText) {
  // Each read gets a single 00 byte. That is too short for every read except ReadChar: 2 bytes for
  // int16, 4 for the string's length prefix, and so on.
  const std::function<void(TBaseStream&)> reads[] = {
      [](TBaseStream& s) { char c; s.ReadChar(c); },
      [](TBaseStream& s) { int16_t v; s.ReadInt16(v); },
      [](TBaseStream& s) { uint32_t v; s.ReadUInt32(v); },
      [](TBaseStream& s) { int64_t v; s.ReadInt64(v); },
      [](TBaseStream& s) { double v; s.ReadDouble(v); },
      [](TBaseStream& s) { std::string v; s.ReadString(v); },
  };
  for (size_t i = 0; i < std::size(reads); ++i) {
    std::vector<char> data = Chars(Hex("00"));
    // ReadChar needs just one byte, so its data is emptied to make its read short too.
    if (i == 0) data.clear();
    TMemStream s(data);
    EXPECT_EQ(ThrownText([&] { reads[i](s); }), kStreamReadErrorText) << "primitive " << i;
  }
}

// A stored string length larger than the data fails before anything is allocated for it.
TEST(ArchivePrimitives, HugeStringLengthFailsWithoutAllocating) {
  // The stored length is about four billion, but only 2 bytes follow it. The read throws, leaves
  // the target unchanged, and stops right after the 4-byte length, so Tell is 4.
  std::vector<char> data = Chars(Hex("FF FF FF F0 41 42"));
  TMemStream s(data);
  std::string target = "kept";
  EXPECT_EQ(ThrownText([&] { s.ReadString(target); }), kStreamReadErrorText);
  EXPECT_EQ(target, "kept");
  EXPECT_EQ(s.Tell(), 4);

  // A length that matches the remaining bytes exactly reads fine.
  std::vector<char> exact = Chars(Hex("00 00 00 02 41 42"));
  TMemStream t(exact);
  t.ReadString(target);
  EXPECT_EQ(target, "AB");
}

// Reading stops at the first byte that differs. "xGenData" consumes 1 byte and "wGenDatX" consumes
// 8, both giving unknown-id. "wGe" runs out after 3 bytes, giving a read error. In "wGenData+" the
// trailing byte stays unread and nothing is thrown.
TEST(ArchiveHeader, CheckSerialIdReadsUpToTheFirstDifference) {
  struct Case {
    std::string stream;
    int consumed;
    const char* text;
  } cases[] = {
      {"wGenDatX", 8, kUnknownIdText},
      {"xGenData", 1, kUnknownIdText},
      {"wGe", 3, kStreamReadErrorText},
      {"", 0, kStreamReadErrorText},
      {"wGenData+", 8, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    std::vector<char> data(c.stream.begin(), c.stream.end());
    TMemStream s(data);
    EXPECT_EQ(ThrownText([&] { CheckSerialId(s, "wGenData"); }), c.text);
    EXPECT_EQ(s.Tell(), c.consumed);
  }
  // WriteSerialId writes only the id's bytes, with no length and no terminator.
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { WriteSerialId(s, "hguess"); })), ToHex(coretest::Bytes("hguess")));
}

// The version is a 4-byte big-endian value. It is returned when it is no larger than the supported
// version. A larger value, including 80 00 00 00, throws unknown-version, and three bytes throw a
// read error.
TEST(ArchiveHeader, CheckSerialVersion) {
  struct Case {
    const char* bytes;
    unsigned supported;
    const char* text;
    unsigned result;
  } cases[] = {
      {"00 00 00 00", 0, "", 0},
      {"00 00 00 01", 0, kUnknownVersionText, 0},
      {"80 00 00 00", 0, kUnknownVersionText, 0},
      {"00 00 00 02", 2, "", 2},
      {"00 00 00 01", 2, "", 1},
      {"00 00 00", 5, kStreamReadErrorText, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<char> data = Chars(Hex(c.bytes));
    TMemStream s(data);
    unsigned got = 99;
    EXPECT_EQ(ThrownText([&] { got = CheckSerialVersion(s, c.supported); }), c.text);
    // The result is only compared when nothing was thrown, which an empty text marks.
    if (!*c.text) {
      EXPECT_EQ(got, c.result);
    }
  }
  EXPECT_EQ(ToHex(Written([](TBaseStream& s) { WriteSerialVersion(s, 3); })), "00 00 00 03");
}

// The stream writes into the caller's vector. PutByte at the end appends, and PutByte inside the
// data overwrites. Seek clamps to [0, size], so −5 becomes 0 and 100 becomes 3.
TEST(MemStream, GrowsOverwritesAndSeeks) {
  std::vector<char> data;
  TMemStream s(data);
  char c;
  // On empty data, GetByte returns false instead of throwing, and Eof is already true.
  EXPECT_FALSE(s.GetByte(c));
  EXPECT_TRUE(s.Eof());
  s.PutByte('a');
  EXPECT_EQ(data.size(), 1u);
  s.PutByte('b');
  s.PutByte('c');
  s.Seek(1);
  s.PutByte('X');  // overwrites inside the data
  EXPECT_EQ(std::string(data.begin(), data.end()), "aXc");
  EXPECT_EQ(s.Tell(), 2);
  s.Seek(-5);
  EXPECT_EQ(s.Tell(), 0);
  s.Seek(100);
  EXPECT_EQ(s.Tell(), 3);
  EXPECT_TRUE(s.Eof());
  s.SeekBegin();
  ASSERT_TRUE(s.GetByte(c));
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(s.Remaining(), 2);
  s.SeekEnd();
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_EQ(s.Size(), 3);
  // A new stream over the same vector reads from the start again.
  TMemStream again(data);
  ASSERT_TRUE(again.GetByte(c));
  EXPECT_EQ(c, 'a');
}

// Seek(4) leaves 6 of the 10 bytes. 3 items of 2 bytes fit exactly and 0 items always fit, but 7
// of 1 do not. The last pair's product is beyond 64 bits and must still be refused.
TEST(MemStream, CheckAvailable) {
  std::vector<char> data(10);
  TMemStream s(data);
  s.Seek(4);
  EXPECT_NO_THROW(s.CheckAvailable(3, 2));
  EXPECT_NO_THROW(s.CheckAvailable(0, 100));
  EXPECT_EQ(ThrownText([&] { s.CheckAvailable(7, 1); }), kStreamReadErrorText);
  EXPECT_EQ(ThrownText([&] { s.CheckAvailable(UINT64_MAX / 2, 4); }), kStreamReadErrorText);  // no overflow
}

}  // namespace
