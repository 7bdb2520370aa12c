/*
 * Tests the WAV writer through Open, Write and Close. The checks cover the exact 46-byte header
 * (an 18-byte format chunk with cbSize), files read back by soxi and sox, each refused format or
 * call with its error text, and the target path keeping its old contents until Close. The last
 * test shows the data stopping at the 32-bit size limit with EFBIG as the reason.
 */
#include "audio/WaveFileWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "tests/support/TestSupport.h"

TEST(WaveFileWriter, HeaderLayoutAndSizes) {
  struct Case {
    uint32_t rate;
    uint16_t channels, bits;
    std::vector<uint8_t> data;
    const char* header;  // the 46 bytes expected
  };
  // 22050 Hz mono 16-bit gives a byte rate of 44100 (44AC0000), an alignment of 2 and a RIFF size
  // of 46 − 8 = 38 (26). Three data bytes raise the RIFF size to 41 (29) with no pad byte.
  const std::vector<Case> cases = {
      {22050, 1, 16, {},
       "52494646 26000000 57415645 666D7420 12000000 0100 0100 22560000 44AC0000 0200 1000 0000 64617461 00000000"},
      {44100, 2, 8, {},
       "52494646 26000000 57415645 666D7420 12000000 0100 0200 44AC0000 88580100 0200 0800 0000 64617461 00000000"},
      {8000, 1, 8, {1, 2, 3},  // odd data: no pad byte
       "52494646 29000000 57415645 666D7420 12000000 0100 0100 401F0000 401F0000 0100 0800 0000 64617461 03000000"},
  };
  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string path = dir / "w.wav";
    TWaveFileWriter writer;
    ASSERT_TRUE(writer.Open(path, c.rate, c.channels, c.bits)) << writer.ErrorText();
    EXPECT_TRUE(writer.ErrorText().empty());
    EXPECT_EQ(writer.Write(c.data.data(), uint32_t(c.data.size())), c.data.size());
    writer.Close();
    EXPECT_TRUE(writer.ErrorText().empty());
    EXPECT_EQ(writer.ByteTotal(), c.data.size());
    auto bytes = rztest::ReadFileBytes(path);
    // The file holds the header and the data and nothing more.
    ASSERT_EQ(bytes.size(), 46 + c.data.size());
    EXPECT_EQ(rztest::ToHex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 46)),
              rztest::ToHex(rztest::Hex(c.header)));
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), bytes.begin() + 46));
  }
}

TEST(WaveFileWriter, SoxReadsBackWhatWasWritten) {
  struct Case {
    uint32_t rate;
    uint16_t channels, bits;
  };
  rztest::TempDir dir;
  for (const Case& c : std::vector<Case>{{8000, 1, 8}, {11025, 2, 16}, {44100, 6, 16}, {96000, 1, 8}}) {
    SCOPED_TRACE(testing::Message() << c.rate << "/" << c.channels << "/" << c.bits);
    // 0.1 s of frames, for example 1102 × 2 × 2 = 4408 bytes at 11025 Hz in stereo.
    std::vector<uint8_t> data(size_t(c.rate / 10) * c.channels * (c.bits / 8));
    uint32_t x = 12345;
    // A linear congruential sequence with a fixed seed gives bytes that repeat from run to run and
    // spread over all values.
    for (auto& b : data) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    const std::string path = dir / "w.wav";
    {
      TWaveFileWriter writer;
      ASSERT_TRUE(writer.Open(path, c.rate, c.channels, c.bits));
      // Written in uneven pieces, and left to the destructor to finish.
      for (size_t at = 0; at < data.size();) {
        const uint32_t n = uint32_t(std::min<size_t>(data.size() - at, 777));
        ASSERT_EQ(writer.Write(data.data() + at, n), n);
        at += n;
      }
    }
    auto ask = [&](const char* option) {
      return rztest::Run(std::string("soxi ") + option + " " + rztest::ShellQuote(path)).output;
    };
    EXPECT_EQ(ask("-r"), std::to_string(c.rate) + "\n");
    EXPECT_EQ(ask("-c"), std::to_string(c.channels) + "\n");
    EXPECT_EQ(ask("-b"), std::to_string(c.bits) + "\n");
    // soxi -s counts samples per channel, which is the number of frames.
    EXPECT_EQ(ask("-s"), std::to_string(data.size() / c.channels / (c.bits / 8)) + "\n");
    const std::string raw = dir / "back.raw";
    auto back = rztest::Run("sox -D " + rztest::ShellQuote(path) + " -t raw " + rztest::ShellQuote(raw) + " 2>&1");
    ASSERT_EQ(back.status, 0) << back.output;
    // sox writes the raw output in the file's own encoding, so the bytes must match exactly.
    EXPECT_TRUE(rztest::ReadFileBytes(raw) == data);
  }
}

TEST(WaveFileWriter, RefusalsAndTheirTexts) {
  rztest::TempDir dir;
  struct Case {
    uint32_t rate;
    uint16_t channels, bits;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{0, 1, 16, "Некорректное число отсчетов в секунду."},
                                         {8000, 0, 16, "Некорректное количество каналов."},
                                         {8000, 1, 24, "Некорректное число бит на отсчет."},
                                         {8000, 1, 32, "Некорректное число бит на отсчет."}}) {
    TWaveFileWriter writer;
    EXPECT_FALSE(writer.Open(dir / "x.wav", c.rate, c.channels, c.bits));
    EXPECT_EQ(writer.ErrorText(), c.text);
    // A refused format is caught before any file is created.
    EXPECT_FALSE(rztest::FileExists(dir / "x.wav"));  // nothing is created
    EXPECT_EQ(writer.Write("ab", 2), 0u);
  }
  TWaveFileWriter writer;
  EXPECT_FALSE(writer.Open(dir / "no/such/folder.wav", 8000, 1, 8));
  EXPECT_EQ(writer.ErrorText(), "Не удается открыть файл для записи.");

  ASSERT_TRUE(writer.Open(dir / "a.wav", 8000, 1, 8));
  // A second Open while a file is open is refused and leaves the first file open for writing.
  EXPECT_FALSE(writer.Open(dir / "b.wav", 8000, 1, 8));
  EXPECT_EQ(writer.ErrorText(), "Файл уже открыт.");
  EXPECT_TRUE(writer.IsOpen());
  EXPECT_EQ(writer.Write("abcd", 4), 4u);
  writer.Close();
  writer.Close();  // a second Close does nothing
  EXPECT_EQ(writer.ByteTotal(), 4u);
  // 46 header bytes plus 4 data bytes.
  EXPECT_EQ(rztest::ReadFileBytes(dir / "a.wav").size(), 50u);
  EXPECT_FALSE(rztest::FileExists(dir / "b.wav"));
  // Reset brings ByteTotal back to 0.
  writer.Reset();
  EXPECT_EQ(writer.ByteTotal(), 0u);
}

TEST(WaveFileWriter, TheOldFileStaysUntilTheNewOneIsComplete) {
  rztest::TempDir dir;
  const std::string path = dir / "keep.wav";
  rztest::WriteFileText(path, "old contents");
  TWaveFileWriter writer;
  ASSERT_TRUE(writer.Open(path, 8000, 1, 8));
  writer.Write("xyz", 3);
  EXPECT_EQ(rztest::ReadFileText(path), "old contents");  // still there while the new file is written
  writer.Close();
  // 46 header bytes plus the 3 written.
  EXPECT_EQ(rztest::ReadFileBytes(path).size(), 49u);
  auto listing = rztest::Run("ls -A " + rztest::ShellQuote(dir.path()));
  EXPECT_EQ(listing.output, "keep.wav\n");  // no temporary file left behind
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 0044 are the group and others read bits.
  EXPECT_NE(st.st_mode & 0044, 0u);  // readable as a newly created file would be, not private
}

// The data of one file stops short of 4 GiB, which the header's 32-bit sizes count: what lies beyond is not
// written, and the reason is a file too large (rz-decode prints it below "Запись файла <OUT> не удалась.").
// Written to the null device, which takes 4 GiB at once.
TEST(WaveFileWriter, DataPastTheLargestSizeIsRefusedAsTooLarge) {
  TWaveFileWriter writer;
  ASSERT_TRUE(writer.Open("/dev/null", 48000, 2, 16)) << writer.ErrorText();
  // 64 MiB blocks: the last one that fits is written only in part, which ends the loop.
  const std::vector<uint8_t> block(size_t(64) << 20);
  uint64_t written = 0;
  for (;;) {
    const uint32_t put = writer.Write(block.data(), uint32_t(block.size()));
    written += put;
    if (put < block.size()) break;
    EXPECT_EQ(writer.FailureReason(), 0);
  }
  // UINT32_MAX − 38 is the most data whose RIFF size, data + 38, still fits in 32 bits.
  EXPECT_EQ(written, uint64_t(UINT32_MAX) - 38);
  EXPECT_EQ(writer.FailureReason(), EFBIG);
  // Once the limit is reached, even 2 more bytes are refused with the same reason.
  EXPECT_EQ(writer.Write(block.data(), 2), 0u);
  EXPECT_EQ(writer.FailureReason(), EFBIG);
  writer.Abandon();
}
