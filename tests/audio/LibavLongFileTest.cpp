// Files read through libavformat whose samples pass the 4 GB a stream's bytes are counted in: hours of
// eight channels at 96 kHz. A mono reading (the analysis, the sample window) folds the channels and holds
// the whole file, its last seconds included; a reading in the file's own format, where no 4 GB can hold
// it, is refused with a word instead of cut short.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/WaveReader.h"
#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

namespace {

// Blocks of the FLAC files made below, each of the largest size a frame header codes.
constexpr uint32_t kBlock = 65535;

uint8_t Crc8(const std::vector<uint8_t>& bytes, size_t from) {
  uint8_t crc = 0;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int b = 0; b < 8; ++b) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

uint16_t Crc16(const std::vector<uint8_t>& bytes, size_t from) {
  uint16_t crc = 0;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= uint16_t(bytes[i] << 8);
    for (int b = 0; b < 8; ++b) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

// A 16-bit FLAC file of `blocks` blocks whose every channel holds one value: 0, but `level` in the last
// `loud` blocks. Written here, a few hundred kilobytes for hours of sound, because ffmpeg takes half a
// minute to encode that much silence.
std::vector<uint8_t> ConstantFlac(uint32_t rate, int channels, uint32_t blocks, uint32_t loud, int16_t level) {
  std::vector<uint8_t> f = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  auto put = [&](uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) f.push_back(i < 8 ? uint8_t(value >> (8 * i)) : uint8_t{0});
  };
  put(kBlock, 2);
  put(kBlock, 2);
  put(0, 3);
  put(0, 3);
  const uint64_t total = uint64_t(blocks) * kBlock;
  put(uint64_t(rate) << 44 | uint64_t(channels - 1) << 41 | uint64_t(15) << 36 | total, 8);
  put(0, 16);  // no MD5 signature
  for (uint32_t n = 0; n < blocks; ++n) {
    const size_t start = f.size();
    // Fixed block size, its size in 16 bits after the number, the rate from the stream information,
    // independent channels of 16 bits.
    f.insert(f.end(), {0xFF, 0xF8, 0x70, uint8_t((channels - 1) << 4 | 0x08)});
    if (n < 0x80) {
      f.push_back(uint8_t(n));
    } else if (n < 0x800) {
      f.push_back(uint8_t(0xC0 | n >> 6));
      f.push_back(uint8_t(0x80 | (n & 0x3F)));
    } else {
      f.push_back(uint8_t(0xE0 | n >> 12));
      f.push_back(uint8_t(0x80 | (n >> 6 & 0x3F)));
      f.push_back(uint8_t(0x80 | (n & 0x3F)));
    }
    put(kBlock - 1, 2);
    f.push_back(Crc8(f, start));
    const int16_t value = n >= blocks - loud ? level : 0;
    for (int c = 0; c < channels; ++c) {
      f.push_back(0);  // a constant subframe
      put(uint16_t(value), 2);
    }
    put(Crc16(f, start), 2);
  }
  return f;
}

// 4,100 blocks of eight channels at 96 kHz: 2,798.9 s, 4.3 GB of 16-bit frames, whose last three blocks
// (2.05 s) lie past 4 GB.
constexpr uint32_t kRate = 96000, kBlocks = 4100, kLoud = 3;
constexpr int kChannels = 8;
constexpr int16_t kLevel = 8000;

}  // namespace

TEST(LibavLongFile, AMonoReadingHoldsHoursOfManyChannelsAndItsOwnFormatIsRefusedWithAWord) {
  rztest::TempDir dir;
  const std::string flac = dir / "long.flac";
  rztest::WriteFileBytes(flac, ConstantFlac(kRate, kChannels, kBlocks, kLoud, kLevel));
  // The file is what it was meant to be: ffmpeg finds its length and, at its end, the level.
  MustRun("ffmpeg -v error -y -ss 2797.5 -i " + ShellQuote(flac) + " -ac 1 -f s16le " + ShellQuote(dir / "tail.raw"));
  const std::vector<int16_t> ffmpegTail = AsSamples(rztest::ReadFileBytes(dir / "tail.raw"));
  ASSERT_NEAR(double(ffmpegTail.size()) / kRate, 2798.9 - 2797.5, 0.01);
  ASSERT_EQ(ffmpegTail.back(), kLevel);

  // The analysis format: the whole length, and the level in the last seconds where it is.
  TWaveReader analysis;
  ASSERT_TRUE(analysis.Open(flac, 22050, 1, 16)) << analysis.LastError();
  EXPECT_EQ(analysis.FileFormat().frames, uint64_t(kBlocks) * kBlock);
  const double expected = double(kBlocks) * kBlock * 22050 / kRate;
  EXPECT_NEAR(double(analysis.OutputLength()), expected, 2.0);
  const uint32_t tail = 22050 * 3;
  ASSERT_TRUE(analysis.Seek(analysis.OutputLength() - tail));
  std::vector<int16_t> got(tail + 10);
  // The rate filter may promise one frame more than it makes at the very end.
  const uint32_t n = analysis.Read(got.data(), tail + 10);
  ASSERT_GE(n, tail - 1);
  ASSERT_LE(n, tail);
  EXPECT_FALSE(analysis.ReadFailed());
  // 3 s before the end: silence; the last 1.9 s: the level, as loud as every channel holds it.
  EXPECT_EQ(got[100], 0);
  for (uint32_t i = n - 22050 * 19 / 10; i < n - 30; i += 997) ASSERT_NEAR(got[i], kLevel, 2) << i;

  // Its own format does not fit a stream's 4 GB: refused, named, with the way out.
  TWaveReader own;
  EXPECT_FALSE(own.OpenNative(flac));
  EXPECT_EQ(own.LastError(), TWaveReader::TooLongText(flac));
}

// The same file in Matroska, which states no exact length, read through once from its start as rz-decode
// and the expansion read. In the file's own format the reading ends at 4 GB with the word, where it ended
// there as if the file did; in the analysis format rz-decode writes the whole file, its last seconds too.
TEST(LibavLongFile, ReadThroughTellsWhereTheFormatCannotHoldTheFile) {
  rztest::TempDir dir;
  const std::string flac = dir / "long.flac", mka = dir / "long.mka", mono = dir / "mono.wav";
  rztest::WriteFileBytes(flac, ConstantFlac(kRate, kChannels, kBlocks, kLoud, kLevel));
  MustRun("ffmpeg -v error -y -i " + ShellQuote(flac) + " -c copy " + ShellQuote(mka));

  TWaveReader own;
  own.SetReadThrough(true);
  ASSERT_TRUE(own.OpenNative(mka)) << own.LastError();
  ASSERT_TRUE(own.LengthIsOpen());
  std::vector<uint8_t> buffer(size_t(1) << 22);
  const uint32_t chunk = uint32_t(buffer.size() / own.OutputFormat().blockAlign);
  uint64_t frames = 0;
  for (uint32_t n; (n = own.Read(buffer.data(), chunk)) > 0;) frames += n;
  EXPECT_EQ(frames, uint64_t(UINT32_MAX / (2 * kChannels)));
  EXPECT_TRUE(own.ReadFailed());
  EXPECT_EQ(own.LastError(), TWaveReader::TooLongText(mka));

  const rztest::RunResult written = rztest::Run(ShellQuote(rztest::ToolPath("rz-decode")) + " " + ShellQuote(mka) +
                                                " " + ShellQuote(mono) + " --rate 22050 --channels 1 2>&1");
  ASSERT_EQ(written.status, 0) << written.output;
  const auto samples = rztest::WavDataSamples(rztest::ReadFileBytes(mono));
  ASSERT_TRUE(samples);
  EXPECT_NEAR(double(samples->size()), double(kBlocks) * kBlock * 22050 / kRate, 2.0);
  EXPECT_EQ((*samples)[samples->size() - 22050 * 3], 0);
  for (size_t i = samples->size() - 22050 * 19 / 10; i < samples->size() - 30; i += 997)
    ASSERT_NEAR((*samples)[i], kLevel, 2) << i;
}
