/*
 * Tests the platform thread wrapper. A thread is created suspended, can take posted messages
 * before its body runs, and runs its body only after Resume. Join, Detach or destroying the object
 * ends the wrapper's hold on it. Creation can be made to fail on demand, and a held thread refuses
 * a second Create. Wait counts its timeout on the installed virtual clock, not in real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/base/ThreadQueue.h"

namespace {

using platform::Event;
using platform::Message;
using platform::Thread;
using platform::VirtualClock;
using platform::WaitResult;

TEST(ThreadTest, ACreatedThreadRunsOnlyAfterResumeAndKeepsWhatWasPostedBefore) {
  Event mayCheck(Event::ManualReset);
  std::atomic<bool> ran{false};
  std::vector<uint32_t> received;
  platform::ThreadId seenId = 0;
  Thread thread;
  ASSERT_TRUE(thread.Create([&] {
    ran = true;
    seenId = platform::CurrentThreadId();
    // GetMessage returns false once it takes WM_QUIT, so only the two WM_USER posts are collected
    // and the quit itself is not pushed.
    Message m;
    while (platform::GetMessage(m)) received.push_back(m.message);
  }));
  ASSERT_NE(thread.Id(), 0u);
  // The thread exists and can be posted to before its body has run.
  EXPECT_TRUE(platform::PostThreadMessage(thread.Id(), platform::WM_USER + 1, 0, 0));
  EXPECT_TRUE(platform::PostThreadMessage(thread.Id(), platform::WM_USER + 2, 0, 0));
  EXPECT_FALSE(ran.load());
  EXPECT_FALSE(thread.HasEnded());
  // WM_QUIT is queued behind the two user messages before Resume, so the body drains both in order
  // and then leaves its loop.
  EXPECT_TRUE(platform::PostThreadMessage(thread.Id(), platform::WM_QUIT, 0, 0));
  ASSERT_TRUE(thread.Resume());
  EXPECT_FALSE(thread.Resume());  // already running
  // The id is copied before Join because afterwards the object holds no thread, so IsCreated reads
  // false and the copied id no longer accepts posts.
  platform::ThreadId id = thread.Id();
  thread.Join();
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(seenId, id);
  EXPECT_EQ(received, (std::vector<uint32_t>{platform::WM_USER + 1, platform::WM_USER + 2}));
  EXPECT_FALSE(thread.IsCreated());
  EXPECT_FALSE(platform::PostThreadMessage(id, platform::WM_USER, 0, 0));  // the thread has ended
}

TEST(ThreadTest, AThreadNeverResumedEndsWithoutRunningItsBody) {
  std::atomic<int> runs{0};
  platform::ThreadId id;
  {
    // Destroying a created but never resumed Thread ends it without running the body, and its id
    // stops accepting posts.
    Thread thread;
    ASSERT_TRUE(thread.Create([&] { ++runs; }));
    id = thread.Id();
  }
  EXPECT_EQ(runs.load(), 0);
  EXPECT_FALSE(platform::PostThreadMessage(id, platform::WM_USER, 0, 0));
}

TEST(ThreadTest, ARefusedCreationLeavesNoThreadAndTheNextOneWorks) {
  // Only the next Create is refused; the second Create on the same object below succeeds.
  Thread::FailNextCreations(1);
  Thread thread;
  std::atomic<int> runs{0};
  EXPECT_FALSE(thread.Create([&] { ++runs; }));
  EXPECT_FALSE(thread.IsCreated());
  EXPECT_EQ(thread.Id(), 0u);
  EXPECT_FALSE(thread.Resume());
  ASSERT_TRUE(thread.Create([&] { ++runs; }));
  thread.Resume();
  thread.Join();
  EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadTest, CreateRefusesWhileAThreadIsHeldAndWorksAgainAfterJoin) {
  Thread thread;
  std::atomic<int> runs{0};
  ASSERT_TRUE(thread.Create([&] { ++runs; }));
  // A Create while a thread is still held fails and its body never runs, so runs ends at 2 rather
  // than 102.
  EXPECT_FALSE(thread.Create([&] { runs += 100; }));
  thread.Resume();
  thread.Join();
  ASSERT_TRUE(thread.Create([&] { ++runs; }));
  thread.Resume();
  thread.Join();
  EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadTest, WaitTimesOutOnTheClockWhileTheBodyRunsAndSucceedsOnceItEnds) {
  VirtualClock clock;
  platform::ScopedClock installed(clock);
  Event release(Event::ManualReset);
  Thread thread;
  ASSERT_TRUE(thread.Create([&] { release.Wait(); }));
  thread.Resume();
  std::atomic<int> result{-1};
  // The wait runs on its own thread because it blocks until the virtual clock passes 500 ms.
  // WaitForWaiters(1) makes sure it is already waiting before Advance moves the clock.
  std::thread waiter([&] { result = static_cast<int>(thread.Wait(500)); });
  ASSERT_TRUE(clock.WaitForWaiters(1));
  clock.Advance(500);
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Timeout));
  EXPECT_FALSE(thread.HasEnded());
  // The body returns only once release is set, so the infinite wait reports Signalled and HasEnded
  // turns true.
  release.Set();
  EXPECT_EQ(thread.Wait(platform::kInfinite), WaitResult::Signalled);
  EXPECT_TRUE(thread.HasEnded());
  thread.Join();
}

TEST(ThreadTest, ADetachedThreadFinishesByItself) {
  Event done(Event::ManualReset);
  // The shared_ptr is captured by copy, so the counter stays alive for the detached body after the
  // Thread object is gone.
  auto counter = std::make_shared<std::atomic<int>>(0);
  {
    Thread thread;
    ASSERT_TRUE(thread.Create([counter, &done] {
      ++*counter;
      done.Set();
    }));
    thread.Resume();
    // After Detach the object is empty and the thread finishes on its own, which the wait on done
    // below shows.
    thread.Detach();
    EXPECT_FALSE(thread.IsCreated());
  }
  done.Wait();
  EXPECT_EQ(counter->load(), 1);
}

}  // namespace
