// The road of every save: a regular target is replaced whole through a new file beside it; a device or a
// named pipe is written in place and stays what it was; a directory or a socket is refused; a symbolic
// link leads the save to the file it names and stays a link.
#include "platform/base/SaveOutput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/FifoReader.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Entries(const std::string& dir) { return rztest::Run("LC_ALL=C ls -A " + rztest::ShellQuote(dir)).output; }

// Saves text to path as every writer does: open, write, commit. errno of the failing step, 0 on success.
int Save(const std::string& path, const std::string& text, mode_t mode = 0666) {
  platform::SaveOutput output;
  if (!output.Open(path, mode)) return errno;
  if (::write(output.Descriptor(), text.data(), text.size()) != ssize_t(text.size())) return errno;
  return output.Commit() ? 0 : errno;
}

mode_t TypeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

}  // namespace

TEST(SaveOutput, ADeviceIsWrittenInPlaceAndStaysADevice) {
  rztest::TempDir dir;
  const std::string node = dir / "null";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "making a device node needs root";
  EXPECT_EQ(Save(node, "into the null device"), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
  EXPECT_EQ(Entries(dir.path()), "null\n") << "no file was made beside it";
}

TEST(SaveOutput, ANamedPipeIsWrittenInPlaceAndItsReaderGetsTheWholeFile) {
  rztest::TempDir dir;
  const std::string fifo = dir / "out.mid";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Larger than a pipe holds, and patched at its start as the WAV writer patches its sizes: the writer
  // may seek even though a pipe cannot.
  std::string text(300000, 'x');
  rztest::FifoReader reader(fifo);
  {
    platform::SaveOutput output;
    ASSERT_TRUE(output.Open(fifo));
    EXPECT_TRUE(output.InPlace());
    ASSERT_EQ(::write(output.Descriptor(), text.data(), text.size()), ssize_t(text.size()));
    ASSERT_EQ(::pwrite(output.Descriptor(), "HEAD", 4, 0), 4);
    ASSERT_TRUE(output.Commit());
  }
  text.replace(0, 4, "HEAD");
  EXPECT_EQ(reader.Finish(), text);
  EXPECT_EQ(TypeOf(fifo), mode_t(S_IFIFO));
}

TEST(SaveOutput, ADirectoryOrASocketIsRefusedAndLeftAsItWas) {
  rztest::TempDir dir;
  const std::string folder = dir / "folder.gs", socketPath = dir / "socket.gs";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(Save(folder, "text"), EISDIR);
  EXPECT_EQ(Save(socketPath, "text"), EOPNOTSUPP);
  ::close(s);
  EXPECT_EQ(TypeOf(folder), mode_t(S_IFDIR));
  EXPECT_EQ(TypeOf(socketPath), mode_t(S_IFSOCK));
  EXPECT_EQ(Entries(folder), "");
  EXPECT_EQ(Entries(dir.path()), "folder.gs\nsocket.gs\n") << "nothing was made beside them";
}

// A chain of links, relative and absolute, across folders: the file at its end is replaced (keeping its
// permissions), the new file was made beside it, and every link is still a link.
TEST(SaveOutput, SymbolicLinksLeadTheSaveToTheirFileAndStayLinks) {
  rztest::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
  rztest::WriteFileText(dir / "real/song.mid", "old");
  ASSERT_EQ(::chmod((dir / "real/song.mid").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real/song.mid", (dir / "first.mid").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "first.mid").c_str(), (dir / "second.mid").c_str()), 0);

  platform::SaveOutput output;
  ASSERT_TRUE(output.Open(dir / "second.mid"));
  EXPECT_FALSE(output.InPlace());
  EXPECT_EQ(output.Target(), dir / "real/song.mid");
  EXPECT_NE(Entries(dir / "real").find("song.mid.rz-save-"), std::string::npos) << "the new file is beside the target";
  ASSERT_EQ(::write(output.Descriptor(), "new", 3), 3);
  ASSERT_TRUE(output.Commit());

  EXPECT_EQ(rztest::ReadFileText(dir / "real/song.mid"), "new");
  EXPECT_EQ(TypeOf(dir / "first.mid"), mode_t(S_IFLNK));
  EXPECT_EQ(TypeOf(dir / "second.mid"), mode_t(S_IFLNK));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "real/song.mid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir / "real"), "song.mid\n");
  EXPECT_EQ(Entries(dir.path()), "first.mid\nreal\nsecond.mid\n");

  // A link to a file not yet there makes that file; a loop of links is refused.
  ASSERT_EQ(::symlink("made.mid", (dir / "dangling.mid").c_str()), 0);
  EXPECT_EQ(Save(dir / "dangling.mid", "made"), 0);
  EXPECT_EQ(rztest::ReadFileText(dir / "made.mid"), "made");
  EXPECT_EQ(TypeOf(dir / "dangling.mid"), mode_t(S_IFLNK));
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  EXPECT_EQ(Save(dir / "loop-a", "x"), ELOOP);
}

// What an abandoned or failed save leaves: the target as it was and nothing beside it; a folder that is
// not there is the system's reason for a failed open.
TEST(SaveOutput, AnAbandonedSaveLeavesTheTargetAndNothingBesideIt) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "a.wav", "old");
  {
    platform::SaveOutput output;
    ASSERT_TRUE(output.Open(dir / "a.wav"));
    ASSERT_EQ(::write(output.Descriptor(), "half", 4), 4);
  }  // abandoned by its end
  EXPECT_EQ(rztest::ReadFileText(dir / "a.wav"), "old");
  EXPECT_EQ(Entries(dir.path()), "a.wav\n");
  EXPECT_EQ(Save(dir / "no/such/folder.wav", "x"), ENOENT);
  ASSERT_EQ(::chmod((dir / "a.wav").c_str(), 0444), 0);
  EXPECT_EQ(Save(dir / "a.wav", "x"), EACCES) << "a write-protected file is not replaced";
  EXPECT_EQ(rztest::ReadFileText(dir / "a.wav"), "old");
}

// A name of one of the process's descriptors is written through that descriptor, at its position, as
// `cat x > /dev/stdout` writes: a regular file behind it keeps what it held before and gets the save's
// bytes where its descriptor stands (at its end in append mode), and it stays the same file.
TEST(SaveOutput, ADescriptorsNameIsWrittenThroughTheDescriptorAtItsPosition) {
  rztest::TempDir dir;
  ASSERT_EQ(::symlink("/dev/fd/7", (dir / "link-to-fd").c_str()), 0);
  const struct {
    std::string name;  // of descriptor 7
    bool append;
  } cases[] = {
      {"/dev/fd/7", false},
      {"/proc/self/fd/7", false},
      {"/proc/" + std::to_string(::getpid()) + "/fd/7", false},
      {"/proc/thread-self/fd/7", false},
      {dir / "link-to-fd", false},
      {"/dev/fd/7", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.append ? " (append)" : ""));
    const std::string file = dir / "out";
    rztest::WriteFileText(file, "header\n");
    // Appending, the descriptor stands at the start: the bytes still go to the end.
    const int fd = ::open(file.c_str(), c.append ? O_WRONLY | O_APPEND : O_WRONLY);
    ASSERT_GE(fd, 0);
    if (!c.append) {
      ASSERT_EQ(::lseek(fd, 0, SEEK_END), 7);
    }
    ASSERT_EQ(::dup2(fd, 7), 7);
    ::close(fd);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    platform::SaveOutput output;
    ASSERT_TRUE(output.Open(c.name)) << std::strerror(errno);
    EXPECT_TRUE(output.InPlace());
    // Patched at the save's own start, as the WAV writer patches its sizes.
    ASSERT_EQ(::write(output.Descriptor(), "xxxx data", 9), 9);
    ASSERT_EQ(::pwrite(output.Descriptor(), "HEAD", 4, 0), 4);
    EXPECT_EQ(rztest::ReadFileText(file), "header\n") << "nothing before the commit";
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(rztest::ReadFileText(file), "header\nHEAD data");
    EXPECT_EQ(::lseek(7, 0, SEEK_CUR), 16) << "the descriptor stands after the save's bytes";
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    // A second save on the same descriptor follows the first.
    ASSERT_TRUE(output.Open(c.name));
    ASSERT_EQ(::write(output.Descriptor(), "+more", 5), 5);
    ASSERT_TRUE(output.Commit());
    EXPECT_EQ(rztest::ReadFileText(file), "header\nHEAD data+more");
    ::close(7);
    EXPECT_EQ(Entries(dir.path()), "link-to-fd\nout\n");
  }
}

// A descriptor that is not open, or open for reading alone (a closed standard output whose number an
// input took), is refused before anything is written; the file behind it stays as it was.
TEST(SaveOutput, AClosedOrReadOnlyDescriptorIsRefused) {
  rztest::TempDir dir;
  ::close(7);
  EXPECT_EQ(Save("/dev/fd/7", "text"), EBADF);
  rztest::WriteFileText(dir / "input.wav", "the input");
  const int fd = ::open((dir / "input.wav").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 7), 7);
  ::close(fd);
  EXPECT_EQ(Save("/dev/fd/7", "text"), EBADF);
  EXPECT_EQ(Save("/proc/self/fd/7", "text"), EBADF);
  ::close(7);
  EXPECT_EQ(rztest::ReadFileText(dir / "input.wav"), "the input");
  EXPECT_EQ(Entries(dir.path()), "input.wav\n");
}

// A save over a file of another user keeps its owner and group (and its permissions), so that the user
// can still read it; as root only, who may give files away.
TEST(SaveOutput, ReplacingAFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  rztest::TempDir dir;
  const std::string file = dir / "own.wav";
  rztest::WriteFileText(file, "old");
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(Save(file, "new"), 0);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(rztest::ReadFileText(file), "new");
  // A new file is the saving user's.
  EXPECT_EQ(Save(dir / "new.wav", "new"), 0);
  ASSERT_EQ(::stat((dir / "new.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// On a read-only file system a file that exists is refused as read-only (EROFS), as an open for writing
// would say, not as a permission the user lacks. Checked in a mount namespace of a child of its own.
TEST(SaveOutput, AReadOnlyFileSystemIsToldAsSuch) {
  rztest::TempDir dir;
  const std::string mountPoint = dir / "ro";
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0)
      _exit(200);
    const std::string file = mountPoint + "/song.mid";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ::close(fd) != 0 ||
        ::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      _exit(201);
    _exit(Save(file, "x"));
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 200) GTEST_SKIP() << "a mount namespace of its own is not permitted here";
  EXPECT_EQ(WEXITSTATUS(status), EROFS) << std::strerror(WEXITSTATUS(status));
}

// An output through a pipe or a descriptor needs an unnamed file in $TMPDIR; when that folder is missing,
// the failure names the folder, not the output.
TEST(SaveOutput, AMissingSpoolFolderIsTheNameOfTheFailure) {
  rztest::TempDir dir;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const char* kept = std::getenv("TMPDIR");
  const std::string saved = kept ? kept : "";
  const std::string missing = dir / "no-such-folder";
  ::setenv("TMPDIR", missing.c_str(), 1);
  platform::SaveOutput output;
  const bool opened = output.Open("/dev/fd/" + std::to_string(ends[1]));
  const int error = errno;
  if (kept)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(output.FailedName(), missing);
  // A failure of the output itself names nothing else.
  EXPECT_FALSE(output.Open(dir / "no/such/folder.wav"));
  EXPECT_EQ(output.FailedName(), "");
}

// A save does not follow a link that another user left in a sticky folder that everyone may write, as the
// system does not for an open under protected_symlinks: the link's owner must be the folder's owner or the
// user who saves. Links elsewhere, and such links of the right owner, lead the save as before. Root only,
// who may give a link and a folder to another user.
TEST(SaveOutput, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const uid_t me = ::geteuid(), other = 54321, third = 54322;
  const struct {
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    bool followed;
  } cases[] = {
      {01777, me, other, false},    // another user's link in the saver's shared folder
      {01777, third, other, false}, // in a third user's shared folder
      {01777, other, other, true},  // the folder's owner's link
      {01777, third, me, true},     // the saver's own link
      {00777, me, other, true},     // not sticky
      {01775, me, other, true},     // sticky, but not everyone may write it
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.folderMode << std::dec << " folder of " << c.folderOwner
                                    << ", link of " << c.linkOwner);
    rztest::TempDir dir;
    const std::string folder = dir / "shared", secret = dir / "secret", link = folder + "/trap-" + std::to_string(n++);
    rztest::WriteFileText(secret, "secret");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    EXPECT_EQ(platform::IsForeignLinkInSharedFolder(link), !c.followed);
    EXPECT_EQ(platform::FindRefusedSaveLink(link), c.followed ? "" : link);
    std::string target;
    EXPECT_EQ(platform::ResolveSaveTarget(link, target), c.followed);
    EXPECT_EQ(Save(link, "saved"), c.followed ? 0 : EACCES);
    EXPECT_EQ(rztest::ReadFileText(secret), c.followed ? "saved" : "secret");
    EXPECT_EQ(TypeOf(link), mode_t(S_IFLNK));
    // A link on the way to it counts as well: the user's own link to the trap.
    if (!c.followed) {
      ASSERT_EQ(::symlink(link.c_str(), (dir / "mine").c_str()), 0);
      EXPECT_EQ(platform::FindRefusedSaveLink(dir / "mine"), link);
      EXPECT_EQ(Save(dir / "mine", "saved"), EACCES);
      EXPECT_EQ(rztest::ReadFileText(secret), "secret");
    }
  }
}

// A device behind another user's link in a shared folder is not written either.
TEST(SaveOutput, AnotherUsersLinkToADeviceIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  rztest::TempDir dir;
  const std::string folder = dir / "shared", link = folder + "/null";
  ASSERT_EQ(::mkdir(folder.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), 54321, 54321), 0);
  EXPECT_EQ(Save(link, "x"), EACCES);
}
