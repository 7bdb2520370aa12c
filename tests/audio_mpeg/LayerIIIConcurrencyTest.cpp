// Streams of different readers decode layer III at the same time on different threads: they share only
// constant tables, so each thread's output is what it is alone (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/audio_mpeg/LayerIIIFrameWriter.h"
#include "tests/audio_mpeg/MpegTestStreams.h"
#include "tests/support/TestSupport.h"

TEST(LayerIIIConcurrency, StreamsOnSeveralThreadsDecodeAsAlone) {
  rztest::TempDir dir;
  // Frames of different kinds, so the threads run different paths (short blocks, intensity, lower rates).
  const l3test::Features kinds[] = {{true, false, 0, 1, 3, true, false},
                                    {false, false, 0, 1, 1, true, true},
                                    {true, false, 1, 3, 0, true, true},
                                    {false, true, 2, 0, 0, true, false}};
  std::vector<std::string> paths;
  std::vector<std::vector<int16_t>> alone;
  std::mt19937 rng(77);
  for (const l3test::Features& kind : kinds) {
    std::vector<uint8_t> bytes;
    unsigned last[2] = {0, 0};
    for (int frames = 0; frames < 40;) frames += l3test::WriteFrame(l3test::RandomFrame(kind, rng, last), bytes);
    paths.push_back(dir / ("stream" + std::to_string(paths.size()) + ".mp3"));
    rztest::WriteFileBytes(paths.back(), bytes);
    alone.push_back(mpegtest::DecodeWithUs(paths.back(), 0));
    ASSERT_FALSE(alone.back().empty());
  }
  std::vector<std::vector<int16_t>> together(paths.size() * 2);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < together.size(); ++t)
    threads.emplace_back([&, t] { together[t] = mpegtest::DecodeWithUs(paths[t % paths.size()], 0); });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < together.size(); ++t) EXPECT_EQ(together[t], alone[t % paths.size()]) << "thread " << t;
}
