// Formats whose sizes do not fit the fields that hold them: a block alignment beyond 16 bits, a byte rate
// beyond 32. Files of 32768 and 65535 channels, made here byte by byte, once wrapped the alignment to a
// small number from which buffers were sized, and the chain wrote far past them. The reader refuses a file
// whose 16-bit samples no header could hold (32768 channels or more), as every road then says; a file of
// 32767 channels is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "audio/WaveFileWriter.h"
#include "audio/WaveReader.h"
#include "tests/audio/WavBuilder.h"
#include "tests/support/TestSupport.h"

using rztest::ShellQuote;

namespace {

constexpr const char* kBadChannels = "Некорректное количество каналов.";
constexpr const char* kBadRate = "Некорректное число отсчетов в секунду.";
constexpr const char* kUnsupported = "Формат аудио-файла не поддерживается.";
constexpr const char* kDamagedFileText = "Испорченный аудио-файл.";

// 8-bit PCM of the given channels and frames: 32768 channels hold a block alignment of 32768, which fits,
// but their 16-bit samples would need 65536 bytes a frame.
std::vector<uint8_t> WidePcmWav(uint16_t channels, uint32_t frames) {
  WavBuilder w = WavBuilder::Riff();
  w.PcmFmt(channels, 8000, 8);
  std::vector<uint8_t> data(size_t(channels) * frames);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / channels);
  w.Chunk("data", data);
  return w.Done();
}

// A-law of 40000 channels: the codec decodes it to 16 bits, 80000 bytes a frame.
std::vector<uint8_t> WideAlawWav() {
  WavBuilder w = WavBuilder::Riff();
  w.Fmt(6, 40000, 8000, 8000u * 40000, 40000, 8);
  w.Chunk("data", std::vector<uint8_t>(80000, 0xD5));
  return w.Done();
}

// A 1 KB Sun audio file that claims many channels of 8-bit PCM: less than one frame of data.
std::vector<uint8_t> WideAu(uint32_t channels) {
  std::vector<uint8_t> b;
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
  };
  b = {'.', 's', 'n', 'd'};
  be32(24);       // data offset
  be32(1000);     // data size
  be32(2);        // 8-bit linear PCM
  be32(8000);     // rate
  be32(channels);
  b.resize(24 + 1000, 0x40);
  return b;
}

struct Fixture {
  rztest::TempDir dir;
  std::string wide = dir / "wide.wav", wider = dir / "wider.wav", alaw = dir / "alaw.wav", au = dir / "wide.au",
              widerAu = dir / "wider.au", stereo = dir / "stereo.wav";
  Fixture() {
    rztest::WriteFileBytes(wide, WidePcmWav(32767, 4));
    rztest::WriteFileBytes(wider, WidePcmWav(32768, 4));
    rztest::WriteFileBytes(alaw, WideAlawWav());
    rztest::WriteFileBytes(au, WideAu(32767));
    rztest::WriteFileBytes(widerAu, WideAu(65535));
    WavBuilder w = WavBuilder::Riff();
    w.PcmFmt(2, 8000, 16);
    w.Chunk("data", std::vector<uint8_t>(4 * 800, 0x11));
    rztest::WriteFileBytes(stereo, w.Done());
  }
};

TEST(FormatLimits, TheReaderRefusesOutputFormatsThatDoNotFitAndReadsThoseThatDo) {
  Fixture f;
  struct Case {
    const std::string* file;
    uint32_t rate;  // 0: the file's own format
    uint16_t channels, bits;
    const char* refusal;  // null: opens
  } cases[] = {
      {&f.wide, 0, 0, 0, nullptr},                 // 32767 channels of 8 bits: an alignment of 32767
      {&f.wider, 0, 0, 0, kDamagedFileText},       // 32768: 65536 bytes a frame at 16 bits
      {&f.wide, 8000, 32768, 16, kBadChannels},    // 65536 bytes a frame
      {&f.wide, 8000, 32767, 16, nullptr},         // 65534
      {&f.wide, 8000, 16384, 32, kBadChannels},    // 16384 x 4 = 65536
      {&f.wide, 8000, 16383, 32, nullptr},
      {&f.au, 0, 0, 0, nullptr},                   // 32767 channels, not one whole frame
      {&f.au, 8000, 65535, 16, kBadChannels},
      {&f.widerAu, 0, 0, 0, kDamagedFileText},     // 65535 channels
      {&f.stereo, 8000, 32768, 16, kBadChannels},  // any file, asked for too many channels
      {&f.stereo, 8000, 65535, 8, nullptr},
      {&f.stereo, 0x40000000, 2, 16, kBadRate},    // 4 bytes a frame: 2^32 bytes a second
      {&f.stereo, 0x3FFFFFFF, 2, 16, nullptr},
      {&f.alaw, 0, 0, 0, kUnsupported},            // decoded, a frame would need 80000 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.file + " " + std::to_string(c.rate) + "/" + std::to_string(c.channels) + "/" +
                 std::to_string(c.bits));
    TWaveReader reader;
    const bool opened = c.rate == 0 ? reader.OpenNative(*c.file) : reader.Open(*c.file, c.rate, c.channels, c.bits);
    if (c.refusal) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(reader.LastError(), c.refusal);
      EXPECT_FALSE(reader.IsStreamOpen());
      continue;
    }
    ASSERT_TRUE(opened) << reader.LastError();
    const TWaveReader::TOutputFormat& out = reader.OutputFormat();
    EXPECT_EQ(out.blockAlign, uint32_t(out.channels) * (out.bits / 8));
    EXPECT_EQ(out.bytesPerSecond, uint64_t(out.blockAlign) * out.rate);
    // A buffer sized from the alignment holds what a read delivers: the bytes past it keep their mark.
    constexpr uint32_t kFrames = 3;
    constexpr size_t kGuard = 4096;
    std::vector<uint8_t> buffer(kFrames * size_t(out.blockAlign) + kGuard, 0xA5);
    const uint32_t got = reader.Read(buffer.data(), kFrames);
    EXPECT_LE(got, kFrames);
    EXPECT_TRUE(std::all_of(buffer.end() - kGuard, buffer.end(), [](uint8_t b) { return b == 0xA5; }));
    if (c.file == &f.wide && c.rate == 0) {
      ASSERT_EQ(got, kFrames);
      const std::vector<uint8_t> file = WidePcmWav(32767, 4);
      EXPECT_EQ(std::memcmp(buffer.data(), file.data() + 44, kFrames * 32767), 0);
    }
    if (c.file == &f.au) {
      EXPECT_EQ(got, 0u);
    }
  }
}

TEST(FormatLimits, TheWriterRefusesHeadersThatCannotHoldTheFormat) {
  rztest::TempDir dir;
  struct Case {
    uint32_t rate;
    uint16_t channels, bits;
    const char* refusal;
  } cases[] = {
      {8000, 32768, 16, kBadChannels},
      {8000, 32767, 16, nullptr},
      {8000, 65535, 8, nullptr},
      {0x40000000, 2, 16, kBadRate},
      {0x3FFFFFFF, 2, 16, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels) + "/" + std::to_string(c.bits));
    const std::string path = dir / "w.wav";
    TWaveFileWriter writer;
    const bool opened = writer.Open(path, c.rate, c.channels, c.bits);
    if (c.refusal) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(writer.ErrorText(), c.refusal);
      continue;
    }
    ASSERT_TRUE(opened) << writer.ErrorText();
    writer.Close();
    // The header as sox reads it.
    EXPECT_EQ(rztest::Run("soxi -c " + ShellQuote(path)).output, std::to_string(c.channels) + "\n");
  }
  EXPECT_FALSE(rztest::FileExists(dir / "never.wav"));
}

TEST(FormatLimits, RzDecodeRefusesWhatItCannotWriteAndWritesWideFilesWhole) {
  Fixture f;
  const std::string tool = ShellQuote(rztest::ToolPath("rz-decode"));
  const std::string out = f.dir / "out.wav";
  struct Case {
    const std::string* file;
    const char* args;
    const char* refusal;
  } cases[] = {
      {&f.wider, "", kDamagedFileText},  // 16 bits by default: 65536 bytes a frame, refused by the reader
      {&f.stereo, "--channels 32768", kBadChannels},
      {&f.widerAu, "", kDamagedFileText},
      {&f.stereo, "--rate 1073741824", kBadRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.file + " " + c.args);
    const rztest::RunResult run = rztest::Run(tool + " " + ShellQuote(*c.file) + " " + ShellQuote(out) + " " + c.args);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.refusal), std::string::npos) << run.output;
    EXPECT_FALSE(rztest::FileExists(out));
  }
  // In 8 bits the wide file fits, and is copied byte for byte.
  const rztest::RunResult run = rztest::Run(tool + " " + ShellQuote(f.wide) + " " + ShellQuote(out) + " --bits 8");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<uint8_t> written = rztest::ReadFileBytes(out), source = WidePcmWav(32767, 4);
  ASSERT_EQ(written.size(), source.size() + 2);  // our header is 46 bytes
  EXPECT_TRUE(std::equal(source.begin() + 44, source.end(), written.begin() + 46));
  EXPECT_EQ(written[32] | written[33] << 8, 32767);  // the block alignment
}

}  // namespace
