/*
 * Tests a per-thread message queue with a window-style message loop. Messages are posted to a
 * thread id and read back in posting order by GetMessage, which returns false once it reaches
 * WM_QUIT. PeekMessage can look with or without taking, and can filter by window and number range.
 * WaitMessage can time out on an installed virtual clock. Several posting threads feed one loop
 * thread, and a thread that has ended can no longer receive posts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/base/ThreadQueue.h"

namespace {

using platform::Message;
using platform::WaitResult;

TEST(MessageQueueTest, MessagesKeepTheirOrderAndFieldsAndQuitEndsTheLoop) {
  const platform::ThreadId self = platform::CurrentThreadId();
  // Zero serves as "no thread": the ended-thread test also requires a real id to be nonzero.
  ASSERT_NE(self, 0u);
  EXPECT_EQ(platform::CurrentThreadId(), self);
  for (uint32_t i = 0; i < 5; ++i)
    ASSERT_TRUE(platform::PostThreadMessage(self, platform::WM_APP + i, 10 + i, -static_cast<intptr_t>(i)));
  // Posted after the five messages, so it is reached only once they are drained, and GetMessage
  // then returns false instead of true.
  platform::PostQuitMessage(7);

  Message m;
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(platform::GetMessage(m));
    EXPECT_EQ(m.message, platform::WM_APP + i);
    EXPECT_EQ(m.wParam, 10u + i);
    EXPECT_EQ(m.lParam, -static_cast<intptr_t>(i));
    // A message posted to a thread rather than a window carries no window handle.
    EXPECT_FALSE(m.window);
  }
  EXPECT_FALSE(platform::GetMessage(m));
  EXPECT_EQ(m.message, platform::WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
}

TEST(MessageQueueTest, PeekLooksWithoutTakingUnlessAskedTo) {
  Message m;
  // The earlier test drained its queue down to the quit, so this thread's queue is empty here and
  // a taking peek finds nothing.
  EXPECT_FALSE(platform::PeekMessage(m, true));
  platform::PostThreadMessage(platform::CurrentThreadId(), platform::WM_USER + 5, 1, 2);
  // A peek with false leaves the message in place. The taking peek that follows returns the same
  // message, after which the queue is empty again.
  ASSERT_TRUE(platform::PeekMessage(m, false));
  EXPECT_EQ(m.message, platform::WM_USER + 5);
  ASSERT_TRUE(platform::PeekMessage(m, true));
  EXPECT_EQ(m.message, platform::WM_USER + 5);
  EXPECT_FALSE(platform::PeekMessage(m, false));
}

TEST(MessageQueueTest, AFilteredPeekTakesTheFirstMatchAndLeavesTheRestInOrder) {
  const platform::ThreadId self = platform::CurrentThreadId();
  const platform::WindowHandle a{1000001}, b{1000002};  // handles that only tag messages here
  // wParam numbers the messages 1 to 5 in posting order. An empty window ({}) tags a message with
  // no window.
  const Message posted[] = {{a, platform::WM_USER + 1, 1, 0}, {b, platform::WM_USER + 2, 2, 0},
                            {a, platform::WM_USER + 2, 3, 0}, {{}, platform::WM_USER + 2, 4, 0},
                            {a, platform::WM_USER + 2, 5, 0}};
  for (const Message& m : posted) ASSERT_TRUE(platform::PostToThreadQueue(self, m));
  Message m;
  // A look that finds nothing, and a look that does not take.
  EXPECT_FALSE(platform::PeekMessage(m, a, platform::WM_USER + 3, platform::WM_USER + 9, true));
  // With 0..0 as the range, b's only message (wParam 2) is returned, so that range does not
  // restrict the number here.
  ASSERT_TRUE(platform::PeekMessage(m, b, 0, 0, false));
  EXPECT_EQ(m.wParam, 2u);
  // The first of that window and number is taken; with no window, the first of the number of any kind.
  ASSERT_TRUE(platform::PeekMessage(m, a, platform::WM_USER + 2, platform::WM_USER + 2, true));
  EXPECT_EQ(m.wParam, 3u);
  // Message 3 is already gone, leaving 1,2,4,5. The first with number WM_USER+2 from any window is
  // b's, wParam 2.
  ASSERT_TRUE(platform::PeekMessage(m, {}, platform::WM_USER + 2, platform::WM_USER + 2, true));
  EXPECT_EQ(m.wParam, 2u);
  std::vector<uintptr_t> left;
  while (platform::PeekMessage(m, true)) left.push_back(m.wParam);
  // What remains comes back in posting order.
  EXPECT_EQ(left, (std::vector<uintptr_t>{1, 4, 5}));
}

// The waiting thread blocks in WaitMessage(300). Advancing the clock by 299 keeps it blocked, and
// 1 more times it out; its second wait then ends because a message is posted.
TEST(MessageQueueTest, WaitMessageTimesOutOnTheClockOrReturnsWhenAMessageArrives) {
  platform::VirtualClock clock;
  platform::ScopedClock installed(clock);
  std::atomic<platform::ThreadId> id{0};
  std::atomic<int> first{-1}, second{-1};
  std::thread t([&] {
    id = platform::CurrentThreadId();
    first = static_cast<int>(platform::WaitMessage(300));
    second = static_cast<int>(platform::WaitMessage(300));
  });
  // Blocks until the thread is waiting on the clock, so the advance cannot happen before the wait
  // begins and be lost.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  clock.Advance(299);
  // After 299 of 300 the thread is still counted as waiting, so the first result is still unset.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  EXPECT_EQ(first.load(), -1);
  clock.Advance(1);
  ASSERT_TRUE(clock.WaitForWaiters(1));  // the second wait
  EXPECT_EQ(first.load(), static_cast<int>(WaitResult::Timeout));
  // id was stored before the first wait began, so it holds the thread's id by now.
  EXPECT_TRUE(platform::PostThreadMessage(id, platform::WM_USER, 0, 0));
  t.join();
  EXPECT_EQ(second.load(), static_cast<int>(WaitResult::Signalled));
}

// Each poster sends wParam 1..500 with its own index as lParam. The loop counts messages per
// poster and checks that each poster's sequence only rises, since posters interleave with one
// another.
TEST(MessageQueueTest, ManyPostersOneLoopNothingLost) {
  // The capture-thread pattern: a thread with a message loop fed from several threads, stopped by WM_QUIT.
  constexpr int kPosters = 4, kEach = 500;
  platform::Thread loop;
  std::vector<int> perPoster(kPosters, 0);
  std::vector<uintptr_t> lastSeen(kPosters, 0);
  bool inOrder = true;
  // perPoster, lastSeen and inOrder are written only by the loop thread and read only after Join.
  ASSERT_TRUE(loop.Create([&] {
    Message m;
    while (platform::GetMessage(m)) {
      int poster = static_cast<int>(m.lParam);
      if (m.wParam <= lastSeen[poster] && perPoster[poster] > 0) inOrder = false;
      lastSeen[poster] = m.wParam;
      ++perPoster[poster];
    }
  }));
  loop.Resume();
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p)
    posters.emplace_back([&, p] {
      for (int i = 1; i <= kEach; ++i) ASSERT_TRUE(platform::PostThreadMessage(loop.Id(), platform::WM_USER, i, p));
    });
  for (auto& t : posters) t.join();
  // Posted only after every poster has joined, so the quit lies behind all 2000 messages and ends
  // the loop last.
  platform::PostThreadMessage(loop.Id(), platform::WM_QUIT, 0, 0);
  loop.Join();
  for (int p = 0; p < kPosters; ++p) EXPECT_EQ(perPoster[p], kEach) << "poster " << p;
  EXPECT_TRUE(inOrder);
}

// The thread gets an id simply by asking for one. Once it has ended, a post to that id fails.
TEST(MessageQueueTest, AThreadOfItsOwnLeavesTheTableWhenItEnds) {
  std::atomic<platform::ThreadId> id{0};
  std::thread t([&] { id = platform::CurrentThreadId(); });
  t.join();
  ASSERT_NE(id.load(), 0u);
  EXPECT_FALSE(platform::PostThreadMessage(id, platform::WM_USER, 0, 0));
}

}  // namespace
