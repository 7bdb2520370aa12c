// Opening outside files for reading: what is not a regular file (a named pipe, a directory, a device) is
// refused at once, never waited on; a regular file opens in blocking mode and reads whole. The temporary
// files of saves: their names, and the removal of those whose process is gone.
#include "platform/base/RegularFile.h"
#include "platform/base/SaveTemporary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/NonRegularFiles.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Listing(const std::string& dir) { return rztest::Run("LC_ALL=C ls -A " + rztest::ShellQuote(dir)).output; }

// The names as Listing shows them: in byte order (a process number of five digits sorts before one of four),
// a line each.
std::string ListingOf(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  return listing;
}

}  // namespace

TEST(RegularFile, SpecialFilesAreRefusedWithoutWaiting) {
  rztest::TempDir dir;
  for (const rztest::SpecialFile& special : rztest::MakeSpecialFiles(dir.path(), "x.wav")) {
    SCOPED_TRACE(special.kind);
    const bool procMem = special.kind == std::string("process memory");  // a regular file of size 0 whose reads fail
    rztest::PipeWatch watch(special.path);
    const int fd = platform::OpenRegularFile(special.path);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(fd >= 0, procMem);
    if (!procMem) {
      EXPECT_EQ(error, special.kind == std::string("directory") ? EISDIR : ENXIO);
    }
    std::FILE* stream = platform::OpenRegularStream(special.path);
    EXPECT_EQ(stream != nullptr, procMem);
    if (stream) std::fclose(stream);
    std::string bytes = "left over";
    EXPECT_FALSE(platform::ReadRegularFile(special.path, bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(watch.Stop()) << "an open waited on the pipe";
  }
  // A link to a pipe is the pipe.
  const std::string link = dir / "link.wav";
  ASSERT_EQ(::symlink((dir / "fifo-x.wav").c_str(), link.c_str()), 0);
  rztest::PipeWatch watch(dir / "fifo-x.wav");
  EXPECT_LT(platform::OpenRegularFile(link), 0);
  EXPECT_FALSE(watch.Stop());
}

TEST(RegularFile, ARegularFileOpensBlockingAndReadsWhole) {
  rztest::TempDir dir;
  std::string text(200000, 'a');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = char('0' + i % 10);
  rztest::WriteFileText(dir / "f.txt", text);
  ASSERT_EQ(::symlink((dir / "f.txt").c_str(), (dir / "l.txt").c_str()), 0);
  for (const std::string name : {"f.txt", "l.txt"}) {
    const int fd = platform::OpenRegularFile(dir / name);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    std::string bytes;
    EXPECT_TRUE(platform::ReadRegularFile(dir / name, bytes));
    EXPECT_EQ(bytes, text);
  }
  std::string bytes;
  EXPECT_FALSE(platform::ReadRegularFile(dir / "f.txt", bytes, text.size() - 1));  // beyond the limit
  EXPECT_TRUE(platform::ReadRegularFile(dir / "f.txt", bytes, text.size()));
  EXPECT_FALSE(platform::ReadRegularFile(dir / "missing.txt", bytes));
  EXPECT_LT(platform::OpenRegularFile(dir / "missing.txt"), 0);
  EXPECT_EQ(errno, ENOENT);
}

TEST(SaveTemporary, NamesAreRecognisedByTheirPattern) {
  const struct {
    const char* name;
    bool temporary;
    pid_t pid;
  } cases[] = {
      {"song.gs.rz-save-1234-0", true, 1234},
      {"a.wav.rz-save-7-99", true, 7},
      {"x.rz-save-1-2.rz-save-55-3", true, 55},  // the last mark counts
      {"song.gs", false, 0},
      {".rz-save-12-1", false, 0},  // no target before the mark
      {"song.gs.rz-save-12", false, 0},
      {"song.gs.rz-save--1", false, 0},
      {"song.gs.rz-save-12-", false, 0},
      {"song.gs.rz-save-0-1", false, 0},
      {"song.gs.rz-save-12-1x", false, 0},
      {"song.gs.rz-save-99999999999-1", false, 0},
      {"song.gs.tmp-12-1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = 0;
    EXPECT_EQ(platform::IsSaveTemporaryName(c.name, pid), c.temporary);
    if (c.temporary) {
      EXPECT_EQ(pid, c.pid);
    }
  }
}

// A save killed half-way leaves its temporary file; once it has lain untouched past the grace period the
// next save into that folder removes it, and only it: the files of a process that still runs, of this
// one, and the user's own files stay.
TEST(SaveTemporary, AKilledSavesLeftoverGoesAtTheNextSaveIntoItsFolder) {
  rztest::TempDir dir;
  const std::string target = dir / "song.gs";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  auto startSaver = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      std::string name;
      const int fd = platform::CreateSaveTemporary(target, name);
      const bool written = fd >= 0 && ::write(fd, "part of a save", 14) == 14;
      (void)!::write(ready[1], written ? "y" : "n", 1);
      ::pause();  // killed here, half-way through its save
      _exit(0);
    }
    char answer = 0;
    EXPECT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    return child;
  };
  const pid_t killed = startSaver(), running = startSaver();
  ASSERT_GT(killed, 0);
  ASSERT_GT(running, 0);
  ::kill(killed, SIGKILL);
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  const std::string killedName = "song.gs.rz-save-" + std::to_string(killed) + "-0";
  const std::string runningName = "song.gs.rz-save-" + std::to_string(running) + "-0";
  // Both left untouched for longer than the grace period.
  const timespec long_ago[2] = {{::time(nullptr) - platform::kStaleSaveSeconds - 60, 0},
                                {::time(nullptr) - platform::kStaleSaveSeconds - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / killedName).c_str(), long_ago, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / runningName).c_str(), long_ago, 0), 0);
  rztest::WriteFileText(dir / "notes.txt", "the user's");
  rztest::WriteFileText(dir / "song.gs.tmp-1-1", "the user's too");
  EXPECT_EQ(Listing(dir.path()), ListingOf({"notes.txt", killedName, runningName, "song.gs.tmp-1-1"}));

  std::string mine;
  const int fd = platform::CreateSaveTemporary(dir / "other.wav", mine);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(mine, dir / ("other.wav.rz-save-" + std::to_string(::getpid()) + "-") + mine.substr(mine.rfind('-') + 1));
  EXPECT_EQ(Listing(dir.path()),
            ListingOf({"notes.txt", "other.wav.rz-save-" + std::to_string(::getpid()) + "-" + mine.substr(mine.rfind('-') + 1),
                       runningName, "song.gs.tmp-1-1"}));
  // Another folder's save touches nothing here.
  rztest::TempDir elsewhere;
  ::kill(running, SIGKILL);
  ASSERT_EQ(::waitpid(running, nullptr, 0), running);
  const int other = platform::CreateSaveTemporary(elsewhere / "x.wav", mine);
  ASSERT_GE(other, 0);
  ::close(other);
  EXPECT_NE(Listing(dir.path()).find(runningName), std::string::npos);
  platform::RemoveStaleSaveTemporaries(dir.path());
  EXPECT_EQ(Listing(dir.path()).find(runningName), std::string::npos);
  ::close(ready[0]);
  ::close(ready[1]);
}
