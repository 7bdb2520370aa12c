// Which temporaries of saves a sweep may remove: only provably dead ones (of this user, their writer's
// lock free, untouched for the grace period), so that a save of a process this one cannot see (another
// PID namespace, a container, another machine) keeps its file; and a temporary's name fits the folder
// whatever the length of its target's name.
#include "platform/base/SaveOutput.h"
#include "platform/base/SaveTemporary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

std::string FilesIn(const std::string& dir) { return rztest::Run("LC_ALL=C ls -A " + rztest::ShellQuote(dir)).output; }

// Leaves the file as if untouched for longer than the grace period.
void AgeBeyondGrace(const std::string& path) {
  const time_t then = ::time(nullptr) - platform::kStaleSaveSeconds - 60;
  const timespec times[2] = {{then, 0}, {then, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A process id that ran and is gone (its child exited and was reaped).
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Waits for a child and gives its exit status; -1 when it did not exit.
int ExitStatusOf(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A child that a failed check must not leave waiting: killed and reaped unless Wait took its status.
class ChildProcess {
public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t Pid() const { return pid_; }
  int Wait() {
    const int status = ExitStatusOf(pid_);
    pid_ = -1;
    return status;
  }

private:
  pid_t pid_;
};

}  // namespace

// Of temporaries whose process this one cannot see, only the one that is ours, old and unlocked goes: a
// lock held (by a writer anywhere), a file touched within the grace period, or another user's file stay.
TEST(SaveTemporarySweep, OnlyAnOwnUnlockedOldTemporaryIsRemoved) {
  rztest::TempDir dir;
  const std::string gone = std::to_string(GonePid());
  const std::string dead = dir / ("a.wav.rz-save-" + gone + "-1"), locked = dir / ("b.wav.rz-save-" + gone + "-2"),
                    young = dir / ("c.wav.rz-save-" + gone + "-3"), others = dir / ("d.wav.rz-save-" + gone + "-4");
  for (const std::string& path : {dead, locked, young, others}) rztest::WriteFileText(path, "part of a save");
  for (const std::string& path : {dead, locked, others}) AgeBeyondGrace(path);
  // The lock of a writer that still runs: an open file of its own, as another process's would be.
  const int writer = ::open(locked.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  }

  platform::RemoveStaleSaveTemporaries(dir.path());
  std::string expected = "b.wav.rz-save-" + gone + "-2\nc.wav.rz-save-" + gone + "-3\n";
  if (root) expected += "d.wav.rz-save-" + gone + "-4\n";
  EXPECT_EQ(FilesIn(dir.path()), expected) << "only the dead temporary went";

  // The writer ends without its rename (killed): the lock is free, and the next sweep removes the file.
  ::close(writer);
  platform::RemoveStaleSaveTemporaries(dir.path());
  expected = "c.wav.rz-save-" + gone + "-3\n";
  if (root) expected += "d.wav.rz-save-" + gone + "-4\n";
  EXPECT_EQ(FilesIn(dir.path()), expected);
  if (!root) std::printf("[ note ] another user's temporary is checked as root only\n");
}

// A save paused half-way in one PID namespace, and a save into the same folder from a process in another,
// which sees no process of the first one's id: the first save's temporary stays, and it completes.
TEST(SaveTemporarySweep, ASaveOfAProcessInAnotherPidNamespaceKeepsItsTemporary) {
  rztest::TempDir dir;
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t writerPid = ::fork();
  if (writerPid == 0) {
    platform::SaveOutput output;
    const bool opened = output.Open(dir / "song.wav");
    const bool first = opened && ::write(output.Descriptor(), "first half, ", 12) == 12;
    (void)!::write(ready[1], first ? "y" : "n", 1);
    char c = 0;
    (void)!::read(go[0], &c, 1);  // paused here
    const bool second = first && ::write(output.Descriptor(), "second half", 11) == 11;
    _exit(second && output.Commit() ? 0 : 1);
  }
  ASSERT_GT(writerPid, 0);
  ChildProcess writer(writerPid);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  const std::string listed = FilesIn(dir.path());
  const std::string prefix = "song.wav.rz-save-" + std::to_string(writerPid) + "-";
  ASSERT_EQ(listed.rfind(prefix, 0), 0u) << listed;
  const std::string temporary = dir / listed.substr(0, listed.find('\n'));
  AgeBeyondGrace(temporary);  // a long pause: only the lock keeps it now

  // The second save runs as the first process of a new PID namespace, where the writer's id names no one.
  const pid_t sweeperPid = ::fork();
  if (sweeperPid == 0) {
    if (::unshare(CLONE_NEWPID) != 0) _exit(77);
    const pid_t inside = ::fork();
    if (inside == 0) {
      const bool unseen = ::kill(writerPid, 0) != 0 && errno == ESRCH;
      platform::SaveOutput output;
      const bool saved = output.Open(dir / "other.wav") && ::write(output.Descriptor(), "other", 5) == 5 &&
                         output.Commit();
      _exit(!unseen ? 3 : saved ? 0 : 2);
    }
    _exit(ExitStatusOf(inside));
  }
  ASSERT_GT(sweeperPid, 0);
  const int swept = ExitStatusOf(sweeperPid);
  EXPECT_TRUE(rztest::FileExists(temporary)) << "the sweep removed a live save's temporary";
  (void)!::write(go[1], "g", 1);
  const int written = writer.Wait();
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  if (swept == 77) GTEST_SKIP() << "a new PID namespace is not permitted here (unshare: needs CAP_SYS_ADMIN)";
  ASSERT_NE(swept, 3) << "the writer was visible from the new namespace";
  EXPECT_EQ(swept, 0);
  EXPECT_EQ(written, 0) << "the paused save lost its temporary";
  EXPECT_EQ(rztest::ReadFileText(dir / "song.wav"), "first half, second half");
  EXPECT_EQ(FilesIn(dir.path()), "other.wav\nsong.wav\n");
}

// Names of 239 to 255 bytes (the longest a folder takes): the temporary's name fits, is known as a
// temporary by the sweep, and the save replaces its target.
TEST(SaveTemporaryNames, ATargetOfTheLongestNameIsSaved) {
  rztest::TempDir dir;
  std::string cyrillic;  // two bytes a letter: never cut inside one
  for (int i = 0; i < 117; ++i) cyrillic += "я";
  for (const std::string& name : {std::string(239, 'a') + ".wav", std::string(251, 'b') + ".mid",
                                  std::string(255, 'c'), std::string(20, 'd') + cyrillic}) {
    SCOPED_TRACE(name.size());
    ASSERT_LE(name.size(), size_t(NAME_MAX));
    const std::string target = dir / name;
    std::string temporary;
    const int fd = platform::CreateSaveTemporary(target, temporary);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ::close(fd);
    const std::string file = temporary.substr(temporary.rfind('/') + 1);
    EXPECT_LE(file.size(), size_t(NAME_MAX));
    pid_t pid = 0;
    EXPECT_TRUE(platform::IsSaveTemporaryName(file, pid)) << file;
    EXPECT_EQ(pid, ::getpid());
    const size_t stem = file.rfind(".rz-save-");
    EXPECT_EQ(file.compare(0, stem, name, 0, stem), 0) << "the target's name begins the temporary's";
    EXPECT_TRUE(stem == name.size() || (static_cast<unsigned char>(name[stem]) & 0xC0) != 0x80)
        << "cut inside a character";
    ASSERT_EQ(::unlink(temporary.c_str()), 0);

    rztest::WriteFileText(target, "old");
    platform::SaveOutput output;
    ASSERT_TRUE(output.Open(target)) << std::strerror(errno);
    ASSERT_EQ(::write(output.Descriptor(), "new", 3), 3);
    ASSERT_TRUE(output.Commit()) << std::strerror(errno);
    EXPECT_EQ(rztest::ReadFileText(target), "new");
    EXPECT_EQ(FilesIn(dir.path()), name + "\n");
    ASSERT_EQ(::unlink(target.c_str()), 0);
  }
}
