// The request-block emulation over SCSI pass-through: its table of drives and adapters, the three kinds
// of request, INQUIRY from the table, failed commands, a changed disc and a drive that goes away.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/cd/AspiEmulation.h"
#include "tests/audio_cd/CdTestSupport.h"

using namespace cdtest;

namespace {

// Builds an execute-command block for the given adapter, with target and LUN as a fresh block has
// them, and copies in the CDB with its length. It sends the block and returns it by value so a
// test can read status, targetStatus and sense afterwards; 14 bytes of sense room are asked for.
TAspiRequest Execute(uint8_t adapter, const std::vector<uint8_t>& cdb, uint8_t flags, uint8_t* data, uint32_t length) {
  TAspiRequest r;
  r.command = kAspiExecuteCommand;
  r.adapter = adapter;
  r.flags = flags;
  r.data = data;
  r.dataLength = length;
  r.senseLength = 14;
  r.cdbLength = uint8_t(cdb.size());
  std::memcpy(r.cdb, cdb.data(), cdb.size());
  EmuSendCommand(&r);
  return r;
}

// Builds a 12-byte READ CD command: the LBA goes big-endian into bytes 2..5 and the count into
// byte 8 alone, so at most 255 sectors; lba 0x012345 gives 00 01 23 45.
std::vector<uint8_t> ReadCd(uint32_t lba, uint8_t count) {
  return {0xBE, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0, 0, count, 0xF0, 0, 0};
}

class AspiEmulation : public CdFixture {
protected:
  // Shuts the emulation down before the base fixture's teardown, so a table built by
  // EmuInitialize, and any handle it holds, do not carry into the next test.
  void TearDown() override {
    EmuShutdown();
    CdFixture::TearDown();
  }
};

// The adapter count runs up to the highest host number among the drives, adapter 0 always counted, so
// that adapters 0 .. count - 1 reach every drive.
TEST_F(AspiEmulation, AdaptersReachEveryDrive) {
  struct Case {
    std::vector<int> hosts;
    unsigned info;
  };
  // Each expected support word is 0x100 plus the adapter count, which is the highest host plus one
  // and never less than one: no drives gives 1 (0x101), hosts {1, 3} give 4 (0x104), host 254
  // gives 255 (0x1FF).
  for (const Case& c : std::vector<Case>{{{}, 0x101}, {{1}, 0x102}, {{0, 1, 2}, 0x103}, {{1, 3}, 0x104}, {{254}, 0x1FF}}) {
    SCOPED_TRACE(testing::PrintToString(c.hosts));
    // Each case starts a fresh fake system, and EmuShutdown at the loop's end lets the next
    // EmuInitialize build its table anew, since a second call while built returns 0.
    system = FakeScsiSystem();
    for (size_t i = 0; i < c.hosts.size(); ++i) AddDrive(int(i), MakeDisc({std::vector<uint8_t>(kCdSectorBytes)}), c.hosts[i]);
    EXPECT_EQ(EmuInitialize(), int(c.hosts.size()));
    EXPECT_EQ(EmuInitialize(), 0) << "built once";
    EXPECT_EQ(EmuDrivesFound(), !c.hosts.empty());
    EXPECT_EQ(EmuGetSupportInfo(), c.info);
    const uint8_t count = uint8_t(c.info & 0xFF);
    for (int host : c.hosts) {
      TAspiRequest q;
      q.command = kAspiGetDeviceType;
      q.adapter = uint8_t(host);
      EXPECT_EQ(EmuSendCommand(&q), kAspiDone);
      EXPECT_EQ(q.deviceType, kCdRomDeviceType);
    }
    TAspiRequest beyond;
    beyond.command = kAspiHostAdapterInquiry;
    // The adapter number equal to the count is the first one out of range, yet the inquiry still
    // fills in the count.
    beyond.adapter = count;
    EXPECT_EQ(EmuSendCommand(&beyond), kAspiNoSuchAdapter);
    EXPECT_EQ(beyond.adapterCount, count);
    EmuShutdown();
  }
  // A drive on a host number that does not fit the adapter byte is not in the table.
  system = FakeScsiSystem();
  AddDrive(0, MakeDisc({std::vector<uint8_t>(kCdSectorBytes)}), 255);
  EXPECT_EQ(EmuInitialize(), 0);
  EXPECT_FALSE(EmuDrivesFound());
}

TEST_F(AspiEmulation, HostAdapterInquiryAndDeviceTypes) {
  // One drive with letter 4 on host 1, target 2, so the adapter count is 2.
  AddDrive(4, MakeDisc({std::vector<uint8_t>(kCdSectorBytes)}), 1, 2);
  ASSERT_EQ(EmuInitialize(), 1);
  TAspiRequest a;
  a.command = kAspiHostAdapterInquiry;
  a.adapter = 1;
  EXPECT_EQ(EmuSendCommand(&a), kAspiDone);
  EXPECT_EQ(a.adapterCount, 2);
  EXPECT_EQ(a.scsiId, 7);
  EXPECT_EQ(std::string(a.adapterId, 16), "SCSI Adapter 1  ");
  EXPECT_EQ(a.unique[3], 8);
  // Bytes 4..7 of the unique area, read little-endian, must give 65536.
  EXPECT_EQ(a.unique[4] | a.unique[5] << 8 | a.unique[6] << 16 | a.unique[7] << 24, 65536);

  struct Query {
    uint8_t adapter, target, lun;
    unsigned status;
    uint8_t type;
  };
  // Only the drive's exact adapter and target with LUN 0 answer, with type 5; every other address
  // gives no-such-device and type 31.
  for (const Query& q : {Query{1, 2, 0, kAspiDone, 5}, Query{1, 2, 1, kAspiNoSuchDevice, 31},
                         Query{0, 2, 0, kAspiNoSuchDevice, 31}, Query{1, 3, 0, kAspiNoSuchDevice, 31}}) {
    TAspiRequest r;
    r.command = kAspiGetDeviceType;
    r.adapter = q.adapter;
    r.target = q.target;
    r.lun = q.lun;
    EXPECT_EQ(EmuSendCommand(&r), q.status);
    EXPECT_EQ(r.deviceType, q.type);
  }
  EXPECT_EQ(EmuDriveLetter(1, 2, 0), 4);
  EXPECT_EQ(EmuDriveLetter(1, 3, 0), -1);
  EXPECT_EQ(EmuSendCommand(nullptr), kAspiFailed);
  TAspiRequest unknown;
  unknown.command = 9;
  EXPECT_EQ(EmuSendCommand(&unknown), kAspiFailed);
  // Adapter 0 holds no drive in this test, so the execute request fails.
  TAspiRequest stranger = Execute(0, ReadCd(0, 1), kAspiDataIn, nullptr, 0);
  EXPECT_EQ(stranger.status, kAspiFailed) << "a command to an address no drive has";
}

TEST_F(AspiEmulation, InquiryIsAnsweredFromTheTable) {
  auto drive = AddDrive(0, MakeDisc({std::vector<uint8_t>(kCdSectorBytes)}));
  ASSERT_EQ(EmuInitialize(), 1);
  // With the log cleared and the drive marked gone, any INQUIRY that reached the drive would show
  // up in Commands(), which must still be empty at the end.
  drive->ClearCommands();
  drive->SetGone(true);  // busy, or gone: the table answers all the same
  uint8_t answer[64];
  std::memset(answer, 0xEE, sizeof answer);
  // Sends INQUIRY (0x12) with allocation length 64 in byte 4; the 0xEE fill shows which bytes were
  // written.
  TAspiRequest r = Execute(0, {0x12, 0, 0, 0, 64, 0}, kAspiDataIn, answer, 64);
  EXPECT_EQ(r.status, kAspiDone);
  EXPECT_EQ(answer[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer + 8), 8), "RZFAKE  ");
  EXPECT_EQ(answer[36], 0xEE) << "only the 36 stored bytes are written";
  uint8_t small[10];
  std::memset(small, 0xEE, sizeof small);
  // Allocation length 8 into a 10-byte buffer: bytes 8 and 9 must keep their fill.
  EXPECT_EQ(Execute(0, {0x12, 0, 0, 0, 8, 0}, kAspiDataIn, small, 8).status, kAspiDone);
  EXPECT_EQ(small[8], 0xEE) << "a short buffer is not overrun";
  EXPECT_TRUE(drive->Commands().empty());
}

TEST_F(AspiEmulation, ACommandTheDriveRefusesHasFailed) {
  // Three sectors of 9s: reading 2 sectors from lba 1 ends on the last sector and works. Reading 2
  // from lba 2 runs past the end, and the fake drive answers CHECK CONDITION (target status 2).
  auto drive = AddDrive(0, MakeDisc({std::vector<uint8_t>(3 * kCdSectorBytes, 9)}));
  ASSERT_EQ(EmuInitialize(), 1);
  std::vector<uint8_t> data(2 * kCdSectorBytes);
  TAspiRequest good = Execute(0, ReadCd(1, 2), kAspiDataIn, data.data(), uint32_t(data.size()));
  EXPECT_EQ(good.status, kAspiDone);
  EXPECT_EQ(data[0], 9);
  TAspiRequest past = Execute(0, ReadCd(2, 2), kAspiDataIn, data.data(), uint32_t(data.size()));
  EXPECT_EQ(past.status, kAspiFailed) << "CHECK CONDITION counted as done";
  EXPECT_EQ(past.targetStatus, 2);
  EXPECT_EQ(past.sense[2] & 0x0F, 5) << "the drive's sense data reaches the block";
  EXPECT_EQ(past.sense[12], 0x21);
  // The direction follows the flags: a MODE SELECT list goes out to the drive.
  uint8_t list[12] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
  EXPECT_EQ(Execute(0, {0x15, 0, 0, 0, 12, 0}, kAspiDataOut, list, 12).status, kAspiDone);
  EXPECT_EQ(drive->BlockSize(), 2352u);
  EXPECT_EQ(drive->Commands().back().dataOut, std::vector<uint8_t>(list, list + 12));
}

TEST_F(AspiEmulation, AChangedDiscIsProbedAndTheCommandSentAgain) {
  auto drive = AddDrive(0, MakeDisc({std::vector<uint8_t>(kCdSectorBytes, 1)}));
  ASSERT_EQ(EmuInitialize(), 1);
  // The new disc is flagged as changed, so the first read fails at the drive; the emulation then
  // sends INQUIRY (0x12) and repeats the read, which gives BE, 12, BE.
  drive->InsertDisc(MakeDisc({std::vector<uint8_t>(kCdSectorBytes, 2)}), true);
  drive->ClearCommands();
  std::vector<uint8_t> data(kCdSectorBytes);
  EXPECT_EQ(Execute(0, ReadCd(0, 1), kAspiDataIn, data.data(), kCdSectorBytes).status, kAspiDone);
  EXPECT_EQ(data[0], 2) << "the new disc";
  EXPECT_EQ(drive->Opcodes(), (std::vector<uint8_t>{0xBE, 0x12, 0xBE}));
  // Only once per command: a drive that keeps failing fails.
  drive->FailNextReads(1);
  drive->ClearCommands();
  EXPECT_EQ(Execute(0, ReadCd(0, 1), kAspiDataIn, data.data(), kCdSectorBytes).status, kAspiFailed);
  EXPECT_EQ(drive->Opcodes(), (std::vector<uint8_t>{0xBE})) << "a medium error is not a changed disc";
}

TEST_F(AspiEmulation, ADriveThatWentAwayFailsUntilItComesBack) {
  auto drive = AddDrive(0, MakeDisc({std::vector<uint8_t>(kCdSectorBytes, 3)}));
  ASSERT_EQ(EmuInitialize(), 1);
  // Opens the drive's handle before any command, so the system counts one open handle.
  EmuEnsureDriveHandle(0, 0, 0);
  EXPECT_EQ(system.OpenHandles(), 1);
  drive->SetGone(true);
  std::vector<uint8_t> data(kCdSectorBytes);
  // Against a gone drive the command fails and the emulation closes the stale handle; once the
  // drive is back, the next command opens a new handle and reads the disc's 3s.
  EXPECT_EQ(Execute(0, ReadCd(0, 1), kAspiDataIn, data.data(), kCdSectorBytes).status, kAspiFailed);
  EXPECT_EQ(system.OpenHandles(), 0) << "the stale handle was released";
  drive->SetGone(false);
  EXPECT_EQ(Execute(0, ReadCd(0, 1), kAspiDataIn, data.data(), kCdSectorBytes).status, kAspiDone);
  EXPECT_EQ(data[0], 3);
}

TEST_F(AspiEmulation, DrivesAreOpenedForReadingWhenWritingIsRefused) {
  // A drive that refuses read-write access is still opened for reading and listed. A drive that
  // refuses any open, or whose address is unknown, is left out of the table.
  auto readOnly = AddDrive(0, MakeDisc({std::vector<uint8_t>(kCdSectorBytes, 4)}), 0, 0);
  readOnly->SetReadWriteRefused(true);
  AddDrive(1, MakeDisc({std::vector<uint8_t>(kCdSectorBytes)}), 0, 1)->SetOpenRefused(true);
  AddDrive(2, MakeDisc({std::vector<uint8_t>(kCdSectorBytes)}), 0, 2)->SetAddressUnknown(true);
  EXPECT_EQ(EmuInitialize(), 1) << "drives that cannot be opened or placed are not in the table";
  EXPECT_EQ(system.OpenHandles(), 0) << "probes keep no handle";
  EXPECT_EQ(EmuDriveLetter(0, 0, 0), 0);
  EXPECT_EQ(EmuDriveLetter(0, 1, 0), -1);
  EXPECT_EQ(EmuDriveLetter(0, 2, 0), -1);
  std::vector<uint8_t> data(kCdSectorBytes);
  EXPECT_EQ(Execute(0, ReadCd(0, 1), kAspiDataIn, data.data(), kCdSectorBytes).status, kAspiDone);
  EXPECT_EQ(data[0], 4);
  // The handle comes from the first command, not from the probe at EmuInitialize, and EmuShutdown
  // closes it and empties the table.
  EXPECT_EQ(system.OpenHandles(), 1);
  EmuShutdown();
  EXPECT_EQ(system.OpenHandles(), 0);
  EXPECT_FALSE(EmuDrivesFound());
  EXPECT_EQ(EmuDriveLetter(0, 0, 0), -1);
}

}  // namespace
