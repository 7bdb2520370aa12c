// The WAV file object on hand-made files: the chunk walk, the format checks and the PCM stream.
#include "audio/FileWAV.h"

#include <gtest/gtest.h>

#include "audio/AudioStreamACM.h"
#include "tests/audio/WavBuilder.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<uint8_t> Samples(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 1);
  return v;
}

struct Outcome {
  bool bad;
  uint32_t frames, dataLength;
};

}  // namespace

TEST(FileWav, ChunkWalkAndFormatChecks) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Outcome expected;
  };
  std::vector<Case> cases;
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(2, 22050, 16);  // a 16-byte "fmt " chunk
    w.Chunk("data", Samples(400));
    cases.push_back({"plain 16-byte fmt", w.Done(), {false, 100, 400}});
  }
  {
    // 12-bit samples take two bytes: a block alignment of one byte does not fit them. (Wider PCM opens
    // through the conversion: WavRealFilesTest.)
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 12);
    w.Chunk("data", Samples(96));
    cases.push_back({"PCM width without its bytes", w.Done(), {true, 0, 0}});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 2, 8000, 32000, 2, 16);  // block alignment should be 4
    w.Chunk("data", Samples(40));
    cases.push_back({"block alignment mismatch", w.Done(), {true, 0, 0}});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 2, 8000, 32001, 4, 16);
    w.Chunk("data", Samples(40));
    cases.push_back({"byte rate mismatch", w.Done(), {true, 0, 0}});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 0, 8000, 0, 0, 16);
    w.Chunk("data", Samples(40));
    cases.push_back({"no channels", w.Done(), {true, 0, 0}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 16);
    w.Chunk("data", Samples(40), 1000);  // claims more than the file holds
    cases.push_back({"data runs past the file", w.Done(), {false, 20, 40}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    w.Chunk("data", Samples(40));
    // A RIFF size a few bytes short: the data chunk is read as far as the file holds it.
    cases.push_back({"data runs past the RIFF size", w.Done(4 + 24 + 8 + 30), {false, 40, 40}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    w.Chunk("data", Samples(12));
    const size_t riffEnd = w.bytes.size();
    w.Chunk("data", Samples(30));  // beyond the RIFF size: not part of the file once data was found
    cases.push_back({"chunks after the RIFF end once data was found", w.Done(int64_t(riffEnd) - 8), {false, 12, 12}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    w.Chunk("data", {}, 0);
    w.Chunk("data", Samples(30));  // an empty data chunk at the RIFF end: the walk reads on
    cases.push_back({"RIFF size ending at an empty data chunk", w.Done(4 + 24 + 8), {false, 30, 30}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(2, 8000, 16);
    w.Chunk("data", Samples(40));
    cases.push_back({"RIFF size of an empty file", w.Done(36), {false, 10, 40}});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 2, 8000, 0, 0, 16);  // both redundant fields left 0
    w.Chunk("data", Samples(40));
    cases.push_back({"block alignment and byte rate 0", w.Done(), {false, 10, 40}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 16);
    w.Chunk("fact", {0xE8, 0x03, 0, 0});
    w.Chunk("data", Samples(40));
    cases.push_back({"fact does not count for PCM", w.Done(), {false, 20, 40}});
  }
  {
    auto w = WavBuilder::Riff();
    w.Chunk("LIST", Samples(5));  // odd: a pad byte follows
    w.PcmFmt(1, 8000, 8);
    w.Chunk("junk", Samples(3));
    w.Chunk("data", Samples(9));
    cases.push_back({"chunks after odd-sized chunks", w.Done(), {false, 9, 9}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    w.Chunk("data", Samples(10));
    cases.push_back({"RIFF size below 4", w.Done(3), {true, 0, 0}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    cases.push_back({"no data chunk", w.Done(), {true, 0, 0}});
  }
  {
    auto w = WavBuilder::Riff();
    w.Chunk("data", Samples(10));
    cases.push_back({"no fmt chunk", w.Done(), {true, 0, 0}});
  }
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 1, 8000, 8000, 1, 8, 14);  // a format chunk below 16 bytes is ignored
    w.Chunk("data", Samples(10));
    cases.push_back({"fmt below 16 bytes", w.Done(), {true, 0, 0}});
  }
  cases.push_back({"shorter than 12 bytes", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, {true, 0, 0}});
  {
    auto w = WavBuilder::Riff();
    w.Fmt(1, 2, 8000, 32000, 4, 16);
    w.PcmFmt(1, 8000, 8);  // a later "fmt " chunk replaces the earlier one
    w.Chunk("data", Samples(6));
    w.Chunk("data", Samples(8));  // and so does a later "data" chunk
    cases.push_back({"later chunks replace earlier ones", w.Done(), {false, 8, 8}});
  }
  {
    // A chunk size near 4 GiB once wrapped the position backwards into an endless walk.
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    w.Chunk("data", Samples(16));
    w.Id("junk");
    w.Le32(0xFFFFFFF0u);
    w.Bytes(Samples(64));
    cases.push_back({"chunk size near 4 GiB", w.Done(0xFFFFFFFFu), {false, 16, 16}});
  }
  {
    auto w = WavBuilder::Riff();
    w.PcmFmt(1, 8000, 8);
    w.Chunk("data", Samples(16));
    cases.push_back({"RIFF size of an unfinished stream", w.Done(0xFFFFFFFFu), {false, 16, 16}});
  }

  rztest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "case.wav";
    rztest::WriteFileBytes(path, c.file);
    TFileWAV wav(path);
    ASSERT_TRUE(wav.IsOpen());
    EXPECT_EQ(wav.IsBad(), c.expected.bad);
    EXPECT_EQ(wav.unsupported, c.expected.bad);
    EXPECT_EQ(wav.CreateStream() == nullptr, c.expected.bad);
    if (!c.expected.bad) {
      EXPECT_EQ(wav.frameCount, c.expected.frames);
      EXPECT_EQ(wav.dataLength, c.expected.dataLength);
      EXPECT_FALSE(wav.compressed);
      EXPECT_GE(wav.formatBlock().size(), 20u);
    }
  }
  TFileWAV missing(dir / "missing.wav");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.CreateStream(), nullptr);
}

TEST(FileWav, PcmStreamDeliversTheDataAsStored) {
  auto w = WavBuilder::Riff();
  w.PcmFmt(2, 11025, 16);
  w.Chunk("data", Samples(64));
  w.Chunk("LIST", Samples(20));  // must not leak into the data
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "a.wav", w.Done());
  TFileWAV wav(dir / "a.wav");
  auto stream = wav.CreateStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetSize(), 64u);
  std::vector<uint8_t> out(100);
  EXPECT_EQ(stream->Read(out.data(), 100), 64u);
  out.resize(64);
  EXPECT_EQ(out, Samples(64));

  ASSERT_TRUE(stream->Seek(10));
  uint8_t b[4];
  ASSERT_EQ(stream->Read(b, 4), 4u);
  EXPECT_EQ(b[0], Samples(64)[10]);
  EXPECT_TRUE(stream->Seek(64));  // exactly the end succeeds and reads nothing
  EXPECT_EQ(stream->Read(b, 4), 0u);
  EXPECT_FALSE(stream->Seek(65));  // beyond it fails and stays at the end
  EXPECT_EQ(stream->Read(b, 4), 0u);
  EXPECT_TRUE(stream->Seek(62));
  EXPECT_EQ(stream->Read(b, 4), 2u);
}

TEST(FileWav, FormatExtraSizeIsBoundedByTheChunk) {
  // An IMA ADPCM block whose extra-size field claims 65535 bytes in a 20-byte chunk: the codec must see only
  // the two bytes the file holds (under ASan an over-read would stop the test).
  auto w = WavBuilder::Riff();
  const uint16_t align = 256;
  w.Fmt(0x11, 1, 8000, 4055, align, 4, 20, {0xFF, 0xFF, 0xF9, 0x01});
  std::vector<uint8_t> blocks(align * 3, 0x19);
  for (int b = 0; b < 3; ++b) {  // each block starts at sample 4096 with step index 5
    blocks[b * align + 0] = 0x00;
    blocks[b * align + 1] = 0x10;
    blocks[b * align + 2] = 0x05;
    blocks[b * align + 3] = 0x00;
  }
  w.Chunk("data", blocks);
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "ima.wav", w.Done());
  TFileWAV wav(dir / "ima.wav");
  ASSERT_FALSE(wav.IsBad());
  EXPECT_FALSE(wav.unsupported);
  EXPECT_TRUE(wav.compressed);
  EXPECT_EQ(wav.formatBytes(), 20u);
  EXPECT_EQ(wav.bitsPerSample, 16);
  // No "fact": the frame count is estimated from the byte rate.
  EXPECT_EQ(wav.frameCount, uint32_t(uint64_t(align * 3) * 8000 / 4055));
  auto stream = wav.CreateStream();
  ASSERT_TRUE(stream);
  std::vector<uint8_t> pcm(1 << 16);
  EXPECT_EQ(stream->Read(pcm.data(), uint32_t(pcm.size())), 3u * 505 * 2);  // three blocks of 505 samples
}

TEST(FileWav, UnknownCodecIsUnsupportedNotBad) {
  auto w = WavBuilder::Riff();
  w.Fmt(0x7777, 1, 8000, 1000, 1, 1);
  w.Chunk("data", Samples(10));
  rztest::TempDir dir;
  rztest::WriteFileBytes(dir / "x.wav", w.Done());
  TFileWAV wav(dir / "x.wav");
  EXPECT_FALSE(wav.IsBad());
  EXPECT_TRUE(wav.unsupported);
  EXPECT_FALSE(wav.compressed);
  EXPECT_EQ(wav.CreateStream(), nullptr);
}

TEST(FileWav, CodecStreamThatCannotOpenReportsItInsteadOfDeliveringNothing) {
  // A codec stream over a format no codec serves: it says it is not ready, seeks fail and reads are empty.
  TReadOnlyFile none;
  const uint8_t format[20] = {0x77, 0x77, 1, 0, 0x40, 0x1F, 0, 0, 0xE8, 3, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  TAudioStreamACM stream(none, format, 20, 100, 44, 100, 8000, 1, 16);
  EXPECT_FALSE(stream.IsReady());
  EXPECT_FALSE(stream.Seek(0));
  uint8_t b[8];
  EXPECT_EQ(stream.Read(b, 8), 0u);
}
