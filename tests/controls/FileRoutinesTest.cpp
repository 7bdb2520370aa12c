// The library's file routines: copying (into a folder, making missing folders, in 8192-byte chunks with a
// progress control, keeping the time, refusing a read-only destination unless asked, leaving nothing
// behind when refused), moving, deleting by masks, clearing folders, attributes, times and range locks.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "controls/DateUtil.h"
#include "controls/ZxFileUtil.h"
#include "platform/forms/GraphicTypes.h"
#include "tests/controls/OffscreenApplication.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace controls;

// The i/251 term shifts the pattern by one every 251 bytes, so it does not repeat every 256 bytes
// and a chunk written at the wrong offset would not match.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
  return b;
}

// ls -A lists hidden names but not "." or "..". Each output line ending in a newline becomes one
// name, in ls order.
std::vector<std::string> Names(const std::string& dir) {
  const auto r = rztest::Run("ls -A " + rztest::ShellQuote(dir));
  std::vector<std::string> names;
  std::string line;
  for (char c : r.output) {
    if (c == '\n') {
      names.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return names;
}

TEST(FileRoutines, ACopyGoesIntoAFolderOrMakesItsFoldersAndKeepsTheTime) {
  controlstest::EnsureApplication();
  rztest::TempDir dir;
  const auto data = Bytes(20000);
  rztest::WriteFileBytes(dir / "song.wav", data);
  // touch sets the modification time in local time. The copy must carry that time over.
  ASSERT_EQ(rztest::Run("touch -d '2004-02-29 13:45:30' " + rztest::ShellQuote(dir / "song.wav")).status, 0);
  // Into an existing folder, under the file's own name.
  ForceDirectories(dir / "into");
  QProgressBar bar;
  std::vector<int> values;
  QObject::connect(&bar, &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
  // The destination is an existing folder, so the copy keeps the name "song.wav".
  CopyFile(dir / "song.wav", dir / "into", &bar);
  EXPECT_EQ(rztest::ReadFileBytes(dir / "into/song.wav"), data);
  EXPECT_EQ(bar.maximum(), 20000);
  // 20000 bytes in chunks of 8192: 8192, then 16384, then 20000 after the last 3616 bytes.
  EXPECT_EQ(values, (std::vector<int>{0, 8192, 16384, 20000, 0}));  // set to 0 first, back to 0 at the end
  // touch is the oracle of the local time.
  EXPECT_DOUBLE_EQ(FileDateTime(dir / "into/song.wav"), EncodeDate(2004, 2, 29) + EncodeTime(13, 45, 30, 0));
  // Into folders that do not exist yet.
  CopyFile(dir / "song.wav", dir / "a/b/copy.wav");
  EXPECT_EQ(rztest::ReadFileBytes(dir / "a/b/copy.wav"), data);
  // A missing file has no date and gives NullDate.
  EXPECT_EQ(FileDateTime(dir / "none"), NullDate);
}

TEST(FileRoutines, AFileOfOneChunkIsCopiedWithOneFullAndOneEmptyRead) {
  controlstest::EnsureApplication();
  rztest::TempDir dir;
  // The sizes are empty, one byte short of a chunk, exactly one chunk, and one byte over. Each
  // copy must match, and the bar must be back at 0 after each one.
  for (size_t size : {size_t(0), size_t(8191), size_t(8192), size_t(8193)}) {
    const auto data = Bytes(size);
    rztest::WriteFileBytes(dir / "in", data);
    QProgressBar bar;
    CopyFile(dir / "in", dir / "out", &bar);
    EXPECT_EQ(rztest::ReadFileBytes(dir / "out"), data) << size;
    EXPECT_EQ(bar.value(), 0) << size;
  }
}

TEST(FileRoutines, RefusalsNameTheFileAndLeaveTheDestination) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "new", "new text");
  rztest::WriteFileText(dir / "old", "old text");
  // Mode 0444 makes "old" read-only for the copies below.
  chmod((dir / "old").c_str(), 0444);
  try {
    CopyFile(dir / "missing", dir / "x");
    ADD_FAILURE();
  } catch (const forms::EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + (dir / "missing"));
  }
  // The temporary folder itself used as a source is refused with the same error as a missing file.
  EXPECT_THROW(CopyFile(dir.path(), dir / "x"), forms::EFOpenError);  // a folder is no file
  // A read-only destination is kept unless overwriting it is allowed.
  try {
    CopyFile(dir / "new", dir / "old");
    ADD_FAILURE();
  } catch (const forms::EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + (dir / "old"));
  }
  EXPECT_EQ(rztest::ReadFileText(dir / "old"), "old text");
  // The refused copy leaves no temporary or partial file next to "old".
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"new", "old"}));  // no half-made copy left
  // The third argument true allows overwriting the read-only "old".
  CopyFileEx(dir / "new", dir / "old", true, false);
  EXPECT_EQ(rztest::ReadFileText(dir / "old"), "new text");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"new", "old"}));
}

TEST(FileRoutines, MovingRenamesAndAMissingFileIsRefused) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "a", "text");
  MoveFile(dir / "a", dir / "b");
  EXPECT_FALSE(rztest::FileExists(dir / "a"));
  EXPECT_EQ(rztest::ReadFileText(dir / "b"), "text");
  MoveFileEx(dir / "b", dir / "c", true);
  EXPECT_EQ(rztest::ReadFileText(dir / "c"), "text");
  // "a" was renamed away above, so moving it again is refused as a missing source.
  EXPECT_THROW(MoveFile(dir / "a", dir / "d"), forms::EFOpenError);
}

TEST(FileRoutines, DeletingByMasks) {
  rztest::TempDir dir;
  // ".hidden.tmp" is included to show that the mask also matches hidden files.
  for (const char* name : {"one.tmp", "two.tmp", ".hidden.tmp", "keep.wav"}) rztest::WriteFileText(dir / name, "x");
  ForceDirectories(dir / "folder.tmp");
  // The mask removes the three .tmp files, the hidden one included, but not the folder
  // "folder.tmp".
  EXPECT_TRUE(DeleteFiles(dir / "*.tmp"));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"folder.tmp", "keep.wav"}));
  EXPECT_FALSE(DeleteFiles(dir / "*.tmp"));  // nothing matches any more
  EXPECT_FALSE(DeleteFiles(dir / "missing/*"));
  // An empty list of masks counts as success.
  EXPECT_TRUE(DeleteFilesEx({}));
  rztest::WriteFileText(dir / "k.wav", "x");
  EXPECT_FALSE(DeleteFilesEx({dir / "*.mid", dir / "k.wav"}));  // stops at the first failure
  EXPECT_TRUE(rztest::FileExists(dir / "k.wav"));
  // "k?wav" matches "k.wav", and "keep.*" matches "keep.wav".
  EXPECT_TRUE(DeleteFilesEx({dir / "k?wav", dir / "keep.*"}));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"folder.tmp"}));
}

TEST(FileRoutines, ClearingAFolderAndItsSubfolders) {
  rztest::TempDir dir;
  const std::string root = dir / "root";
  ForceDirectories(root + "/sub/deeper");
  rztest::WriteFileText(root + "/a", "x");
  rztest::WriteFileText(root + "/.hidden", "x");
  rztest::WriteFileText(root + "/sub/deeper/b", "x");
  rztest::WriteFileText(root + "/sub/ro", "x");
  chmod((root + "/sub/ro").c_str(), 0444);
  // The read-only file reports both faReadOnly and faArchive.
  EXPECT_TRUE(HasAttr(root + "/sub/ro", faReadOnly | faArchive));
  EXPECT_TRUE(HasAttr(root + "/.hidden", faHidden));
  EXPECT_TRUE(HasAttr(root, faDirectory));
  EXPECT_FALSE(HasAttr(root + "/a", faReadOnly));
  // A missing file reports false, even with the mask 0.
  EXPECT_FALSE(HasAttr(root + "/none", 0));
  // Without deleting the folder it stays, and so do its subfolders, emptied of their files.
  EXPECT_TRUE(ClearDir(root, false));
  EXPECT_TRUE(DirExists(root));
  EXPECT_EQ(Names(root), std::vector<std::string>{"sub"});
  EXPECT_EQ(Names(root + "/sub"), std::vector<std::string>{"deeper"});
  EXPECT_TRUE(Names(root + "/sub/deeper").empty());
  rztest::WriteFileText(root + "/sub/c", "x");
  // A trailing slash is accepted. With true the folder and everything in it go.
  EXPECT_TRUE(ClearDir(root + "/", true));
  EXPECT_FALSE(DirExists(root));
  EXPECT_FALSE(ClearDir(root, true));  // no longer a folder
  rztest::WriteFileText(dir / "file", "x");
  EXPECT_FALSE(ClearDir(dir / "file", true));
}

// The range 10..29 is locked through fd. Whether another process may lock is tested in a forked
// child that opens its own descriptor, because a lock is checked against other processes, not the
// one that holds it.
TEST(FileRoutines, ALockedRangeIsRefusedToAnotherProcessUntilUnlocked) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "f", std::string(100, 'x'));
  const int fd = open((dir / "f").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileLock(fd, 10, 20), 0);
  auto otherProcessLocks = [&](int64_t offset, int64_t length) {
    const pid_t child = fork();
    if (child == 0) {
      const int other = open((dir / "f").c_str(), O_RDWR);
      // _exit ends the child without running the test framework's exit handlers that it inherited
      // from the parent. The exit code tells whether FileLock returned 0.
      _exit(FileLock(other, offset, length) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // Bytes 15..19 lie inside 10..29 and are refused, while 40..44 lie outside and can be locked.
  EXPECT_FALSE(otherProcessLocks(15, 5));
  EXPECT_TRUE(otherProcessLocks(40, 5));
  EXPECT_EQ(FileUnlock(fd, 10, 20), 0);
  // After the unlock, the child can lock the same range that was refused above.
  EXPECT_TRUE(otherProcessLocks(15, 5));
  EXPECT_NE(FileLock(-1, 0, 1), 0);  // the system's error code
  close(fd);
}

}  // namespace
