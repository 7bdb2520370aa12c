/*
 * Checks how MakeLongStream turns a MemoryAudioStream's bytes into LongSample values. A width of 8
 * reads unsigned bytes and a width of 16 reads signed little-endian pairs. GetLength, Read and
 * Seek all count in whole samples of that width, and Seek moves the source to the matching byte
 * position. One Read on the stream makes one Read on the source.
 */
#include "audio/LongStream.h"

#include <gtest/gtest.h>

#include "tests/audio/MemoryAudioStream.h"

TEST(LongStream, EightBitBytesWidenAroundTheMidpoint) {
  // Each byte becomes (byte - 128) * 256. For example, 0xFF gives 127 * 256 = 32512 and 0x7F gives
  // -1 * 256 = -256.
  MemoryAudioStream source({0x00, 0x80, 0xFF, 0x7F, 0x81});
  auto stream = MakeLongStream(&source, 8);
  ASSERT_EQ(stream->GetLength(), 5u);
  // Filled with 12345 so that any slot Read leaves unwritten would fail the comparison.
  std::vector<LongSample> out(5, 12345);
  ASSERT_EQ(stream->Read(out.data(), 5), 5u);
  EXPECT_EQ(out, (std::vector<LongSample>{-32768, 0, 32512, -256, 256}));
}

TEST(LongStream, SixteenBitSamplesAreSignExtended) {
  MemoryAudioStream source(Pcm16Bytes({0, 1, -1, 32767, -32768, 0x1234}));
  auto stream = MakeLongStream(&source, 16);
  ASSERT_EQ(stream->GetLength(), 6u);
  std::vector<LongSample> out(6);
  ASSERT_EQ(stream->Read(out.data(), 6), 6u);
  EXPECT_EQ(out, (std::vector<LongSample>{0, 1, -1, 32767, -32768, 0x1234}));
}

TEST(LongStream, AnOddLastByteIsNeverDelivered) {
  auto bytes = Pcm16Bytes({100, -200, 300});
  bytes.push_back(0x55);
  MemoryAudioStream source(bytes);
  auto stream = MakeLongStream(&source, 16);
  // Seven bytes make three whole 2-byte samples; the stray last byte is not counted.
  EXPECT_EQ(stream->GetLength(), 3u);
  std::vector<LongSample> out(8);
  EXPECT_EQ(stream->Read(out.data(), 8), 3u);
  EXPECT_EQ(stream->Read(out.data(), 8), 0u);
}

TEST(LongStream, SeekCountsInSamplesOfTheWidth) {
  MemoryAudioStream source(Pcm16Bytes({10, 20, 30, 40}));
  auto stream = MakeLongStream(&source, 16);
  ASSERT_TRUE(stream->Seek(2));
  // Two 16-bit samples are 4 bytes into the source.
  EXPECT_EQ(source.position(), 4u);
  LongSample out[2];
  ASSERT_EQ(stream->Read(out, 2), 2u);
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[1], 40);
  EXPECT_TRUE(stream->Seek(4));   // the end itself
  EXPECT_FALSE(stream->Seek(5));  // past it
  // Doubled, 0x90000000 is 0x120000000, which does not fit in 32 bits.
  EXPECT_FALSE(stream->Seek(0x90000000u));  // past the 32-bit byte range

  MemoryAudioStream bytes8({1, 2, 3});
  auto stream8 = MakeLongStream(&bytes8, 8);
  ASSERT_TRUE(stream8->Seek(2));
  EXPECT_EQ(bytes8.position(), 2u);
}

TEST(LongStream, ShortReadOfTheSourceIsPassedOnWithoutRetry) {
  // The source hands out at most 5 bytes a call: two whole samples and half of a third.
  MemoryAudioStream source(Pcm16Bytes({1, 2, 3, 4}), 5);
  auto stream = MakeLongStream(&source, 16);
  LongSample out[4];
  // The one 5-byte read holds two whole samples, so 2 comes back and the source is not asked
  // again.
  EXPECT_EQ(stream->Read(out, 4), 2u);
  EXPECT_EQ(source.reads(), 1);
}

TEST(LongStream, AnyWidthButEightReadsSixteenBitData) {
  // -5 is the bytes 0xFB 0xFF, so reading them as 8-bit would give other values.
  for (unsigned bits : {16u, 0u, 12u, 32u}) {
    MemoryAudioStream source(Pcm16Bytes({-5}));
    auto stream = MakeLongStream(&source, bits);
    LongSample out = 0;
    ASSERT_EQ(stream->Read(&out, 1), 1u) << bits;
    EXPECT_EQ(out, -5) << bits;
  }
}
