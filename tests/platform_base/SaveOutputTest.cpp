// The road of every save: a regular target is replaced whole through a new file beside it; a device or a
// named pipe is written in place and stays what it was; a directory or a socket is refused; a symbolic
// link leads the save to the file it names and stays a link.
#include "platform/base/SaveOutput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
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
