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
