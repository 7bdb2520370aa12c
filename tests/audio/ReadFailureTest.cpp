// A file that becomes shorter while it is read: the data stops before its end, and the reader says so
// instead of taking it for the end of the file. Every kind of file the reader opens through its own file
// access is cut while its stream is open.
#include <gtest/gtest.h>

#include <unistd.h>

#include "audio/WaveReader.h"
#include "tests/audio/ReaderCorpus.h"

using namespace readertest;

namespace {

constexpr const char* kDamaged = "Испорченный аудио-файл.";

// Reads the whole output in small pieces; the frames read.
uint64_t FramesToTheEnd(TWaveReader& reader) {
  std::vector<uint8_t> buffer(size_t(4096) * reader.OutputFormat().blockAlign);
  uint64_t frames = 0;
  while (const uint32_t n = reader.Read(buffer.data(), 4096)) frames += n;
  return frames;
}

TEST(ReadFailure, AFileCutWhileItIsReadIsReportedAsDamaged) {
  rztest::TempDir dir;
  const std::string wav = dir / "pcm.wav", adpcm = dir / "adpcm.wav", aiff = dir / "song.aiff", mp3 = dir / "song.mp3";
  // Ten seconds of each: every file is far larger than what a reader keeps in its caches.
  MakeSignalWav(wav, 22050, 2, 10);
  MustRun("sox -D " + ShellQuote(wav) + " -e ima-adpcm " + ShellQuote(adpcm));
  MustRun("sox -D " + ShellQuote(wav) + " " + ShellQuote(aiff));
  MustRun("lame --quiet -b 128 " + ShellQuote(wav) + " " + ShellQuote(mp3));
  for (const std::string& path : {wav, adpcm, aiff, mp3}) {
    SCOPED_TRACE(path);
    // Whole, the file reads to its end without a failure.
    TWaveReader whole;
    ASSERT_TRUE(whole.Open(path, 22050, 1, 16)) << whole.LastError();
    const uint64_t all = FramesToTheEnd(whole);
    EXPECT_GT(all, 200000u);
    EXPECT_FALSE(whole.ReadFailed());
    EXPECT_EQ(whole.LastError(), "");

    // Cut to a fifth after the first frames were read.
    const std::string copy = dir / ("cut-" + path.substr(path.rfind('/') + 1));
    MustRun("cp " + ShellQuote(path) + " " + ShellQuote(copy));
    TWaveReader reader;
    ASSERT_TRUE(reader.Open(copy, 22050, 1, 16)) << reader.LastError();
    std::vector<int16_t> first(1000);
    ASSERT_EQ(reader.Read(first.data(), 1000), 1000u);
    ASSERT_EQ(truncate(copy.c_str(), off_t(rztest::ReadFileBytes(path).size() / 5)), 0);
    const uint64_t rest = FramesToTheEnd(reader);
    EXPECT_LT(1000 + rest, all);
    EXPECT_TRUE(reader.ReadFailed());
    EXPECT_EQ(reader.LastError(), kDamaged);
    // A new stream starts without the failure.
    ASSERT_TRUE(reader.OpenStream(22050, 1, 16));
    EXPECT_FALSE(reader.ReadFailed());
  }
}

TEST(ReadFailure, ATruncatedPcmDataChunkIsNotAFailure) {
  // A data chunk that claims more than the file holds is read to the end of the file, as before: the file
  // was short when opened, not cut while it was read.
  rztest::TempDir dir;
  WavBuilder w = WavBuilder::Riff();
  w.PcmFmt(1, 8000, 16);
  w.Chunk("data", std::vector<uint8_t>(4000, 0x10), 100000);
  const std::string path = dir / "short.wav";
  rztest::WriteFileBytes(path, w.Done());
  TWaveReader reader;
  ASSERT_TRUE(reader.OpenNative(path)) << reader.LastError();
  EXPECT_EQ(FramesToTheEnd(reader), 2000u);
  EXPECT_FALSE(reader.ReadFailed());
}

}  // namespace
