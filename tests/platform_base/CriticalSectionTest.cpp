#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/CriticalSection.h"

namespace {

using platform::CriticalSection;
using platform::CriticalSectionLock;

// Whether another thread can take the section at this moment (it leaves at once when it could).
bool OtherThreadCanEnter(CriticalSection& section) {
  bool entered = false;
  std::thread other([&] {
    entered = section.TryEnter();
    if (entered) section.Leave();
  });
  other.join();
  return entered;
}

TEST(CriticalSectionTest, TheHolderEntersAgainAndOthersWaitUntilItHasLeftAsOftenAsItEntered) {
  CriticalSection section;
  EXPECT_TRUE(OtherThreadCanEnter(section));
  section.Enter();
  EXPECT_TRUE(section.TryEnter());  // the holder again, without blocking
  section.Enter();
  EXPECT_FALSE(OtherThreadCanEnter(section));
  section.Leave();
  EXPECT_FALSE(OtherThreadCanEnter(section));
  section.Leave();
  EXPECT_FALSE(OtherThreadCanEnter(section));  // still held once
  section.Leave();
  EXPECT_TRUE(OtherThreadCanEnter(section));
}

// Threads that update plain data under the section, some of them entering it twice (as a player's
// operation calls another of its operations), lose no update; ThreadSanitizer sees no race.
TEST(CriticalSectionTest, UpdatesUnderTheSectionFromManyThreadsAreNeverLost) {
  CriticalSection section;
  long counter = 0;
  std::vector<long> order;
  constexpr int kThreads = 4, kSteps = 2000;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kSteps; ++i) {
        CriticalSectionLock outer(section);
        const long seen = counter;
        if (t % 2 == 0) {
          CriticalSectionLock inner(section);
          order.push_back(seen);
        } else {
          order.push_back(seen);
        }
        counter = seen + 1;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kSteps);
  ASSERT_EQ(order.size(), static_cast<size_t>(kThreads * kSteps));
  for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<long>(i));  // one at a time
}

}  // namespace
