#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/base/SaveTemporary.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"
#include "tests/support/ForkedProcess.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/TestSupport.h"

namespace {

// Whether a save's new file (named "<store>.rz-save-<process>-<n>") is in the folder.
bool SaveInProgressIn(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  bool found = false;
  while (const dirent* e = readdir(d)) found = found || std::string(e->d_name).find(".rz-save-") != std::string::npos;
  closedir(d);
  return found;
}

// Leaves every save's new file in the folder as if untouched for longer than the grace period after which
// a later save may remove it (its writer, killed, holds no lock on it any more).
void AgeSaveLeftovers(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  const time_t then = time(nullptr) - platform::kStaleSaveSeconds - 60;
  const timespec times[2] = {{then, 0}, {then, 0}};
  while (const dirent* e = readdir(d))
    if (std::string(e->d_name).find(".rz-save-") != std::string::npos)
      utimensat(AT_FDCWD, (folder + "/" + e->d_name).c_str(), times, 0);
  closedir(d);
}

using platform::ERegistryException;
using platform::Registry;
using platform::RegistryKey;
using platform::RegistryValueType;

static_assert(!std::is_base_of_v<std::exception, ERegistryException>,
              "the form library's failures must pass by code that catches standard exceptions");

const char kProductKey[] = "\\Software\\Rerarezaz\\RO-ZARU Pro 4.0";

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

TEST(RegistryTest, ValuesOfEveryTypeSurviveARoundTripThroughTheFile) {
  rztest::TempDir dir;
  const std::string store = dir / "Rerarezaz/registry";
  const std::vector<uint8_t> blob = Bytes(74, 3);
  {
    Registry reg(store);
    ASSERT_TRUE(reg.OpenKey(kProductKey, true));
    reg.WriteInteger("Options Size", 74);
    reg.WriteBinaryData("Options", blob.data(), static_cast<int>(blob.size()));
    reg.WriteString("Caption", "Окно \"RO-ZARU\"");
    reg.WriteInteger("Negative", -2);
    reg.WriteBinaryData("Empty", nullptr, 0);
    reg.CloseKey();
  }
  Registry reg(store);
  EXPECT_FALSE(reg.OpenKey("\\Software\\Other", false));
  ASSERT_TRUE(reg.OpenKey(kProductKey, false));
  EXPECT_EQ(reg.CurrentPath(), kProductKey);
  EXPECT_EQ(reg.ReadInteger("Options Size"), 74);
  EXPECT_EQ(reg.ReadInteger("options size"), 74);  // names compare without regard to case
  EXPECT_EQ(reg.ReadInteger("Negative"), -2);
  EXPECT_EQ(reg.ReadString("Caption"), "Окно \"RO-ZARU\"");
  EXPECT_EQ(reg.GetDataSize("Options"), 74);
  EXPECT_EQ(reg.GetDataType("Options"), RegistryValueType::Binary);
  std::vector<uint8_t> back(100, 0xEE);
  EXPECT_EQ(reg.ReadBinaryData("Options", back.data(), 100), 74);
  EXPECT_TRUE(std::equal(blob.begin(), blob.end(), back.begin()));
  EXPECT_EQ(back[74], 0xEE);  // nothing written past the value
  EXPECT_EQ(reg.GetDataSize("Empty"), 0);
  EXPECT_TRUE(reg.ValueExists("Empty"));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Options Size", "Options", "Caption", "Negative", "Empty"}));
  ASSERT_TRUE(reg.OpenKey("\\Software", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Rerarezaz"}));
  ASSERT_TRUE(reg.OpenKey("rerarezaz\\RO-ZARU PRO 4.0", false));  // relative to the current key
  EXPECT_EQ(reg.ReadInteger("Options Size"), 74);
}

TEST(RegistryTest, OpeningWithoutCreatingMakesNothing) {
  rztest::TempDir dir;
  const std::string store = dir / "cfg/Rerarezaz/registry";
  Registry reg(store);
  EXPECT_FALSE(reg.OpenKey(kProductKey, false));
  EXPECT_FALSE(reg.OpenKeyReadOnly(kProductKey));
  EXPECT_FALSE(reg.KeyExists(kProductKey));
  reg.CloseKey();
  EXPECT_FALSE(rztest::FileExists(store));
}

TEST(RegistryTest, ReadFailuresRaiseTheLibrarysExceptionOrReportAbsence) {
  rztest::TempDir dir;
  Registry reg(dir / "registry");
  ASSERT_TRUE(reg.OpenKey(kProductKey, true));
  reg.WriteString("Text", "abc");
  reg.WriteInteger("Number", 5);
  reg.WriteBinaryData("Blob", "xyz", 3);
  char buffer[8];

  struct Case {
    const char* what;
    std::function<void()> read;
  };
  const Case throwing[] = {
      {"missing integer", [&] { reg.ReadInteger("Missing"); }},
      {"integer of a string", [&] { reg.ReadInteger("Text"); }},
      {"integer of binary data", [&] { reg.ReadInteger("Blob"); }},
      {"string of an integer", [&] { reg.ReadString("Number"); }},
      {"binary of a string", [&] { reg.ReadBinaryData("Text", buffer, 8); }},
      {"binary of an integer", [&] { reg.ReadBinaryData("Number", buffer, 8); }},
      {"binary longer than the buffer", [&] { reg.ReadBinaryData("Blob", buffer, 2); }},
  };
  for (const Case& c : throwing) {
    bool raised = false;
    try {
      c.read();
    } catch (const ERegistryException& e) {
      raised = !e.Message().empty();
    }
    EXPECT_TRUE(raised) << c.what;
  }
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(reg.ReadBinaryData("Missing", buffer, 8), 0);
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  EXPECT_FALSE(reg.GetDataType("Missing").has_value());
  EXPECT_EQ(reg.ReadBinaryData("Blob", buffer, 3), 3);
}

TEST(RegistryTest, DeleteKeyErasesEverythingBelowItAndIsWrittenAtOnce) {
  rztest::TempDir dir;
  const std::string store = dir / "registry";
  {
    Registry reg(store);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Rerarezaz\\RO-ZARU Pro 4.0\\MainWindow\\Deep", true));
    reg.WriteInteger("A", 1);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Rerarezaz\\Keep", true));
    reg.WriteInteger("B", 2);
    reg.CloseKey();
  }
  Registry reg(store);
  ASSERT_TRUE(reg.OpenKey(kProductKey, false));
  EXPECT_TRUE(reg.DeleteKey(kProductKey));
  EXPECT_FALSE(reg.DeleteKey(kProductKey));
  EXPECT_EQ(reg.CurrentPath(), "\\");  // the current key went with it
  Registry other(store);  // another reader sees the erase without any close
  EXPECT_FALSE(other.KeyExists(kProductKey));
  EXPECT_FALSE(other.KeyExists("\\Software\\Rerarezaz\\RO-ZARU Pro 4.0\\MainWindow\\Deep"));
  ASSERT_TRUE(other.OpenKey("\\Software\\Rerarezaz\\Keep", false));
  EXPECT_EQ(other.ReadInteger("B"), 2);
}

TEST(RegistryTest, ChangesReachTheFileOnlyWhenTheKeyIsClosedAndThenAllTogether) {
  rztest::TempDir dir;
  const std::string store = dir / "registry";
  Registry writer(store);
  ASSERT_TRUE(writer.OpenKey(kProductKey, true));
  writer.WriteInteger("Options Size", 3);
  writer.WriteBinaryData("Options", "abc", 3);
  {
    Registry reader(store);
    EXPECT_FALSE(reader.KeyExists(kProductKey));
  }
  writer.CloseKey();
  Registry reader(store);
  ASSERT_TRUE(reader.OpenKey(kProductKey, false));
  EXPECT_EQ(reader.ReadInteger("Options Size"), 3);
  EXPECT_EQ(reader.GetDataSize("Options"), 3);
}

TEST(RegistryTest, TwoInstancesWritingDifferentValuesKeepBoth) {
  rztest::TempDir dir;
  const std::string store = dir / "registry";
  Registry first(store), second(store);
  ASSERT_TRUE(first.OpenKey(kProductKey, true));
  ASSERT_TRUE(second.OpenKey(kProductKey, true));
  first.WriteInteger("First", 1);
  second.WriteInteger("Second", 2);
  second.WriteInteger("Shared", 20);
  first.WriteInteger("Shared", 10);
  second.CloseKey();
  first.CloseKey();  // last writer of "Shared" wins, nothing else is lost
  Registry reader(store);
  ASSERT_TRUE(reader.OpenKey(kProductKey, false));
  EXPECT_EQ(reader.ReadInteger("First"), 1);
  EXPECT_EQ(reader.ReadInteger("Second"), 2);
  EXPECT_EQ(reader.ReadInteger("Shared"), 10);
}

TEST(RegistryTest, AKeyOpenedReadOnlyRefusesWrites) {
  rztest::TempDir dir;
  Registry reg(dir / "registry");
  ASSERT_TRUE(reg.OpenKey(kProductKey, true));
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKeyReadOnly(kProductKey));
  EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
  EXPECT_THROW(reg.WriteBinaryData("X", "a", 1), ERegistryException);
  EXPECT_FALSE(reg.ValueExists("X"));
}

TEST(RegistryTest, AStoreWhoseDirectoryCannotBeMadeRefusesToCreateKeys) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "Rerarezaz", "a file where the directory should be");
  Registry reg(dir / "Rerarezaz/registry");
  EXPECT_FALSE(reg.OpenKey(kProductKey, true));
  EXPECT_NO_THROW(reg.CloseKey());
}

TEST(RegistryTest, AFailedSaveRaisesTheLibrarysExceptionAndLeavesTheFileAlone) {
  rztest::TempDir dir;
  const std::string store = dir / "registry";
  ASSERT_EQ(mkdir(store.c_str(), 0700), 0);  // the store's name is taken by a directory: rename fails
  Registry reg(store);
  ASSERT_TRUE(reg.OpenKey(kProductKey, true));
  reg.WriteInteger("Options Size", 1);
  EXPECT_THROW(reg.CloseKey(), ERegistryException);
  EXPECT_FALSE(SaveInProgressIn(dir.path()));  // no half-written file is left behind
  EXPECT_NO_THROW(reg.CloseKey());  // the failed changes are not written again
}

// ---- the file ----

RegistryKey SampleTree() {
  RegistryKey root;
  RegistryKey& product = platform::MakeKey(root, platform::SplitKeyPath(kProductKey));
  product.SetValue("Options Size", {RegistryValueType::Integer, {74, 0, 0, 0}});
  product.SetValue("Options", {RegistryValueType::Binary, Bytes(74, 1)});
  platform::MakeKey(product, {"MainWindow"}).SetValue("Left", {RegistryValueType::String, {'1', '2'}});
  return root;
}

std::vector<uint8_t> FileOfSampleTree() { return platform::EncodeRegistry(SampleTree()); }

TEST(RegistryFileTest, TheImageDecodesToTheSameTree) {
  std::vector<uint8_t> image = FileOfSampleTree();
  RegistryKey back;
  ASSERT_TRUE(platform::DecodeRegistry(image.data(), image.size(), back));
  EXPECT_EQ(platform::EncodeRegistry(back), image);
  const RegistryKey* product = platform::FindKey(back, platform::SplitKeyPath(kProductKey));
  ASSERT_NE(product, nullptr);
  ASSERT_NE(product->FindValue("Options"), nullptr);
  EXPECT_EQ(product->FindValue("Options")->data, Bytes(74, 1));
}

TEST(RegistryFileTest, EveryTruncationAndEveryFlippedByteReadsAsAnEmptyRegistry) {
  const std::vector<uint8_t> image = FileOfSampleTree();
  RegistryKey root;
  for (size_t length = 0; length < image.size(); ++length) {
    root = SampleTree();
    EXPECT_FALSE(platform::DecodeRegistry(image.data(), length, root)) << "length " << length;
    EXPECT_TRUE(root.values.empty() && root.subkeys.empty()) << "length " << length;
  }
  for (size_t at = 0; at < image.size(); ++at) {
    std::vector<uint8_t> damaged = image;
    damaged[at] ^= 0x20;
    EXPECT_FALSE(platform::DecodeRegistry(damaged.data(), damaged.size(), root)) << "byte " << at;
  }
  std::vector<uint8_t> longer = image;
  longer.push_back(0);
  EXPECT_FALSE(platform::DecodeRegistry(longer.data(), longer.size(), root));
}

// A whole file around the payload: the store's header and a correct checksum, so that only the structure
// checks can refuse what the payload holds.
std::vector<uint8_t> Sealed(const std::vector<uint8_t>& payload) {
  RegistryKey empty;
  std::vector<uint8_t> file = platform::EncodeRegistry(empty);
  file.resize(8);
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<uint8_t>(n >> s));
  file.insert(file.end(), payload.begin(), payload.end());
  // The CRC-32 of the payload, computed independently of the store's own table-driven code.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : payload) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<uint8_t>(crc >> s));
  return file;
}

// The peak resident memory of this process in kB (VmHWM), or -1 when the system does not tell.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

TEST(RegistryFileTest, HostileCountsWithAValidChecksumAreRefusedWithoutHugeAllocations) {
  // A payload claiming four billion values, and one nesting keys far deeper than any real tree, both sealed
  // with a correct checksum so that only the structure checks can refuse them.
  auto seal = Sealed;
  std::vector<uint8_t> manyValues = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> deep;
  for (int i = 0; i < 10000; ++i) deep.insert(deep.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  deep.insert(deep.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  RegistryKey root;
  for (const auto& payload : {manyValues, deep}) {
    std::vector<uint8_t> file = seal(payload);
    EXPECT_FALSE(platform::DecodeRegistry(file.data(), file.size(), root));
  }
  // The sealing itself is right: a well-formed payload sealed the same way decodes.
  std::vector<uint8_t> good = seal({0, 0, 0, 1, 'K', 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(platform::DecodeRegistry(good.data(), good.size(), root));
  EXPECT_EQ(root.name, "K");
}

// A chain of keys, each claiming as many subkeys as the rest of the file could hold, that breaks off below
// its last level. Room for the claimed subkeys must not be made level after level: over 100 levels of a
// 480 kB file that would be some 300 MB. Measured in a child process, whose peak memory is its own.
TEST(RegistryFileTest, AChainOfKeysClaimingHugeSubkeyCountsDecodesInLittleMemory) {
  constexpr size_t kPayload = 480000;
  constexpr int kLevels = 100;
  std::vector<uint8_t> payload;
  for (int level = 0; level < kLevels; ++level) {
    payload.insert(payload.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // no name, no values
    const uint32_t claimed = static_cast<uint32_t>((kPayload - payload.size() - 4) / 12);
    for (int s = 24; s >= 0; s -= 8) payload.push_back(static_cast<uint8_t>(claimed >> s));
  }
  payload.resize(kPayload, 0xFF);  // the next key's name length runs past the end: the chain breaks here
  const std::vector<uint8_t> file = Sealed(payload);

  rztest::ForkedProcess child([&](rztest::ForkedProcess&) {
    // Start the peak over from what the process holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = PeakResidentKb();
    if (before < 0) return 2;
    RegistryKey root;
    if (platform::DecodeRegistry(file.data(), file.size(), root)) return 3;
    const long grown = PeakResidentKb() - before;
    return grown < 48 * 1024 ? 0 : 4;
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), 0) << "2: no peak memory figure, 3: decoded, 4: too much memory";
}

TEST(RegistryFileTest, ADamagedFileReadsAsEmptyAndIsReplacedByTheNextSave) {
  rztest::TempDir dir;
  const std::string store = dir / "registry";
  rztest::WriteFileText(store, "RZREG garbage that is not a registry");
  Registry reg(store);
  EXPECT_FALSE(reg.KeyExists("\\Software"));
  ASSERT_TRUE(reg.OpenKey(kProductKey, true));
  reg.WriteInteger("Options Size", 0);
  reg.CloseKey();
  Registry again(store);
  ASSERT_TRUE(again.OpenKey(kProductKey, false));
  EXPECT_EQ(again.ReadInteger("Options Size"), 0);
}

TEST(RegistryFileTest, AProcessKilledWhileSavingLeavesACompleteFile) {
  rztest::TempDir dir;
  const std::string store = dir / "registry";
  // Generation g writes a large value filled with g and its own number beside it; a reader must always find
  // a file whose two values agree, whatever moment the writer died at.
  constexpr int kLarge = 1 << 20;
  for (int round = 0; round < 3; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      std::vector<uint8_t> big(kLarge);
      for (int g = 1;; ++g) {
        std::fill(big.begin(), big.end(), static_cast<uint8_t>(g));
        Registry reg(store);
        if (!reg.OpenKey(kProductKey, true)) _exit(2);
        reg.WriteBinaryData("Options", big.data(), kLarge);
        reg.WriteInteger("Generation", g);
        reg.CloseKey();
        char c = 1;
        if (write(ready[1], &c, 1) != 1) _exit(3);
      }
    }
    close(ready[1]);
    char c;
    for (int saves = 0; saves < 2 + round; ++saves) ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    int status;
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    Registry reg(store);
    ASSERT_TRUE(reg.OpenKey(kProductKey, false)) << "round " << round;
    int32_t g = reg.ReadInteger("Generation");
    EXPECT_GE(g, 2 + round);
    std::vector<uint8_t> back(kLarge);
    ASSERT_EQ(reg.ReadBinaryData("Options", back.data(), kLarge), kLarge);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [&](uint8_t b) { return b == static_cast<uint8_t>(g); }))
        << "round " << round;
  }
}

// The moment that matters, made certain: the writer is killed while its new file is still being written
// (the file beside the store exists and was never renamed), and the store must still hold exactly the
// contents of the last complete save. Attempts whose save got through before the kill are counted apart.
TEST(RegistryFileTest, AWriterKilledInTheMiddleOfASaveLeavesThePreviousContents) {
  rztest::TempDir dir;
  const std::string store = dir / "registry";
  constexpr int kLarge = 1 << 20;  // large enough that writing it takes a while
  auto save = [&](uint8_t generation) {
    std::vector<uint8_t> big(kLarge, generation);
    Registry reg(store);
    if (!reg.OpenKey(kProductKey, true)) return false;
    reg.WriteBinaryData("Options", big.data(), kLarge);
    reg.WriteInteger("Generation", generation);
    reg.CloseKey();
    return true;
  };
  // What the store holds: its generation when the two values agree completely, -1 otherwise.
  auto held = [&]() -> int {
    Registry reg(store);
    if (!reg.OpenKey(kProductKey, false) || reg.GetDataSize("Options") != kLarge) return -1;
    const int32_t g = reg.ReadInteger("Generation");
    std::vector<uint8_t> back(kLarge);
    reg.ReadBinaryData("Options", back.data(), kLarge);
    for (uint8_t b : back)
      if (b != static_cast<uint8_t>(g)) return -1;
    return g;
  };

  int killedMidSave = 0, finishedFirst = 0;
  for (int attempt = 0; attempt < 100 && killedMidSave < 2; ++attempt) {
    ASSERT_TRUE(save(1));
    ASSERT_FALSE(SaveInProgressIn(dir.path()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(save(2) ? 0 : 1);
    // Kill the writer the moment its new file appears.
    bool ended = false;
    while (!SaveInProgressIn(dir.path())) {
      if (waitpid(child, nullptr, WNOHANG) == child) {
        ended = true;
        break;
      }
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (!ended && SaveInProgressIn(dir.path())) {
      ++killedMidSave;
      EXPECT_EQ(held(), 1) << "attempt " << attempt << ": the previous contents must survive";
      AgeSaveLeftovers(dir.path());  // the next save may remove it
    } else {
      ++finishedFirst;
      EXPECT_EQ(held(), 2) << "attempt " << attempt << ": a save that got through is complete";
    }
  }
  EXPECT_GE(killedMidSave, 1) << "no kill landed inside a save (" << finishedFirst << " saves got through)";
  // A later save removes what the killed one left beside the store.
  ASSERT_TRUE(save(3));
  EXPECT_EQ(held(), 3);
  EXPECT_FALSE(SaveInProgressIn(dir.path()));
}

// A store kept elsewhere under a link (a dotfiles folder, say): the save writes the file the link names,
// and the link stays a link.
TEST(RegistryFileTest, AStoreReachedThroughALinkIsSavedThroughIt) {
  rztest::TempDir dir, elsewhere;
  const std::string store = dir / "registry", real = elsewhere / "registry";
  {
    Registry first(real);
    ASSERT_TRUE(first.OpenKey(kProductKey, true));
    first.WriteInteger("Generation", 1);
    first.CloseKey();
  }
  ASSERT_EQ(symlink(real.c_str(), store.c_str()), 0);
  Registry reg(store);
  ASSERT_TRUE(reg.OpenKey(kProductKey, true));
  EXPECT_EQ(reg.ReadInteger("Generation"), 1);
  reg.WriteInteger("Generation", 2);
  reg.CloseKey();
  struct stat st {};
  ASSERT_EQ(lstat(store.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  Registry again(real);
  ASSERT_TRUE(again.OpenKey(kProductKey, false));
  EXPECT_EQ(again.ReadInteger("Generation"), 2);
  EXPECT_FALSE(SaveInProgressIn(elsewhere.path()));
}

TEST(RegistryFileTest, TheStoreLivesUnderTheUsersConfigDirectory) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(platform::DefaultRegistryPath(), "/x/config/Rerarezaz/registry");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(platform::DefaultRegistryPath(), "/home/u/.config/Rerarezaz/registry");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::DefaultRegistryPath(), "/home/u/.config/Rerarezaz/registry");
  if (savedXdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (savedHome) setenv("HOME", home.c_str(), 1); else unsetenv("HOME");
}

}  // namespace

namespace {

// A named pipe, a folder or a device in the store's place is not waited for (a pipe's open would wait for a
// writer for ever: the program hung at its start, with no window): the registry reads as empty, says why,
// and a save into it is refused rather than waiting for a reader of the pipe.
TEST(RegistryFileTest, AStoreThatIsNoFileIsNeitherWaitedForNorWritten) {
  rztest::TempDir dir;
  for (const rztest::SpecialFile& special : rztest::MakeSpecialFiles(dir.path(), "registry")) {
    SCOPED_TRACE(special.kind);
    const bool pipe = std::string(special.kind) == "named pipe";
    rztest::PipeWatch watch(special.path);
    RegistryKey root = SampleTree();
    std::string refusal;
    platform::LoadRegistryFile(special.path, root, refusal);
    EXPECT_TRUE(root.values.empty() && root.subkeys.empty());
    if (std::string(special.kind) == "process memory")  // a regular file whose reads fail: only empty
      EXPECT_EQ(refusal, "");
    else
      EXPECT_EQ(refusal, "Файл настроек <" + special.path + "> не является обычным файлом: настройки не прочитаны.");
    {
      Registry reg(special.path);
      EXPECT_FALSE(reg.ValueExists("Options Size"));
      if (pipe) {
        ASSERT_TRUE(reg.OpenKey(kProductKey, true));
        reg.WriteInteger("Options Size", 1);
        EXPECT_THROW(reg.CloseKey(), ERegistryException);
      }
    }
    EXPECT_FALSE(watch.Stop()) << "an open or a read waited on the pipe";
    if (pipe) {
      struct stat st {};
      EXPECT_TRUE(::lstat(special.path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
  }
}

// A store larger than any registry (a sparse file of gigabytes) is not read at all: it reads as empty at
// once and says why, with its size. Up to the largest size it is read (and, damaged, reads as empty).
TEST(RegistryFileTest, AStoreLargerThanAnyRegistryIsNotRead) {
  rztest::TempDir dir;
  const uint64_t cap = platform::kMaxRegistryFileBytes;
  ASSERT_EQ(cap, uint64_t(64) << 20);
  const struct {
    uint64_t size;
    bool refused;
  } cases[] = {{cap, false}, {cap + 1, true}, {uint64_t(3) << 30, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string store = dir / ("registry-" + std::to_string(c.size));
    ASSERT_EQ(rztest::Run("truncate -s " + std::to_string(c.size) + " " + rztest::ShellQuote(store)).status, 0);
    RegistryKey root = SampleTree();
    std::string refusal;
    platform::LoadRegistryFile(store, root, refusal);
    EXPECT_TRUE(root.values.empty() && root.subkeys.empty());
    EXPECT_EQ(refusal, c.refused ? "Файл настроек <" + store + "> занимает " + std::to_string(c.size) +
                                       " байт, больше, чем бывает у настроек (67108864 байт): настройки не прочитаны."
                                 : "");
  }
}

}  // namespace
