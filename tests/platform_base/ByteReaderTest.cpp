// The byte reader: fields in both byte orders, and what a field that does not fit does.
#include "platform/base/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using platform::ByteReader;

namespace {

const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

}  // namespace

TEST(ByteReader, ReadsFieldsInBothByteOrdersOneAfterTheOther) {
  ByteReader r(kBytes);
  EXPECT_EQ(r.U8(), 0x01u);
  EXPECT_EQ(r.Le16(), 0x0302u);
  EXPECT_EQ(r.Be16(), 0x0405u);
  EXPECT_EQ(r.Le24(), 0x080706u);
  EXPECT_EQ(r.Position(), 8u);
  EXPECT_EQ(r.Be16(), 0x090Au);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_FALSE(r.Failed());

  ByteReader words(kBytes);
  EXPECT_EQ(words.Le32(), 0x04030201u);
  EXPECT_EQ(words.Be32(), 0x05060708u);
  EXPECT_EQ(words.Be24At(7), 0x08090Au);
  EXPECT_EQ(words.Le32At(6), 0x0A090807u);
  EXPECT_EQ(words.Position(), 8u);  // reads at a position do not move
  EXPECT_FALSE(words.Failed());
}

TEST(ByteReader, AFieldRunningPastTheEndReadsZeroAndNamesItself) {
  struct Case {
    const char* name;
    size_t start;  // fields read before the failing one
    uint32_t (*read)(ByteReader&);
  };
  const Case cases[] = {
      {"Le16 on the last byte", 9, [](ByteReader& r) { return uint32_t(r.Le16("f")); }},
      {"Be24 on two bytes", 8, [](ByteReader& r) { return r.Be24("f"); }},
      {"Le32 on three bytes", 7, [](ByteReader& r) { return r.Le32("f"); }},
      {"Be32 at the end", 10, [](ByteReader& r) { return r.Be32("f"); }},
      {"U8 at the end", 10, [](ByteReader& r) { return uint32_t(r.U8("f")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader r(kBytes.data(), kBytes.size(), 1000);
    ASSERT_TRUE(r.Skip(c.start));
    EXPECT_EQ(c.read(r), 0u);
    EXPECT_TRUE(r.Failed());
    EXPECT_STREQ(r.FailedField(), "f");
    EXPECT_EQ(r.FailedOffset(), 1000 + c.start);
    EXPECT_EQ(r.Remaining(), 0u);  // every later field fails too
    EXPECT_EQ(r.Le16("later"), 0u);
    EXPECT_STREQ(r.FailedField(), "f");  // the first failure is the one kept
  }
}

TEST(ByteReader, ReadsAtPositionsNeverWrapAroundTheSize) {
  ByteReader r(kBytes);
  EXPECT_TRUE(r.HasAt(6, 4));
  EXPECT_FALSE(r.HasAt(7, 4));
  EXPECT_FALSE(r.HasAt(SIZE_MAX, 4));
  EXPECT_FALSE(r.HasAt(4, SIZE_MAX));
  EXPECT_TRUE(r.HasAt(10, 0));
  EXPECT_FALSE(r.HasAt(11, 0));
  EXPECT_EQ(r.Le32At(SIZE_MAX - 1, "far"), 0u);
  EXPECT_TRUE(r.Failed());
  EXPECT_STREQ(r.FailedField(), "far");
  EXPECT_EQ(r.FailedOffset(), uint64_t(SIZE_MAX - 1));
  EXPECT_EQ(r.Position(), 0u);  // a read at a position does not move, even when it fails
}

TEST(ByteReader, TakeSkipAndSeekStopAtTheEnd) {
  ByteReader r(kBytes);
  const uint8_t* p = r.Take(3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[2], 0x03);
  EXPECT_TRUE(r.Seek(10));
  EXPECT_EQ(r.Take(0), kBytes.data() + 10);  // nothing taken at the very end is not a failure
  EXPECT_FALSE(r.Failed());
  EXPECT_TRUE(r.Seek(2));
  EXPECT_FALSE(r.Skip(9, "body"));
  EXPECT_EQ(r.FailedOffset(), 2u);
  EXPECT_EQ(r.Remaining(), 0u);

  ByteReader s(kBytes);
  EXPECT_FALSE(s.Seek(11, "table"));
  EXPECT_STREQ(s.FailedField(), "table");
  EXPECT_EQ(s.FailedOffset(), 11u);
  EXPECT_EQ(s.Position(), 10u);
  EXPECT_EQ(s.Take(1), nullptr);
}

TEST(ByteReader, CodesAreQuestionsThatDoNotFailTheReader) {
  const uint8_t bytes[] = {'R', 'I', 'F', 'F', 'W', 'A'};
  ByteReader r(bytes, sizeof bytes);
  EXPECT_TRUE(r.IdAt(0, "RIFF"));
  EXPECT_FALSE(r.IdAt(0, "RIFX"));
  EXPECT_FALSE(r.IdAt(4, "WAVE"));  // only two bytes are there
  EXPECT_FALSE(r.IdAt(SIZE_MAX, "WAVE"));
  EXPECT_FALSE(r.Failed());
}

TEST(ByteReader, NoBytesAtAll) {
  ByteReader r(nullptr, 100);  // a null span has no bytes, whatever its size says
  EXPECT_EQ(r.Size(), 0u);
  EXPECT_EQ(r.Le16(), 0u);
  EXPECT_TRUE(r.Failed());
  EXPECT_EQ(r.FailedField(), nullptr);
}
