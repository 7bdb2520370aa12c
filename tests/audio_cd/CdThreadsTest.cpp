// Track files and streams on several threads at once: readers of the same track on different threads
// share the drive's slot, and track files opened and closed on many threads start and stop the layer
// exactly once per run of joined files. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <thread>

#include "audio/WaveReader.h"
#include "tests/audio_cd/CdTestSupport.h"

using namespace cdtest;

namespace {

std::vector<uint8_t> NumberedSectors(uint32_t sectors) {
  std::vector<uint8_t> b(size_t(sectors) * kCdSectorBytes);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 11 + i / 997);
  return b;
}

class CdThreads : public CdFixture {};

TEST_F(CdThreads, ReadersOnSeveralThreadsEachGetTheWholeTrack) {
  const std::vector<uint8_t> track = NumberedSectors(120);
  AddDrive(0, MakeDisc({NumberedSectors(3), track}));
  const std::string path = WriteTrackFile("Track02.cda", 2);
  constexpr int kThreads = 4;
  std::vector<std::vector<uint8_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TWaveReader reader;
      if (!reader.OpenNative(path)) return;
      std::vector<uint8_t> buffer(4 * (1000 + 37 * t));
      for (;;) {
        const uint32_t n = reader.Read(buffer.data(), uint32_t(buffer.size() / 4));
        if (n == 0) break;
        got[t].insert(got[t].end(), buffer.begin(), buffer.begin() + 4 * n);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(got[t] == track) << "thread " << t << " read " << got[t].size();
}

TEST_F(CdThreads, TrackFilesComeAndGoOnManyThreads) {
  auto drive = AddDrive(0, MakeDisc({NumberedSectors(2)}));
  const std::string path = WriteTrackFile("Track01.cda", 1);
  std::vector<std::thread> threads;
  std::atomic<int> resolved{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        TFileCDA file(path);
        resolved += !file.IsUnresolved();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(resolved.load(), 60) << "a file found the layer half started or half stopped";
  EXPECT_EQ(CdJoinedTrackFiles(), 0);
  EXPECT_TRUE(CdDriveList().empty());
}

}  // namespace
