// Why a WAV file was refused: the chunk, the field and its offset, beside the reader's unchanged text.
#include <gtest/gtest.h>

#include "audio/FileWAV.h"
#include "audio/WaveReader.h"
#include "tests/audio/WavBuilder.h"
#include "tests/support/RefusalAssertions.h"
#include "tests/support/TestSupport.h"

TEST(FileWavRefusal, TheReasonNamesTheChunkAndTheField) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* chunk;
    const char* field;  // null: the chunk as a whole
    uint64_t offset;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than a RIFF header", {'R', 'I', 'F', 'F', 0, 0}, "RIFF", nullptr, 0});
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    w.Chunk("data", {1, 2});
    auto file = w.Done();
    file[8] = 'X';
    cases.push_back({"another form type", file, "RIFF", "form type", 8});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    cases.push_back({"RIFF size below 4", w.Done(2), "RIFF", "size", 4});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 1, 8000, 8000, 1, 8, 14);  // 14 bytes: passed over
    w.Chunk("data", {1, 2});
    cases.push_back({"only a short format", w.Done(), "fmt ", nullptr, 12});
  }
  {
    auto w = WavBuilder::Riff();
    w.Chunk("LIST", {1, 2, 3, 4});
    w.Fmt(1, 2, 8000, 32000, 2, 16);  // block alignment should be 4
    w.Chunk("data", {1, 2, 3, 4});
    cases.push_back({"block alignment", w.Done(), "fmt ", "nBlockAlign", 12 + 12 + 8 + 12});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 2, 8000, 32001, 4, 16);
    w.Chunk("data", {1, 2, 3, 4});
    cases.push_back({"byte rate", w.Done(), "fmt ", "nAvgBytesPerSec", 12 + 8 + 8});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 0, 8000, 0, 0, 16);
    w.Chunk("data", {1, 2, 3, 4});
    cases.push_back({"no channels", w.Done(), "fmt ", "nChannels", 12 + 8 + 2});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(0x11, 1, 0, 4055, 256, 4);
    w.Chunk("data", {1, 2, 3, 4});
    cases.push_back({"a codec's rate of 0", w.Done(), "fmt ", "nSamplesPerSec", 12 + 8 + 4});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    cases.push_back({"no data", w.Done(), "data", nullptr, 12});
  }
  // 8-bit samples whose 16-bit form no WAV header holds: refused here, as every road then says.
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 1, 8);
    w.Chunk("data", std::vector<uint8_t>(64, 0x80));
    cases.push_back({"a byte rate past 32 bits at 16 bits", w.Done(), "fmt ", "nSamplesPerSec", 12 + 8 + 4});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 65535, 8000, 8000u * 65535u, 65535, 8);
    w.Chunk("data", std::vector<uint8_t>(65535, 0x80));
    cases.push_back({"a frame past 65535 bytes at 16 bits", w.Done(), "fmt ", "nChannels", 12 + 8 + 2});
  }

  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "case.wav";
    rztest::WriteFileBytes(path, c.file);
    TFileWAV wav(path);
    ASSERT_TRUE(wav.IsBad());
    const platform::ContainerRefusal& why = wav.Refusal();
    ASSERT_TRUE(why) << "no reason";
    EXPECT_TRUE(rztest::RefusedAt(why, c.chunk, c.field, c.offset));

    // The reader keeps its own text and hands the reason on as detail.
    TWaveReader reader;
    EXPECT_FALSE(reader.Identify(path));
    EXPECT_EQ(reader.LastError(), TWaveReader::ErrorText(TWaveReader::reDamaged));
    EXPECT_EQ(reader.LastRefusal().Text(), why.Text());
  }
}

TEST(FileWavRefusal, TheReasonGivesTheFieldsValueAndIsEmptyForAGoodFile) {
  auto w = WavBuilder::Riff();
  w.Fmt(1, 2, 8000, 32000, 2, 16);
  w.Chunk("data", {1, 2, 3, 4});
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "bad.wav", w.Done());
  TFileWAV bad(dir / "bad.wav");
  EXPECT_EQ(bad.Refusal().Text(),
            "\"fmt \" chunk, field nBlockAlign at offset 32: does not match the channels and the sample width (value 2)");

  auto g = WavBuilder::Riff();
  g.PcmFmt(2, 8000, 16);
  g.Chunk("data", {1, 2, 3, 4});
  rztest::WriteFileBytes(dir / "good.wav", g.Done());
  TFileWAV good(dir / "good.wav");
  EXPECT_FALSE(good.IsBad());
  EXPECT_FALSE(good.Refusal());
  TWaveReader reader;
  EXPECT_FALSE(reader.Identify(dir / "bad.wav"));
  EXPECT_TRUE(reader.LastRefusal());
  EXPECT_FALSE(reader.Identify(dir / "missing.wav"));  // another error clears the detail
  EXPECT_FALSE(reader.LastRefusal());
}

TEST(FileWavRefusal, AnUnsupportedCodecNamesTheFormatTag) {
  auto w = WavBuilder::Riff();
  w.Fmt(0x7777, 1, 8000, 1000, 1, 1);
  w.Chunk("data", {1, 2});
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "x.wav", w.Done());
  TFileWAV wav(dir / "x.wav");
  ASSERT_TRUE(wav.unsupported);
  EXPECT_STREQ(wav.Refusal().field, "wFormatTag");
  EXPECT_EQ(wav.Refusal().offset, 20u);
  EXPECT_EQ(wav.Refusal().value, 0x7777u);
}
