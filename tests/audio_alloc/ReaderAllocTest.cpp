// Every allocation of opening and reading a file fails in turn: the reader answers with its texts for a
// failed open, never throws, and the next attempt works.
#include <gtest/gtest.h>

#include <set>

#include "audio/WaveReader.h"
#include "tests/audio/ReaderCorpus.h"
#include "tests/audio_alloc/FailingAllocator.h"

using namespace readertest;

namespace {

// Opens the file at 22050 Hz mono, seeks and reads a little, with the given allocation failing.
// The text of the failure, or empty when everything worked.
std::string OpenAndRead(const std::string& path, long failAfter, bool* failureHappened) {
  TWaveReader reader;
  std::vector<int16_t> samples(3000);
  alloctest::FailAllocationAfter(failAfter);
  bool ok = reader.Open(path, 22050, 1, 16);
  if (ok) {
    reader.Read(samples.data(), 1000);
    reader.Seek(5000);
    reader.Read(samples.data(), 3000);
  }
  *failureHappened = alloctest::Disarm();
  return ok ? std::string() : reader.LastError();
}

}  // namespace

TEST(ReaderAllocation, EveryFailedAllocationIsAnOrderlyFailure) {
  rztest::TempDir dir;
  const std::string source = dir / "source.wav";
  MakeSignalWav(source, 44100, 2, 0.5);
  MustRun("sox -D " + ShellQuote(source) + " -e ima-adpcm " + ShellQuote(dir / "ima.wav"));
  MustRun("sox -D " + ShellQuote(source) + " -b 16 " + ShellQuote(dir / "pcm.aiff"));
  MustRun("twolame --quiet " + ShellQuote(source) + " " + ShellQuote(dir / "l2.mp2"));
  // The codec library is loaded by the first compressed file, and the C++ libraries it brings run their
  // start-up code then, which does not survive a failed allocation (as at a program's start, where it ran
  // when the codec library was linked in): one open before the sweep loads it.
  {
    TWaveReader warmUp;
    ASSERT_TRUE(warmUp.Open(dir / "ima.wav", 22050, 1, 16)) << warmUp.LastError();
  }
  // A codec whose setup fails says so in its own words.
  const std::set<std::string> allowed = {TWaveReader::ErrorText(TWaveReader::reNoMemory),
                                         TWaveReader::ErrorText(TWaveReader::reOpenFailed),
                                         "Системе не удается открыть драйвер ACM. Возможно он занят."};
  for (const char* name : {"source.wav", "ima.wav", "pcm.aiff", "l2.mp2"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    int failures = 0, noMemory = 0;
    for (long k = 0;; ++k) {
      ASSERT_LT(k, 5000) << "the sweep does not end";
      bool failed = false;
      std::string text;
      ASSERT_NO_THROW(text = OpenAndRead(path, k, &failed)) << "allocation " << k;
      if (!failed) {
        EXPECT_EQ(text, "") << "nothing failed, yet the open did";
        break;
      }
      ++failures;
      if (!text.empty()) {
        EXPECT_TRUE(allowed.count(text)) << "allocation " << k << ": " << text;
      }
      noMemory += text == TWaveReader::ErrorText(TWaveReader::reNoMemory);
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(noMemory, 0);
    bool failed = false;
    EXPECT_EQ(OpenAndRead(path, -1, &failed), "");
  }
}

// A small file that claims thousands of channels costs memory by what it holds, not by its claim: a 1 KB
// Sun audio file of 32767 channels (not one whole frame; more would make a 16-bit frame no header holds,
// which the reader refuses), read in its own format and converted to a smaller one. The chain's read-ahead once held 8192 such frames of long samples: 2 GB. (The Audio File
// Library, when it identifies the file, sets up buffers of 1024 frames of its own: 64 MB here.)
TEST(ReaderAllocation, AFileOfManyChannelsAllocatesLittle) {
  rztest::TempDir dir;
  std::vector<uint8_t> au = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0, 0, 0x03, 0xE8, 0, 0, 0, 2, 0, 0, 0x1F, 0x40,
                             0, 0, 0x7F, 0xFF};  // data at 24, 1000 bytes, 8-bit PCM, 8000 Hz, 32767 channels
  au.resize(24 + 1000, 0x40);
  const std::string path = dir / "wide.au";
  rztest::WriteFileBytes(path, au);
  {
    TWaveReader reader;
    ASSERT_TRUE(reader.Identify(path)) << reader.LastError();
    EXPECT_LE(alloctest::TakeLargestAllocation(), size_t(1024) * 32767);
    ASSERT_TRUE(reader.OpenStreamNative()) << reader.LastError();
    EXPECT_EQ(reader.OutputFormat().blockAlign, 32767);
    std::vector<uint8_t> frame(32767);
    EXPECT_EQ(reader.Read(frame.data(), 1), 0u);
    ASSERT_TRUE(reader.OpenStream(8000, 1000, 16)) << reader.LastError();
    EXPECT_EQ(reader.Read(frame.data(), 1), 0u);
  }
  EXPECT_LT(alloctest::TakeLargestAllocation(), size_t(16) << 20);
}
