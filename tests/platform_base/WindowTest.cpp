/*
 * Tests posting to platform window handles. RecordingWindow records every message posted to its
 * handle, so tests can count what arrived from several threads. Closing or destroying a window
 * makes its handle dead at once: later posts are refused, and a message already queued is dropped
 * at dispatch. A new window gets a different handle. A thread window is served by the message loop
 * of the thread that created it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/RecordingWindow.h"
#include "platform/base/Thread.h"
#include "platform/base/ThreadQueue.h"
#include "platform/base/Window.h"

namespace {

using platform::Message;
using platform::RecordingWindow;
using platform::WindowHandle;

TEST(WindowTest, PostsFromManyThreadsAllArriveWithTheirFields) {
  RecordingWindow window;
  ASSERT_TRUE(platform::IsWindow(window.Handle()));
  // Four threads posting 250 each must give 1000 recorded messages. wParam carries the poster's
  // index, so each of the 4 counts must reach 250.
  constexpr int kThreads = 4, kEach = 250;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(platform::PostMessage(window.Handle(), platform::WM_APP + 1002, t, i));
    });
  for (auto& t : posters) t.join();
  ASSERT_TRUE(window.WaitForCount(kThreads * kEach));
  std::vector<int> counts(kThreads, 0);
  for (const Message& m : window.Messages()) {
    EXPECT_EQ(m.window, window.Handle());
    // WM_APP + 1002 is checked against the literal 33770, which pins the constant's numeric value.
    EXPECT_EQ(m.message, 33770u);
    ++counts[m.wParam];
  }
  for (int c : counts) EXPECT_EQ(c, kEach);
}

TEST(WindowTest, APostToAClosedOrUnknownWindowIsDropped) {
  RecordingWindow window;
  WindowHandle old = window.Handle();
  EXPECT_TRUE(platform::PostMessage(old, platform::WM_USER, 1, 0));
  window.Close();
  EXPECT_FALSE(platform::IsWindow(old));
  EXPECT_FALSE(platform::PostMessage(old, platform::WM_USER, 2, 0));
  EXPECT_EQ(window.Count(), 1u);
  // A default-constructed handle names no window, so the post is refused.
  EXPECT_FALSE(platform::PostMessage(WindowHandle{}, platform::WM_USER, 3, 0));
  // A new window never takes over an old handle.
  RecordingWindow next;
  EXPECT_NE(next.Handle(), old);
  // The old handle stays refused while a newer window is alive, and nothing reaches the new window
  // through it.
  EXPECT_FALSE(platform::PostMessage(old, platform::WM_USER, 4, 0));
  EXPECT_EQ(next.Count(), 0u);
}

TEST(WindowTest, NothingArrivesOnceCloseHasReturnedEvenWithPostsInFlight) {
  RecordingWindow window;
  std::atomic<bool> stop{false};
  std::atomic<int> accepted{0}, refused{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t)
    posters.emplace_back([&] {
      while (!stop.load()) {
        if (platform::PostMessage(window.Handle(), platform::WM_USER, 0, 0))
          ++accepted;
        else
          ++refused;
      }
    });
  // Waiting for 100 recorded posts makes sure the posters are running before Close races with
  // them.
  ASSERT_TRUE(window.WaitForCount(100));
  window.Close();
  size_t atClose = window.Count();
  // The posters go on posting into the closed window until each has been turned away at least once (a
  // poster counts an accepted post only after PostMessage returns, so the counter may lag the window here).
  for (int spins = 0; refused.load() < 3 && spins < 10'000'000; ++spins) std::this_thread::yield();
  stop = true;
  for (auto& t : posters) t.join();
  EXPECT_GE(refused.load(), 3);
  // atClose was read right after Close; an unchanged count shows nothing was recorded after Close
  // returned, even though posters kept trying.
  EXPECT_EQ(window.Count(), atClose);
  // Every accepted post was recorded; none was accepted after the close.
  EXPECT_EQ(static_cast<size_t>(accepted.load()), atClose);
  EXPECT_GE(atClose, 100u);
}

TEST(WindowTest, AThreadWindowIsServedByItsOwnThreadsLoop) {
  std::atomic<WindowHandle*> handle{nullptr};
  WindowHandle window;
  platform::Event ready(platform::Event::ManualReset);
  std::vector<uintptr_t> handled;
  bool allOnOwnThread = true;
  platform::Thread owner;
  // The window is created inside the owner thread so that thread's GetMessage loop serves it. The
  // handle is published through the atomic pointer and the ready event before any post is made.
  ASSERT_TRUE(owner.Create([&] {
    platform::ThreadId self = platform::CurrentThreadId();
    window = platform::CreateThreadWindow([&](const Message& m) {
      if (platform::CurrentThreadId() != self) allOnOwnThread = false;
      handled.push_back(m.wParam);
      // The third message asks the loop to quit, which lets the owner destroy the window and
      // return, so Join below finishes.
      if (m.wParam == 3) platform::PostQuitMessage(0);
    });
    handle = &window;
    ready.Set();
    Message m;
    while (platform::GetMessage(m)) platform::DispatchMessage(m);
    platform::DestroyWindowHandle(window);
  }));
  owner.Resume();
  ready.Wait();
  // The pointer is read only after ready is set, by which time window has been assigned.
  WindowHandle target = *handle.load();
  std::thread poster([&] {
    for (uintptr_t i = 1; i <= 3; ++i) platform::PostMessage(target, platform::WM_USER, i, 0);
  });
  poster.join();
  owner.Join();
  EXPECT_EQ(handled, (std::vector<uintptr_t>{1, 2, 3}));
  EXPECT_TRUE(allOnOwnThread);
  EXPECT_FALSE(platform::IsWindow(target));
}

TEST(WindowTest, AMessageQueuedForAWindowThatClosesIsNotDispatched) {
  int calls = 0;
  // The window is created on the test thread, so its messages land in this thread's queue and are
  // taken with PeekMessage.
  WindowHandle window = platform::CreateThreadWindow([&](const Message&) { ++calls; });
  ASSERT_TRUE(platform::PostMessage(window, platform::WM_USER, 1, 0));
  ASSERT_TRUE(platform::PostMessage(window, platform::WM_USER, 2, 0));
  Message m;
  ASSERT_TRUE(platform::PeekMessage(m, true));
  platform::DispatchMessage(m);
  // Destroying the window between the two dispatches is the point of the test: calls must stay at
  // 1.
  platform::DestroyWindowHandle(window);
  ASSERT_TRUE(platform::PeekMessage(m, true));  // still in the queue ...
  EXPECT_EQ(m.wParam, 2u);
  platform::DispatchMessage(m);  // ... but goes nowhere
  EXPECT_EQ(calls, 1);
}

}  // namespace
