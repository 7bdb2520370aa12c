// The CD access layer on fake drives: the shared block and its slot records as another process sees them,
// finding the read method that works (with the commands each drive receives), preparing and restoring a
// drive's block size, slot allocation, options, lock time-outs and the drive list.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/base/SharedMemory.h"
#include "tests/audio_cd/CdTestSupport.h"

using namespace cdtest;
using platform::scsi::FakeAnswer;
using platform::scsi::FakeRead;

namespace {

// Sectors whose every byte tells its place: no run of one value, so the layer's fill test never trips.
std::vector<uint8_t> Numbered(uint32_t sectors) {
  std::vector<uint8_t> b(size_t(sectors) * kCdSectorBytes);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + i / 251);
  return b;
}

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

class CdLayer : public CdFixture {
protected:
  void SetUp() override {
    CdFixture::SetUp();
    disc = Numbered(40);
  }
  void TearDown() override {
    CdShutdown();
    view.Close();
    CdFixture::TearDown();
  }
  // The shared block as another process would see it.
  const uint8_t* Block() {
    if (!view.IsOpen()) {
      EXPECT_TRUE(view.Create(kCdSharedBlockName, cdblock::kSize));
    }
    return view.Data();
  }
  const uint8_t* Slot(int slot) { return Block() + cdblock::kSlots + size_t(slot - 1) * cdblock::kSlotBytes; }

  // Reads `count` sectors from `lba` of the first listed drive; the layer's answer.
  int Read(uint32_t lba, uint32_t count, std::vector<uint8_t>* out = nullptr) {
    auto r = CdNewReadRequest(count);
    r->firstLba = lba;
    r->sectorCount = count;
    const int result = CdReadSectors(CdDriveList().at(0).slot, r.get());
    if (out) out->assign(r->data.get() + r->dataOffset, r->data.get() + r->dataOffset + r->delivered);
    return result;
  }

  std::vector<uint8_t> disc;
  platform::SharedMemory view;
};

TEST_F(CdLayer, TheSharedBlockHoldsTheSlotOfEachListedDrive) {
  AddDrive(0, MakeDisc({disc}), 2, 5);
  CdInitialize();
  ASSERT_EQ(CdDriveList().size(), 1u);
  const tagCDItem item = CdDriveList()[0];
  EXPECT_EQ(CdProviderKind(), cpEmulation);
  EXPECT_EQ(item.adapter, 2);
  EXPECT_EQ(item.target, 5);
  EXPECT_EQ(item.lun, 0);
  EXPECT_EQ(item.letter, 0);
  ASSERT_GE(item.slot, 1);
  ASSERT_LE(item.slot, 16);
  const uint8_t* b = Block();
  EXPECT_FALSE(view.Created());
  EXPECT_EQ(Word(b + cdblock::kSizeWord), 1804u);
  EXPECT_EQ(Word(b + cdblock::kVersionWord), 2u);
  EXPECT_EQ(Word(b + cdblock::kNextSlotWord), uint32_t(item.slot - 1));
  const uint8_t* s = Slot(item.slot);
  EXPECT_EQ(s[cdblock::kAdapter], 2);
  EXPECT_EQ(s[cdblock::kTarget], 5);
  EXPECT_EQ(s[cdblock::kLun], 0);
  EXPECT_EQ(s[cdblock::kMethod], 0) << "the method is found at the first read";
  EXPECT_EQ(Word(s + cdblock::kInUse), 1u);
  EXPECT_EQ(Word(s + cdblock::kTocMsf), 0u);
  for (int other = 1; other <= 16; ++other) EXPECT_EQ(Word(Slot(other) + cdblock::kInUse), other == item.slot ? 1u : 0u);

  std::vector<uint8_t> got;
  ASSERT_EQ(Read(3, 5, &got), kCdOk);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), disc.begin() + 3 * kCdSectorBytes));
  EXPECT_EQ(got.size(), 5 * kCdSectorBytes);
  EXPECT_EQ(s[cdblock::kMethod], 2);
  EXPECT_EQ(Word(s + cdblock::kRoutine), 2u);

  CdShutdown();
  EXPECT_TRUE(CdDriveList().empty());
  for (size_t i = 0; i < cdblock::kSlotBytes; ++i) ASSERT_EQ(s[i], 0) << "the closed slot's byte " << i;
  view.Close();
  platform::SharedMemory again;
  ASSERT_TRUE(again.Create(kCdSharedBlockName, cdblock::kSize));
  EXPECT_TRUE(again.Created()) << "the block outlived the last process that used it";
}

// Which read method a drive ends with, and the commands it received on the first read.
TEST_F(CdLayer, TheFirstReadFindsTheMethodThatWorks) {
  const uint8_t BE = 0xBE, R10 = 0x28, MS = 0x15, P = 0x4B, D8 = 0xD8, D4 = 0xD4;
  struct Case {
    std::string what;
    std::vector<std::pair<FakeRead, FakeAnswer>> answers;
    bool modeSelect;
    int method;  // 0: none works
    std::vector<uint8_t> commands;
  };
  const std::vector<Case> cases = {
      {"READ CD with everything", {}, true, 2, {BE}},
      {"READ CD of user data only", {{FakeRead::ReadCdAll, FakeAnswer::Refuse}}, true, 1, {BE, BE, BE, BE}},
      {"a drive that claims to read but writes nothing",
       {{FakeRead::ReadCdAll, FakeAnswer::Silent}}, true, 1, {BE, BE, BE, BE}},
      {"READ(10) in the raw block size",
       {{FakeRead::ReadCdAll, FakeAnswer::Refuse}, {FakeRead::ReadCdUserData, FakeAnswer::Refuse}}, true, 8,
       {BE, BE, BE, BE, BE, BE, MS, MS, R10}},
      {"only the vendor read 0xD8",
       {{FakeRead::ReadCdAll, FakeAnswer::Refuse}, {FakeRead::ReadCdUserData, FakeAnswer::Refuse},
        {FakeRead::Read10, FakeAnswer::Refuse}, {FakeRead::VendorD8, FakeAnswer::Audio}},
       true, 5,
       // 8: lists B and C, three reads, the block size set back; 4: list A, three reads, set back; 5.
       {BE, BE, BE, BE, BE, BE, MS, MS, R10, R10, R10, MS, MS, R10, R10, R10, MS, P, D8}},
      {"only the vendor read 0xD4, no MODE SELECT",
       {{FakeRead::ReadCdAll, FakeAnswer::Refuse}, {FakeRead::ReadCdUserData, FakeAnswer::Refuse},
        {FakeRead::VendorD4, FakeAnswer::Audio}},
       false, 6,
       // 8 and 4 fail in their preparation, at each of their three reads.
       {BE, BE, BE, BE, BE, BE, MS, MS, MS, MS, MS, MS, P, D8, D8, D8, P, D4}},
      {"nothing works",
       {{FakeRead::ReadCdAll, FakeAnswer::Refuse}, {FakeRead::ReadCdUserData, FakeAnswer::Silent},
        {FakeRead::Read10, FakeAnswer::Refuse}},
       false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system = FakeScsiSystem();
    auto drive = AddDrive(0, MakeDisc({disc}));
    for (const auto& [read, answer] : c.answers) drive->SetAnswer(read, answer);
    drive->SetModeSelectAccepted(c.modeSelect);
    CdInitialize();
    ASSERT_EQ(CdDriveList().size(), 1u);
    const int slot = CdDriveList()[0].slot;
    drive->ClearCommands();
    std::vector<uint8_t> got;
    ASSERT_EQ(Read(10, 4, &got), c.method ? kCdOk : kCdFailed);
    EXPECT_EQ(Slot(slot)[cdblock::kMethod], c.method);
    EXPECT_EQ(drive->BlockSize(), c.method == 8 ? 2352u : 2048u) << "a method given up left its block size";
    if (c.method) {
      EXPECT_EQ(drive->Opcodes(), c.commands);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), disc.begin() + 10 * kCdSectorBytes));
      // The method stays: the next read sends its command at once.
      drive->ClearCommands();
      ASSERT_EQ(Read(0, 1), kCdOk);
      EXPECT_EQ(drive->Opcodes().size(), 1u);
    } else {
      // Detection failed: every later read runs it again.
      const size_t first = drive->Opcodes().size();
      EXPECT_GT(first, 21u);
      ASSERT_EQ(Read(0, 1), kCdFailed);
      EXPECT_EQ(drive->Opcodes().size(), 2 * first);
    }
    drive->ClearCommands();
    CdShutdown();
    // Closing the slot sets a prepared block size back with the restore list.
    if (c.method == 8) {
      ASSERT_EQ(drive->Commands().size(), 1u);
      EXPECT_EQ(drive->Commands()[0].cdb, rztest::Hex("15 00 00 00 0C 00"));
      EXPECT_EQ(drive->Commands()[0].dataOut, rztest::Hex("00 00 00 08 53 00 00 00 00 00 08 00"));
    } else {
      EXPECT_TRUE(drive->Commands().empty());
    }
    EXPECT_EQ(drive->BlockSize(), 2048u);
    view.Close();
  }
}

// The commands of each method as the drive receives them, and the parameter lists of the preparations.
TEST_F(CdLayer, MethodsSendTheirCommands) {
  struct Case {
    int method;
    std::string prepare;  // the opcodes and lists before the read, as hex of cdb | data
    std::string read;     // the read's CDB for sectors 0x012345 .. + 3
  };
  const std::vector<Case> cases = {
      {1, "", "BE 00 00 01 23 45 00 00 03 10 00 00"},
      {2, "", "BE 00 00 01 23 45 00 00 03 F0 00 00"},
      {3, "15 00 00 00 0C 00 | 00 00 00 08 00 00 00 00 00 00 09 30", "28 60 00 01 23 45 00 00 03 00"},
      {4, "15 00 00 00 0C 00 | 00 00 00 08 00 00 00 00 00 00 09 30", "28 60 00 01 23 45 00 00 03 00"},
      {8,
       "15 10 00 00 14 00 | 00 00 00 08 00 00 00 00 00 00 09 30 23 06 00 00 00 00 00 80;"
       "15 10 00 00 14 00 | 00 00 00 08 00 00 00 00 00 00 09 30 01 06 20 07 00 00 00 00",
       "28 60 00 01 23 45 00 00 03 00"},
      {5, "4B 00 00 00 00 00 00 00 00 00 |", "D8 00 00 01 23 45 00 00 00 03 00 00"},
      {6, "4B 00 00 00 00 00 00 00 00 00 |", "D4 00 00 01 23 45 00 00 03 00"},
      {7, "4B 00 00 00 00 00 00 00 00 00 |;15 10 00 00 08 00 | 00 00 00 00 00 00 00 00 00 00 09 30",
       "D4 00 00 01 23 45 00 00 03 00"},
  };
  auto drive = AddDrive(0, MakeDisc({disc}), 0, 0);
  drive->SetAddress({0, 0, 0, 3});  // LUN 3: READ(10) carries it in byte 1
  for (auto r : {FakeRead::VendorD8, FakeRead::VendorD4}) drive->SetAnswer(r, FakeAnswer::Audio);
  ASSERT_TRUE(CdSetupLayer(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    TCdOpenRequest open;
    open.lun = 3;
    open.method = uint8_t(c.method);
    const int slot = CdOpenSlot(&open);
    ASSERT_NE(slot, 0);
    drive->ClearCommands();
    auto r = CdNewReadRequest(3);
    r->firstLba = 0x012345;
    r->sectorCount = 3;
    CdReadSectors(slot, r.get());  // past the disc's end: the drive refuses, the commands are what count
    std::string seen;
    for (const auto& command : drive->Commands()) {
      if (!seen.empty()) seen += ";";
      seen += rztest::ToHex(command.cdb);
      if (command.cdb[0] != 0xBE && command.cdb[0] != 0x28 && command.cdb[0] != 0xD8 && command.cdb[0] != 0xD4)
        seen += " | " + rztest::ToHex(command.dataOut);
    }
    std::string expected = c.prepare;
    if (!expected.empty()) expected += ";";
    expected += c.read;
    auto normal = [](std::string s) {
      std::string out;
      for (char ch : s)
        if (ch != ' ') out += char(std::toupper(static_cast<unsigned char>(ch)));
      return out;
    };
    EXPECT_EQ(normal(seen), normal(expected));
    EXPECT_TRUE(CdCloseSlot(slot));
  }
}

TEST_F(CdLayer, SlotsAreTakenInTurnAndNeverTwiceForOneDevice) {
  // Seventeen drives: two full adapters and one more.
  for (int i = 0; i < 17; ++i) AddDrive(i, MakeDisc({disc}), i / 8, i % 8);
  ASSERT_TRUE(CdSetupLayer(1));
  auto open = [](int i) {
    TCdOpenRequest r;
    r.adapter = uint8_t(i / 8);
    r.target = uint8_t(i % 8);
    return CdOpenSlot(&r);
  };
  for (int i = 0; i < 16; ++i) ASSERT_EQ(open(i), i + 1);
  EXPECT_EQ(open(16), 0) << "all sixteen slots are taken";
  EXPECT_EQ(open(3), 0) << "a device already has its slot";
  ASSERT_TRUE(CdCloseSlot(5));
  EXPECT_FALSE(CdCloseSlot(5));
  // The search starts at the slot taken last (16) and wraps round to the free one.
  EXPECT_EQ(open(16), 5);
  EXPECT_EQ(Word(Block() + cdblock::kNextSlotWord), 4u);
  for (int slot = 1; slot <= 16; ++slot) EXPECT_TRUE(CdCloseSlot(slot));

  // Requests the layer refuses.
  TCdOpenRequest request;
  EXPECT_EQ(CdOpenSlot(nullptr), 0);
  request.version = 2;
  EXPECT_EQ(CdOpenSlot(&request), 0);
  request.version = 1;
  request.size = 15;
  EXPECT_EQ(CdOpenSlot(&request), 0);
  request.size = 16;
  request.target = 7;
  request.adapter = 2;  // no such device
  EXPECT_EQ(CdOpenSlot(&request), 0);
  request.adapter = 0;
  request.method = 200;  // an unknown method: found at the first read
  const int slot = CdOpenSlot(&request);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(Slot(slot)[cdblock::kMethod], 0);
  EXPECT_TRUE(CdCloseSlot(slot));
  ASSERT_TRUE(CdSetupLayer(0));
  EXPECT_EQ(open(0), 0) << "no slot without a started layer";
}

TEST_F(CdLayer, TheListHoldsEightDrivesInTheOrderFound) {
  // Ten drives on two adapters, added out of order.
  for (int i = 9; i >= 0; --i) AddDrive(i, MakeDisc({disc}), i % 2, i / 2);
  CdInitialize();
  std::vector<std::pair<int, int>> listed;
  for (const tagCDItem& item : CdDriveList()) listed.push_back({item.adapter, item.target});
  // Adapters in turn, targets within each; the list ends at eight.
  EXPECT_EQ(listed, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}, {1, 2}}));
  EXPECT_EQ(system.OpenHandles(), 8) << "each listed drive keeps one handle, the others none";
}

TEST_F(CdLayer, OptionsAndModes) {
  auto drive = AddDrive(0, MakeDisc({disc}));
  CdInitialize();
  const int slot = CdDriveList().at(0).slot;
  EXPECT_EQ(CdSetSlotOption(slot, kCdOptionTocAddressForm, 1), 1);
  EXPECT_EQ(Word(Slot(slot) + cdblock::kTocMsf), 1u);
  drive->ClearCommands();
  uint8_t toc[kCdTocBytes] = {};
  ASSERT_EQ(CdReadToc(slot, toc), kCdOk);
  EXPECT_EQ(drive->Commands().at(0).cdb, rztest::Hex("43 02 00 00 00 00 00 03 24 00"));
  EXPECT_EQ(toc[9], 0) << "MSF: minutes";
  EXPECT_EQ(toc[10], 2) << "MSF: the two seconds before address 0";
  EXPECT_EQ(CdSetSlotOption(slot, kCdOptionTocAddressForm, 0), 1);
  drive->ClearCommands();
  ASSERT_EQ(CdReadToc(slot, toc), kCdOk);
  EXPECT_EQ(drive->Commands().at(0).cdb, rztest::Hex("43 00 00 00 00 00 00 03 24 00"));
  EXPECT_EQ(CdSetSlotOption(slot, 35, 1), 0);
  EXPECT_EQ(CdSetSlotOption(0, kCdOptionTocAddressForm, 1), 0);
  EXPECT_EQ(CdSetSlotOption(17, kCdOptionTocAddressForm, 1), 0);
  const int freeSlot = slot % 16 + 1;
  EXPECT_EQ(CdSetSlotOption(freeSlot, kCdOptionTocAddressForm, 1), 0);
  EXPECT_EQ(CdReadToc(freeSlot, toc), kCdFailed);
  EXPECT_EQ(CdReadToc(0, toc), kCdFailed);
  auto r = CdNewReadRequest(1);
  EXPECT_EQ(CdReadSectors(freeSlot, r.get()), kCdFailed);
  EXPECT_EQ(CdReadSectors(17, r.get()), kCdFailed);
  EXPECT_FALSE(CdCloseSlot(freeSlot));
  EXPECT_FALSE(CdCloseSlot(0));
  // A request larger than its room, or more sectors than one command can carry.
  r->sectorCount = 2;
  EXPECT_EQ(CdReadSectors(slot, r.get()), kCdFailed);
  auto big = CdNewReadRequest(300);
  big->sectorCount = 256;
  EXPECT_EQ(CdReadSectors(slot, big.get()), kCdFailed);
  EXPECT_EQ(CdNewReadRequest(UINT32_MAX / kCdSectorBytes + 1), nullptr);
  EXPECT_TRUE(CdSetupLayer(2));
  EXPECT_TRUE(CdSetupLayer(3));
  EXPECT_FALSE(CdSetupLayer(4));
  EXPECT_FALSE(CdSetupLayer(-1));
}

TEST_F(CdLayer, WithoutDrivesThereIsNoProviderAndNoList) {
  CdInitialize();
  EXPECT_EQ(CdProviderKind(), cpNone);
  EXPECT_TRUE(CdDriveList().empty());
  EXPECT_EQ(CdDriveIndexForFile(dir / "x.cda"), -1);
  EXPECT_EQ(Word(Block() + cdblock::kSizeWord), 1804u) << "the layer starts all the same";
}

TEST_F(CdLayer, TheDriveOfATrackFileIsTheDriveItLiesOn) {
  AddDrive(0, MakeDisc({disc}), 0, 0);
  auto second = AddDrive(3, MakeDisc({disc}), 0, 1);
  CdInitialize();
  ASSERT_EQ(CdDriveList().size(), 2u);
  EXPECT_EQ(CdDriveList()[1].letter, 3);
  const std::string file = WriteTrackFile("Track01.cda", 1);
  EXPECT_EQ(CdDriveIndexForFile(file), 0) << "a file on no drive is read from the first";
  EXPECT_EQ(CdDriveIndexForFile(""), 0);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  second->SetMountedDevice(st.st_dev);
  EXPECT_EQ(CdDriveIndexForFile(file), 1);
  EXPECT_EQ(CdDriveIndexForFile(dir / "missing.cda"), 0);
}

// Another holder of a slot's lock (a thread here, a process elsewhere) makes the slot's operations give up
// after ten seconds.
TEST_F(CdLayer, ASlotLockHeldElsewhereTimesOut) {
  AddDrive(0, MakeDisc({disc}));
  CdInitialize();
  const int slot = CdDriveList().at(0).slot;
  char name[80];
  std::snprintf(name, sizeof name, "%s%02d", kCdSlotMutexPrefix, slot - 1);
  platform::NamedMutex lock;
  ASSERT_TRUE(lock.Create(name));
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    ASSERT_EQ(lock.Wait(0), platform::LockResult::Acquired);
    held = true;
    while (!release) std::this_thread::yield();
    lock.Release();
  });
  while (!held) std::this_thread::yield();

  platform::VirtualClock clock(0);
  platform::ScopedClock clockInstalled(clock);
  struct Attempt {
    const char* what;
    std::function<int()> call;
    int failed;
  };
  auto request = CdNewReadRequest(1);
  request->sectorCount = 1;
  uint8_t toc[kCdTocBytes];
  const Attempt attempts[] = {
      {"read", [&] { return CdReadSectors(slot, request.get()); }, kCdFailed},
      {"table of contents", [&] { return CdReadToc(slot, toc); }, kCdFailed},
      {"option", [&] { return CdSetSlotOption(slot, kCdOptionTocAddressForm, 1); }, kCdFailed},
      {"close", [&] { return int(CdCloseSlot(slot)); }, 0},
  };
  for (const Attempt& a : attempts) {
    SCOPED_TRACE(a.what);
    std::atomic<int> result{-1};
    std::thread caller([&] { result = a.call(); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(9999);
    EXPECT_EQ(result.load(), -1);
    clock.Advance(1);
    caller.join();
    EXPECT_EQ(result.load(), a.failed);
  }
  EXPECT_EQ(Word(Slot(slot) + cdblock::kInUse), 1u) << "a close that timed out changed the slot";
  release = true;
  holder.join();
}

}  // namespace
