// Named shared memory and named mutexes between threads and between processes made by fork(): creation
// and opening, the life of an object (it goes with its last holder, a crashed holder included), the
// recursion and exclusion of mutexes, time-outs on the virtual clock, and abandoned mutexes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/base/NamedMutex.h"
#include "platform/base/SharedMemory.h"
#include "tests/support/ForkedProcess.h"
#include "tests/support/ScratchObjectDir.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::LockResult;
using platform::NamedMutex;
using platform::SharedMemory;
using rztest::ForkedProcess;

// Each test runs against the scratch directory in `objects`, which holds one regular file per live
// named object. The restore after the permissions test resets the named-object directory to that
// path.
class NamedObjects : public ::testing::Test {
protected:
  // Runs after the test body's locals are destroyed, so handles closed by their destructors no
  // longer count.
  void TearDown() override { EXPECT_EQ(platform::OpenNamedMutexCount(), 0u); }
  // The object files present in the directory.
  size_t FileCount() const {
    size_t n = 0;
    // Only regular files are counted, so directories or other entries in the folder do not change
    // the number.
    for (const auto& entry : std::filesystem::directory_iterator(objects.path())) n += entry.is_regular_file();
    return n;
  }

  rztest::TempDir dir;
  rztest::ScratchObjectDir objects;
};

// A 1804-byte block comes zero-filled to its creator and shared with the second opener. Once both
// handles close its file is removed, and the next creator again finds zeros.
TEST_F(NamedObjects, FirstOpenerCreatesAZeroBlockThatLaterOpenersShare) {
  SharedMemory a, b;
  ASSERT_TRUE(a.Create("DODAV_{block}", 1804));
  EXPECT_TRUE(a.Created());
  ASSERT_EQ(a.Size(), 1804u);
  for (size_t i = 0; i < a.Size(); ++i) ASSERT_EQ(a.Data()[i], 0) << i;
  // Bytes 1800..1803 are the last four of the 1804.
  std::memcpy(a.Data() + 1800, "word", 4);

  ASSERT_TRUE(b.Create("DODAV_{block}", 1804));
  EXPECT_FALSE(b.Created());
  EXPECT_EQ(std::memcmp(b.Data() + 1800, "word", 4), 0);
  b.Data()[0] = 7;
  EXPECT_EQ(a.Data()[0], 7);

  // Gone with its last holder: the next one starts afresh.
  a.Close();
  // b still holds the block, so its file stays.
  EXPECT_EQ(FileCount(), 1u);
  b.Close();
  EXPECT_EQ(FileCount(), 0u);
  SharedMemory c;
  ASSERT_TRUE(c.Create("DODAV_{block}", 1804));
  EXPECT_TRUE(c.Created());
  EXPECT_EQ(c.Data()[0], 0);
}

// The names differ only by a slash, an escaped-looking slash, case, a space or a backslash. Each
// still makes a new block, so no two of these names share a file.
TEST_F(NamedObjects, NamesAreExactAndKindsApart) {
  const char* names[] = {"a/b", "a%2Fb", "A/b", "a b", "a\\b"};
  SharedMemory blocks[5];
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(blocks[i].Create(names[i], 16)) << names[i];
    EXPECT_TRUE(blocks[i].Created()) << names[i] << " shares a block with an earlier name";
  }
  // A mutex of the same name as a block is another object.
  NamedMutex m;
  ASSERT_TRUE(m.Create("a/b"));
  EXPECT_TRUE(m.Created());
}

// Asking for more than the existing 100 bytes fails with EINVAL and leaves the handle closed.
// Asking for less opens the existing block.
TEST_F(NamedObjects, AnExistingBlockSmallerThanAskedIsRefused) {
  SharedMemory small, big, smaller;
  ASSERT_TRUE(small.Create("sized", 100));
  EXPECT_FALSE(big.Create("sized", 5000));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(big.IsOpen());
  ASSERT_TRUE(smaller.Create("sized", 10));
  EXPECT_FALSE(smaller.Created());
}

TEST_F(NamedObjects, ADirectoryOthersMayWriteToIsRefused) {
  const std::string open = dir / "open";
  // chmod follows mkdir because the process umask can clear bits from the mode given to mkdir.
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  platform::SetNamedObjectDirectory(open);
  SharedMemory block;
  NamedMutex mutex;
  EXPECT_FALSE(block.Create("x", 16));
  EXPECT_FALSE(mutex.Create("x"));
  EXPECT_EQ(errno, EACCES);
  // Restored so the following tests and the file counting use the scratch directory again.
  platform::SetNamedObjectDirectory(objects.path());
}

// The child creates and fills the block and ends still holding it. Because the parent also holds
// it, the block outlives the child.
TEST_F(NamedObjects, ABlockLivesWhileAnyProcessHoldsIt) {
  ForkedProcess child([](ForkedProcess& self) {
    SharedMemory block;
    if (!block.Create("shared", 64) || !block.Created()) return 1;
    std::memcpy(block.Data(), "from the child", 15);
    self.Send('w');
    return self.Receive() == 'q' ? 0 : 2;  // ends holding it: the process's end closes it
  });
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.Receive(), 'w');
  SharedMemory block;
  ASSERT_TRUE(block.Create("shared", 64));
  EXPECT_FALSE(block.Created());
  EXPECT_STREQ(reinterpret_cast<const char*>(block.Data()), "from the child");
  child.Send('q');
  ASSERT_EQ(child.Wait(), 0);

  // `block` is still open in this process, so this open finds the existing block rather than a new
  // one.
  SharedMemory again;
  ASSERT_TRUE(again.Create("shared", 64));
  EXPECT_FALSE(again.Created()) << "the block went with the child although this process holds it";
  EXPECT_STREQ(reinterpret_cast<const char*>(again.Data()), "from the child");
}

TEST_F(NamedObjects, ABlockWhoseOnlyHolderCrashedIsFoundFresh) {
  ForkedProcess child([](ForkedProcess& self) {
    SharedMemory block;
    if (!block.Create("crashed", 32)) return 1;
    std::memset(block.Data(), 0x5A, 32);
    self.Send('w');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'w');
  // The child ends without closing the block, so its file remains; the next creator is treated as
  // creating the block and finds it zeroed.
  child.Kill();
  EXPECT_EQ(FileCount(), 1u);  // left behind by the crash
  SharedMemory block;
  ASSERT_TRUE(block.Create("crashed", 32));
  EXPECT_TRUE(block.Created());
  for (int i = 0; i < 32; ++i) ASSERT_EQ(block.Data()[i], 0) << i;
}

TEST_F(NamedObjects, AMutexIsRecursiveForItsHolderAndExclusiveForOthers) {
  NamedMutex mine, theirs;
  ASSERT_TRUE(mine.Create("lock"));
  ASSERT_TRUE(theirs.Create("lock"));  // a second handle of this process is the same lock
  EXPECT_TRUE(mine.Created());
  EXPECT_FALSE(theirs.Created());
  ASSERT_EQ(mine.Wait(0), LockResult::Acquired);
  ASSERT_EQ(theirs.Wait(0), LockResult::Acquired);  // same thread, any handle: taken again

  // Tries on a new thread and releases anything taken. Otherwise that thread would end holding the
  // lock and abandon it, as the abandonment test shows.
  auto tryFromAnotherThread = [&] {
    LockResult r = LockResult::Failed;
    bool released = true;
    std::thread other([&] {
      r = theirs.Wait(0);
      if (platform::IsHeld(r)) released = theirs.Release();
    });
    other.join();
    EXPECT_TRUE(released);
    return r;
  };
  // The main thread holds two takes, one through each handle.
  EXPECT_EQ(tryFromAnotherThread(), LockResult::Timeout);
  EXPECT_TRUE(mine.Release());
  EXPECT_EQ(tryFromAnotherThread(), LockResult::Timeout) << "one take is still held";
  EXPECT_TRUE(mine.Release());
  // Two takes were matched by two releases, so a third release fails.
  EXPECT_FALSE(mine.Release()) << "released more often than taken";
  EXPECT_EQ(tryFromAnotherThread(), LockResult::Acquired);
}

// Uses a virtual clock starting at 1000. A 10000 ms wait is still pending after 9999 and times out
// exactly when the clock reaches 10000 past its start.
TEST_F(NamedObjects, ATimedWaitEndsExactlyAtItsDeadline) {
  NamedMutex holder, waiter;
  ASSERT_TRUE(holder.Create("timed"));
  ASSERT_TRUE(waiter.Create("timed"));
  ASSERT_EQ(holder.Wait(platform::kInfinite), LockResult::Acquired);

  platform::VirtualClock clock(1000);
  platform::ScopedClock installed(clock);
  std::atomic<int> result{-1};
  std::thread other([&] { result = static_cast<int>(waiter.Wait(10000)); });
  // Advancing only after the waiter is blocked on the clock, so the full 10000 counts against its
  // wait.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  clock.Advance(9999);
  EXPECT_EQ(result.load(), -1) << "gave up before its time";
  clock.Advance(1);
  other.join();
  EXPECT_EQ(result.load(), static_cast<int>(LockResult::Timeout));
  EXPECT_TRUE(holder.Release());
}

// The child holds the lock, so this process times out and cannot release it. After the child
// releases, this process acquires it at once.
TEST_F(NamedObjects, ProcessesExcludeEachOther) {
  ASSERT_EQ(platform::OpenNamedMutexCount(), 0u);
  ForkedProcess child([](ForkedProcess& self) {
    NamedMutex m;
    if (!m.Create("between") || m.Wait(platform::kInfinite) != LockResult::Acquired) return 1;
    self.Send('h');
    if (self.Receive() != 'r') return 2;
    if (!m.Release()) return 3;
    self.Send('f');
    return self.Receive() == 'q' ? 0 : 4;
  });
  ASSERT_EQ(child.Receive(), 'h');
  NamedMutex m;
  ASSERT_TRUE(m.Create("between"));
  EXPECT_FALSE(m.Created());
  EXPECT_EQ(m.Wait(0), LockResult::Timeout);
  EXPECT_EQ(m.Wait(30), LockResult::Timeout);  // the system's own timed wait
  // This process does not hold the lock, so releasing it fails.
  EXPECT_FALSE(m.Release());
  child.Send('r');
  ASSERT_EQ(child.Receive(), 'f');
  EXPECT_EQ(m.Wait(0), LockResult::Acquired);
  EXPECT_TRUE(m.Release());
  child.Send('q');
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(NamedObjects, AHolderThatEndsAbandonsTheMutexToTheNextWaiter) {
  ASSERT_EQ(platform::OpenNamedMutexCount(), 0u);
  ForkedProcess child([](ForkedProcess& self) {
    NamedMutex m;
    if (!m.Create("abandoned") || m.Wait(platform::kInfinite) != LockResult::Acquired) return 1;
    self.Send('h');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'h');
  NamedMutex m;
  ASSERT_TRUE(m.Create("abandoned"));
  child.Kill();
  // An abandoned result still hands over the lock, which is why the Release right after succeeds.
  EXPECT_EQ(m.Wait(platform::kInfinite), LockResult::Abandoned);
  EXPECT_TRUE(m.Release());
  EXPECT_EQ(m.Wait(0), LockResult::Acquired) << "an abandoned mutex stays usable";
  EXPECT_TRUE(m.Release());

  // A thread of this process that ends holding it abandons it the same way.
  std::thread holder([&] { EXPECT_EQ(m.Wait(0), LockResult::Acquired); });
  // That thread ended still holding the lock, so the main thread's next wait reports Abandoned.
  holder.join();
  EXPECT_EQ(m.Wait(0), LockResult::Abandoned);
  EXPECT_TRUE(m.Release());
}

// A handle never created, or already closed, fails both Wait and Release. Closing the only handle
// removes the mutex's one file.
TEST_F(NamedObjects, ClosedHandlesRefuseAndTheLastCloseRemovesTheMutex) {
  NamedMutex m;
  EXPECT_EQ(m.Wait(0), LockResult::Failed);
  EXPECT_FALSE(m.Release());
  ASSERT_TRUE(m.Create("short-lived"));
  EXPECT_EQ(FileCount(), 1u);
  m.Close();
  EXPECT_EQ(FileCount(), 0u);
  EXPECT_EQ(m.Wait(0), LockResult::Failed);
}

}  // namespace
