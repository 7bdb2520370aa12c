/*
 * Checks hfile and the temporary-file service together. hfile joins a directory and a name, opens
 * and removes files, and with its temporary flag set deletes the file when the last TPtr holding
 * it goes away. CreateTempFile names files prefix<n>.ext from one process-wide counter that every
 * prefix shares, skips names already on disk, and makes the file at once, so two processes can
 * never get the same file. RemoveTempFiles deletes ordinary files whose names match the prefix and
 * extension, sparing any that a TPtr<hfile> in this program still holds. The fixture points the
 * temporary directory at a fresh directory for each test and clears the setting afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/hfile.h"
#include "platform/base/Thread.h"
#include "tests/support/TestSupport.h"

namespace {

struct JoinCase {
  const char* dir;
  const char* name;
  const char* path;
};

TEST(HFileTest, ADirectoryAndANameJoinWithOneSlash) {
  const JoinCase cases[] = {
      {"/tmp/", "a.wav", "/tmp/a.wav"}, {"/tmp", "a.wav", "/tmp/a.wav"}, {"", "a.wav", "a.wav"}, {"/", "x", "/x"}};
  // A slash is added only when the directory is not empty and has none at its end: "/tmp" gains
  // one, "/tmp/" keeps its own, and "" gives the bare name.
  for (const JoinCase& c : cases) EXPECT_EQ(hfile(c.dir, c.name).GetName(), c.path) << c.dir << " + " << c.name;
}

struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
};

TEST(PathTest, SplitAndMakeAreInverse) {
  const SplitCase cases[] = {
      {"/home/u/song.mp3", "/home/u/", "song", ".mp3"},
      {"song.tar.gz", "", "song.tar", ".gz"},
      {"/a.b/c", "/a.b/", "c", ""},
      {"/music/", "/music/", "", ""},
      {"/x/.hidden", "/x/", ".hidden", ""},
      {"/x/.hidden.gs", "/x/", ".hidden", ".gs"},
      {"name.", "", "name", "."},
      {"Запись 1.wav", "", "Запись 1", ".wav"},
  };
  for (const SplitCase& c : cases) {
    // drive starts as "?" so that the check can see SplitPath overwrite it with an empty string.
    std::string drive = "?", dir, name, ext;
    // The extension starts at the last dot of the final part only: "/a.b/c" has none, the leading
    // dot of ".hidden" belongs to the name, "name." keeps the lone dot, and a path ending in a
    // slash is all directory.
    SplitPath(c.path, drive, dir, name, ext);
    EXPECT_EQ(drive, "") << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
    std::string joined;
    // MakePath must rebuild every case exactly, the lone "." extension included.
    MakePath(joined, drive, dir, name, ext);
    EXPECT_EQ(joined, c.path);
  }
  std::string out;
  MakePath(out, "", "/dir", "base", "wav");  // a missing separator and a missing dot are supplied
  EXPECT_EQ(out, "/dir/base.wav");
}

TEST(HFileTest, OpenCloseRemoveAndCanCreate) {
  rztest::TempDir dir;
  // Making the hfile only records the path; nothing is created before Open.
  hfile f(dir.path(), "data.bin");
  EXPECT_FALSE(f.Exists());
  EXPECT_TRUE(f.Remove());  // nothing to delete is a success
  // Mode 0 reads and fails on a missing file; mode 1 creates it for writing.
  EXPECT_FALSE(f.Open(0));
  ASSERT_TRUE(f.Open(1));
  EXPECT_EQ(std::fputs("abc", f.Stream()), 1);
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(f.Exists());
  EXPECT_FALSE(f.Open(2));  // no such mode: nothing opens, and the earlier stream is closed
  ASSERT_TRUE(f.Open(0));
  EXPECT_EQ(std::fgetc(f.Stream()), 'a');
  EXPECT_TRUE(f.Remove());
  EXPECT_FALSE(f.Exists());
  // CanCreate tells whether a file could be made at the path, which it cannot inside a directory
  // that does not exist.
  EXPECT_TRUE(f.CanCreate());
  EXPECT_FALSE(f.Exists());  // CanCreate leaves nothing behind
  EXPECT_FALSE(hfile(dir / "missing", "x").CanCreate());
}

TEST(HFileTest, ATemporaryFileGoesWithItsLastHolderUnlessItWasKept) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "temp.wav", "x");
  rztest::WriteFileText(dir / "kept.wav", "x");
  {
    // With the temporary flag set, the file goes with the last release, so it survives a.Reset
    // while b still holds it.
    TPtr<hfile> a = MakeFilePtr(dir / "temp.wav");
    a->SetTemporary(true);
    TPtr<hfile> b = a;
    a.Reset();
    EXPECT_TRUE(rztest::FileExists(dir / "temp.wav"));
    b.Reset();
    EXPECT_FALSE(rztest::FileExists(dir / "temp.wav"));
  }
  {
    // Clearing the flag before the last release keeps the file on disk.
    TPtr<hfile> k = MakeFilePtr(dir / "kept.wav");
    k->SetTemporary(true);
    k->SetTemporary(false);  // saved under its own name by the user
  }
  EXPECT_TRUE(rztest::FileExists(dir / "kept.wav"));
}

// The number in a temporary file's name (prefix<n>.ext).
int NumberOf(const TPtr<hfile>& f, const std::string& dir, const std::string& prefix) {
  // The number follows the directory, its slash and the prefix, and atoi stops at the dot: dir
  // "/t", prefix "w_Rec" and "/t/w_Rec12.wav" skip 2+1+5=8 characters, which leaves "12.wav" and
  // gives 12.
  std::string name = f->GetName().substr(dir.size() + 1 + prefix.size());
  return std::atoi(name.c_str());
}

class TempFileTest : public ::testing::Test {
protected:
  void SetUp() override { SetTempDirectory(dir_.path()); }
  // An empty setting means the per-user cache directory again, so later tests do not use this
  // test's directory.
  void TearDown() override { SetTempDirectory(""); }
  rztest::TempDir dir_;
};

TEST_F(TempFileTest, NamesCountUpOverTheRunSkipExistingNamesAndTheFileIsMadeAtOnce) {
  TPtr<hfile> first;
  CreateTempFile("w_Rec", "wav", first);
  // The counter keeps running over the whole run, so n depends on earlier tests and only steps
  // from n are checked.
  const int n = NumberOf(first, dir_.path(), "w_Rec");
  ASSERT_GE(n, 1);
  EXPECT_EQ(first->GetName(), dir_ / ("w_Rec" + std::to_string(n) + ".wav"));
  EXPECT_TRUE(first->IsTemporary());
  EXPECT_TRUE(first->Exists());  // reserved on disk, not merely named
  EXPECT_EQ(rztest::ReadFileBytes(first->GetName()).size(), 0u);

  // A foreign file takes name n+1, so the next name must skip it to n+2 and leave its text
  // untouched.
  rztest::WriteFileText(dir_ / ("w_Rec" + std::to_string(n + 1) + ".wav"), "someone else's");
  TPtr<hfile> second, third;
  CreateTempFile("w_Rec", "wav", second);
  EXPECT_EQ(second->GetName(), dir_ / ("w_Rec" + std::to_string(n + 2) + ".wav"));
  CreateTempFile("w_song", "wav", third);  // the counter is shared by every prefix
  EXPECT_EQ(third->GetName(), dir_ / ("w_song" + std::to_string(n + 3) + ".wav"));

  const std::string gone = second->GetName();
  // second was the only holder of a temporary file, so its file is deleted while the foreign file
  // at n+1 stays.
  second.Reset();
  EXPECT_FALSE(rztest::FileExists(gone));
  EXPECT_EQ(rztest::ReadFileText(dir_ / ("w_Rec" + std::to_string(n + 1) + ".wav")), "someone else's");
}

TEST_F(TempFileTest, TwoProcessesNeverGetTheSameFile) {
  // Both start from the same counter (the child is forked from this process) and share the directory:
  // only the exclusive creation keeps them apart.
  constexpr int kEach = 40;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // fork copies the counter, so both processes try the same names in the same order.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    std::string names;
    for (int i = 0; i < kEach; ++i) {
      TPtr<hfile> f;
      CreateTempFile("w_", "wav", f);
      // Clearing the flag keeps every file on disk while the loop runs, so each name stays taken
      // and the two lists can be compared.
      f->SetTemporary(false);
      names += f->GetName() + "\n";
    }
    // The child sends all its names in one write and exits with 1 if the write was short.
    ssize_t written = write(fds[1], names.data(), names.size());
    _exit(written == static_cast<ssize_t>(names.size()) ? 0 : 1);
  }
  // The parent must close its write end, or read would never see the end of the pipe after the
  // child exits.
  close(fds[1]);
  std::set<std::string> mine;
  for (int i = 0; i < kEach; ++i) {
    TPtr<hfile> f;
    CreateTempFile("w_", "wav", f);
    f->SetTemporary(false);
    mine.insert(f->GetName());
  }
  std::string theirs;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) theirs.append(buffer, n);
  close(fds[0]);
  int status;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  size_t count = 0;
  // Every newline-ended name from the child is looked up in the parent's set, and the names are
  // counted as they go.
  for (size_t start = 0, end; (end = theirs.find('\n', start)) != std::string::npos; start = end + 1, ++count)
    EXPECT_EQ(mine.count(theirs.substr(start, end - start)), 0u) << theirs.substr(start, end - start);
  EXPECT_EQ(count, static_cast<size_t>(kEach));
  // The set has kEach members, so the parent itself got no name twice.
  EXPECT_EQ(mine.size(), static_cast<size_t>(kEach));
}

TEST_F(TempFileTest, ADirectoryThatCannotHoldFilesFailsWithTheSystemsText) {
  SetTempDirectory(dir_ / "missing");
  TPtr<hfile> f;
  try {
    CreateTempFile("w_", "wav", f);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Не удается создать временный файл");
  }
  // A failed creation leaves the out pointer empty.
  EXPECT_TRUE(f.IsEmpty());
}

TEST_F(TempFileTest, TheNumbersRunOutAt9999ForGood) {
  // In a child process: the counter is the process's own and would stay used up for the other tests.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int made = 0;
    try {
      // Each f is released in the next round and its file deleted, yet the counter still moves on,
      // so names run out even in an empty directory.
      for (;;) {
        TPtr<hfile> f;
        CreateTempFile("w_", "wav", f);
        ++made;
      }
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()) != "Слишком много временных файлов") _exit(2);
    }
    // Exit codes: 2 for the wrong message, 3 for more than 9999 names, 4 if another prefix still
    // got a file, and 5 for the wrong message on that try.
    if (made > 9999) _exit(3);
    try {
      TPtr<hfile> f;
      // The counter is shared, so once it is used up a new prefix fails as well.
      CreateTempFile("w_other", "wav", f);
      _exit(4);
    } catch (const std::runtime_error& e) {
      _exit(std::string(e.what()) == "Слишком много временных файлов" ? 0 : 5);
    }
  }
  int status;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TempFileTest, CleaningSparesFilesThisProgramStillHoldsAndEverythingElseThatDoesNotMatch) {
  TPtr<hfile> inUse;
  CreateTempFile("w_", "wav", inUse);
  rztest::WriteFileText(inUse->GetName(), "audio an open document reads");
  // MakeFilePtr holds this file under a name the program chose, not one CreateTempFile made, and
  // the cleaning still spares it.
  TPtr<hfile> byPath = MakeFilePtr(dir_ / "w_mine.wav");  // held under a name this program gave it
  rztest::WriteFileText(byPath->GetName(), "x");
  // Only names with exactly the prefix and the extension go, whatever follows the prefix; the
  // others differ in prefix, extension or case.
  for (const char* name : {"w_1000.wav", "w_old.wav", "w_.wav", "x_1.wav", "w_1.txt", "w_1.wave", "W_2.wav"})
    rztest::WriteFileText(dir_ / name, "x");
  // A directory and a symbolic link with matching names are also expected to survive the cleaning.
  ASSERT_EQ(mkdir((dir_ / "w_dir.wav").c_str(), 0700), 0);
  ASSERT_EQ(symlink(inUse->GetName().c_str(), (dir_ / "w_link.wav").c_str()), 0);

  RemoveTempFiles("w_", "wav");

  EXPECT_EQ(rztest::ReadFileText(inUse->GetName()), "audio an open document reads");
  EXPECT_TRUE(rztest::FileExists(byPath->GetName()));
  for (const char* gone : {"w_1000.wav", "w_old.wav", "w_.wav"}) EXPECT_FALSE(rztest::FileExists(dir_ / gone)) << gone;
  for (const char* kept : {"x_1.wav", "w_1.txt", "w_1.wave", "W_2.wav", "w_dir.wav", "w_link.wav"})
    EXPECT_TRUE(rztest::FileExists(dir_ / kept)) << kept;

  // Once nothing holds it, the same file goes with the next cleaning (or with its last holder).
  byPath.Reset();
  RemoveTempFiles("w_", "wav");
  EXPECT_FALSE(rztest::FileExists(dir_ / "w_mine.wav"));
}

TEST_F(TempFileTest, FilesMadeAndDroppedOnAWorkerWhileTheInterfaceCleans) {
  // The expansion task makes and drops temporary files on the long-task worker; the options dialog's
  // cleaning runs on the interface thread. What the worker still holds must survive every cleaning.
  std::atomic<bool> stop{false};
  std::atomic<int> lost{0};
  platform::Thread worker;
  // lost counts files that disappeared while the worker still held them.
  ASSERT_TRUE(worker.Create([&] {
    for (int i = 0; i < 200; ++i) {
      TPtr<hfile> f;
      CreateTempFile("w_", "wav", f);
      if (!f->Exists()) ++lost;
      if (i % 2) f.Reset();  // half are dropped at once, on this thread
      std::this_thread::yield();
      if (f && !f->Exists()) ++lost;
    }
    stop = true;
  }));
  worker.Resume();
  while (!stop) RemoveTempFiles("w_", "wav");
  worker.Join();
  EXPECT_EQ(lost.load(), 0);
  RemoveTempFiles("w_", "wav");
  // Nothing is held after the worker ends, so the last cleaning empties the directory and ls | wc
  // -l prints 0.
  EXPECT_EQ(rztest::Run("ls " + rztest::ShellQuote(dir_.path()) + " | wc -l").output, "0\n");
}

TEST(TempDirectoryTest, AnEmptySettingMeansThePerUserCacheDirectory) {
  rztest::TempDir dir;
  const char* saved = std::getenv("XDG_CACHE_HOME");
  // The variable's old value is kept so that it can be restored at the end.
  std::string keep = saved ? saved : "";
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  SetTempDirectory("");
  // An empty setting resolves to ro-zaru under $XDG_CACHE_HOME.
  EXPECT_EQ(GetTempDirectory(), dir / "cache/ro-zaru");
  struct stat st;
  EXPECT_EQ(stat((dir / "cache/ro-zaru").c_str(), &st), 0);  // made when first needed
  TPtr<hfile> f;
  CreateTempFile("w_Rec", "wav", f);
  // rfind with position 0 equal to 0 tests that the name starts with the cache directory and the
  // prefix.
  EXPECT_EQ(f->GetName().rfind(dir / "cache/ro-zaru/w_Rec", 0), 0u);
  f.Reset();
  SetTempDirectory("/somewhere/else");
  EXPECT_EQ(GetTempDirectory(), "/somewhere/else");
  SetTempDirectory("");
  // The environment is put back as it was, unsetting the variable if it was absent before.
  if (saved) setenv("XDG_CACHE_HOME", keep.c_str(), 1); else unsetenv("XDG_CACHE_HOME");
}

}  // namespace
