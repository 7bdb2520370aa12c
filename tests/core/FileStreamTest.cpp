// The buffered file stream and the whole-file save and load.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <random>

#include "core/ObjectFile.h"
#include "core/TFStream.h"
#include "tests/core/ArchiveTestUtil.h"
#include "tests/core/TestRecords.h"

using coretest::TBlob;
using coretest::TFailingRecord;
using rztest::ReadFileBytes;
using rztest::TempDir;

namespace {

std::string RandomText(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// Writes and reads back through buffers of several sizes, so that the data crosses many buffer edges.
TEST(FileStream, RoundTripAcrossBufferEdges) {
  TempDir dir;
  const std::string path = dir / "data.bin";
  const std::string text = RandomText(5000, 1);
  for (int bufferSize : {1, 512, 700, 65536}) {
    SCOPED_TRACE(bufferSize);
    {
      TFStream out(path.c_str(), "wb", bufferSize);
      ASSERT_TRUE(out.IsOpen());
      out.WriteString(text).WriteDouble(0.2).WriteInt64(-5);
      EXPECT_EQ(out.Tell(), static_cast<int>(4 + text.size() + 18));
      EXPECT_TRUE(out.Close());
    }
    const auto bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 4 + text.size() + 18);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 4 + text.size()), text);

    TFStream in(path.c_str(), "rb", bufferSize);
    std::string back;
    double d;
    int64_t i;
    in.ReadString(back).ReadDouble(d).ReadInt64(i);
    EXPECT_EQ(back, text);
    EXPECT_EQ(d, 0.2);
    EXPECT_EQ(i, -5);
    char c;
    EXPECT_FALSE(in.GetByte(c));
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.HasError());
  }
}

TEST(FileStream, SeekOverwriteAndSize) {
  TempDir dir;
  const std::string path = dir / "seek.bin";
  {
    TFStream s(path.c_str(), "w+b", 512);
    for (int i = 0; i < 2000; ++i) s.PutByte(static_cast<char>(i));
    EXPECT_EQ(s.Size(), 2000);  // bytes still buffered count
    s.Seek(10);                 // outside the present buffer: flush and start at 10
    s.PutByte('A');
    s.Seek(1999);
    s.PutByte('B');
    s.PutByte('C');  // extends the file
    EXPECT_EQ(s.Size(), 2001);
    s.SeekBegin();
    char c;
    ASSERT_TRUE(s.GetByte(c));
    EXPECT_EQ(c, 0);
    s.Seek(10);
    ASSERT_TRUE(s.GetByte(c));
    EXPECT_EQ(c, 'A');
    s.SeekEnd();
    EXPECT_EQ(s.Tell(), 2001);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(s.Remaining(), 0);
  }
  const auto bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 2001u);
  EXPECT_EQ(bytes[9], 9);
  EXPECT_EQ(bytes[10], 'A');
  EXPECT_EQ(bytes[11], 11);
  EXPECT_EQ(bytes[1999], 'B');
  EXPECT_EQ(bytes[2000], 'C');
}

TEST(FileStream, UnopenableFileGivesNoStream) {
  TFStream s("/nonexistent-dir/x", "rb");
  EXPECT_FALSE(s.IsOpen());
  char c;
  EXPECT_FALSE(s.GetByte(c));
}

TEST(ObjectFile, SaveAndLoad) {
  TempDir dir;
  const std::string path = dir / "blob.rec";
  TBlob blob;
  blob.data = RandomText(200000, 2);  // several buffers
  std::string error = "stale";
  ASSERT_TRUE(SaveObjectToFile(path.c_str(), blob, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadFileBytes(path).size(), 4 + 4 + 4 + blob.data.size());

  TBlob back;
  error = "stale";
  ASSERT_TRUE(LoadObjectFromFile(path.c_str(), back, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(back.data, blob.data);
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ObjectFile, BytesAfterTheRecordAreIgnored) {
  TempDir dir;
  const std::string path = dir / "blob.rec";
  auto bytes = coretest::Written([](TBaseStream& s) {
    TBlob b;
    b.data = "xyz";
    b.Save(s);
  });
  bytes.insert(bytes.end(), {1, 2, 3});
  rztest::WriteFileBytes(path, bytes);
  TBlob back;
  std::string error;
  EXPECT_TRUE(LoadObjectFromFile(path.c_str(), back, error)) << error;
  EXPECT_EQ(back.data, "xyz");
}

TEST(ObjectFile, FailuresAndTheirTexts) {
  TempDir dir;
  std::string error;
  TBlob blob;
  const std::string noDir = dir / "missing/x.rec";
  EXPECT_FALSE(SaveObjectToFile(noDir.c_str(), blob, error));
  EXPECT_EQ(error, "Не удается открыть файл <" + noDir + "> для записи.\n" + std::strerror(ENOENT));
  EXPECT_FALSE(rztest::FileExists(noDir));

  EXPECT_FALSE(LoadObjectFromFile(noDir.c_str(), blob, error));
  EXPECT_EQ(error, "Не удается открыть файл <" + noDir + "> для чтения.\n" + std::strerror(ENOENT));

  const std::string shortFile = dir / "short.rec";
  rztest::WriteFileBytes(shortFile, rztest::Hex("42 6C 6F 62 00 00 00 00 00 00 00 09 41"));
  EXPECT_FALSE(LoadObjectFromFile(shortFile.c_str(), blob, error));
  EXPECT_EQ(error, std::string(kStreamReadErrorText) + " <" + shortFile + ">");

  const std::string wrongId = dir / "wrong.rec";
  rztest::WriteFileText(wrongId, "Blub");
  EXPECT_FALSE(LoadObjectFromFile(wrongId.c_str(), blob, error));
  EXPECT_EQ(error, std::string(kUnknownIdText) + " <" + wrongId + ">");

  // A directory is no file to read; the process's memory is a regular file that opens but cannot be read.
  EXPECT_FALSE(LoadObjectFromFile(dir.path().c_str(), blob, error));
  EXPECT_EQ(error, "Не удается открыть файл <" + dir.path() + "> для чтения.\n" + std::strerror(EISDIR));
  EXPECT_FALSE(LoadObjectFromFile("/proc/self/mem", blob, error));
  EXPECT_EQ(error, "Чтение файла </proc/self/mem> не удалось.");
}

// A save that fails half-way leaves the old file untouched and no stray file beside it.
TEST(ObjectFile, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "doc.rec";
  rztest::WriteFileText(path, "old contents");
  chmod(path.c_str(), 0640);

  TFailingRecord failing;
  failing.bytes = 70000;  // more than one buffer has reached the disk
  std::string error;
  EXPECT_FALSE(SaveObjectToFile(path.c_str(), failing, error));
  EXPECT_EQ(error, "сбой записи <" + path + ">");
  EXPECT_EQ(rztest::ReadFileText(path), "old contents");

  failing.standard = false;
  EXPECT_THROW(SaveObjectToFile(path.c_str(), failing, error), int);
  EXPECT_EQ(rztest::ReadFileText(path), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // A successful save replaces it and keeps its permissions.
  TBlob blob;
  blob.data = "new";
  ASSERT_TRUE(SaveObjectToFile(path.c_str(), blob, error)) << error;
  TBlob back;
  ASSERT_TRUE(LoadObjectFromFile(path.c_str(), back, error));
  EXPECT_EQ(back.data, "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A write that the system refuses (here: over the file size limit) fails the save with the write text
// and leaves the old file as it was. Run in a child process, which alone gets the limit.
TEST(ObjectFile, WriteFailureIsReported) {
  TempDir dir;
  const std::string path = dir / "big.rec";
  rztest::WriteFileText(path, "old contents");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    TBlob blob;
    blob.data = std::string(100000, 'x');
    std::string error;
    const bool saved = SaveObjectToFile(path.c_str(), blob, error);
    _exit(!saved && error == "Запись файла <" + path + "> не удалась.\n" + std::strerror(EFBIG) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(rztest::ReadFileText(path), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A save renames a new file over the old one, which the folder allows even where the file itself may not
// be written. A file the user may not open for writing, or one that grants no one the right to write, is
// refused with the text of a failed open for writing and keeps its contents.
TEST(ObjectFile, AWriteProtectedFileIsNotReplaced) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string path = dir / "protected.rec";
  rztest::WriteFileText(path, "old contents");
  TBlob blob;
  blob.data = "new";
  std::string error;

  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(SaveObjectToFile(path.c_str(), blob, error));
  EXPECT_EQ(error, "Не удается открыть файл <" + path + "> для записи.\n" + std::strerror(EACCES));
  EXPECT_EQ(rztest::ReadFileText(path), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // Writable by its owner alone: another user may not replace it, though the folder is open to all.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  if (getuid() == 0) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      std::string childError;
      const bool saved = SaveObjectToFile(path.c_str(), blob, childError);
      _exit(!saved && childError == "Не удается открыть файл <" + path + "> для записи.\n" + std::strerror(EACCES) ? 0
                                                                                                                   : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(rztest::ReadFileText(path), "old contents");
  }
  // Its owner may.
  ASSERT_TRUE(SaveObjectToFile(path.c_str(), blob, error)) << error;
  TBlob back;
  ASSERT_TRUE(LoadObjectFromFile(path.c_str(), back, error));
  EXPECT_EQ(back.data, "new");
}

// Saving through a symbolic link replaces the linked file and keeps the link.
TEST(ObjectFile, SaveThroughSymlink) {
  TempDir dir;
  const std::string real = dir / "real.rec", link = dir / "link.rec";
  rztest::WriteFileText(real, "x");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  TBlob blob;
  blob.data = "through the link";
  std::string error;
  ASSERT_TRUE(SaveObjectToFile(link.c_str(), blob, error)) << error;
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  TBlob back;
  ASSERT_TRUE(LoadObjectFromFile(real.c_str(), back, error));
  EXPECT_EQ(back.data, "through the link");
}

}  // namespace
