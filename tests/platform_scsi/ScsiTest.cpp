// SCSI pass-through: the real system's view of a folder of device nodes and what SG_IO answers for a node
// that is no SCSI device; CUE sheets read into discs; and the fake drive's answers (table of contents in
// both address forms, block sizes, unit attentions), which the CD tests rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/scsi/CueSheet.h"
#include "platform/scsi/FakeCdDrive.h"
#include "platform/scsi/LinuxScsi.h"
#include "tests/support/TestSupport.h"

using namespace platform::scsi;

namespace {

// Each name becomes an empty regular file. Only "sr0", "sr3" and "sr12" come back as drives; "sr",
// "sr01", "sra", "sr1x", "sda" and "sr256" are left out.
TEST(LinuxScsi, DrivesAreTheSrNodesOfTheFolder) {
  rztest::TempDir dev;
  for (const char* name : {"sr0", "sr12", "sr3", "sr", "sr01", "sra", "sda", "sr256", "sr1x"})
    rztest::WriteFileText(dev / name, "");
  LinuxScsiSystem system(dev.path());
  // The list is in numeric order: as text, "sr12" would sort before "sr3", but here it comes last.
  EXPECT_EQ(system.ListCdDrives(), (std::vector<int>{0, 3, 12}));
  EXPECT_EQ(system.DevicePath(12), dev / "sr12");
  // A plain file in the folder has a name that counts as a drive, yet DriveOfFile still answers -1
  // for it.
  EXPECT_EQ(system.DriveOfFile(dev / "sr0"), -1) << "a regular file is no drive's file system";
  // Drive 7 has no node in the folder, and -1 is no drive number, so both opens give null instead
  // of a handle.
  EXPECT_EQ(system.Open(7, false), nullptr);
  EXPECT_EQ(system.Open(-1, false), nullptr);
  // A folder that does not exist gives an empty list, not a failure.
  EXPECT_EQ(LinuxScsiSystem(dev / "missing").ListCdDrives(), std::vector<int>{});
}

// A node that is no SCSI device opens, but the pass-through refuses it: the request never reached a drive.
TEST(LinuxScsi, PassThroughToSomethingElseFails) {
  rztest::TempDir dev;
  // The node is a regular file with text in it, so opening it succeeds and only the pass-through
  // request is refused.
  rztest::WriteFileText(dev / "sr0", "not a drive");
  LinuxScsiSystem system(dev.path());
  // Both open modes are tried, and the refusal must come back the same in each.
  for (bool readWrite : {true, false}) {
    auto drive = system.Open(0, readWrite);
    ASSERT_NE(drive, nullptr);
    uint8_t answer[36];
    // This is a six-byte INQUIRY command (opcode 0x12) whose allocation length in byte 4 matches
    // the 36-byte answer buffer.
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    const ScsiResult r = drive->Execute(inquiry, 6, DataDirection::In, answer, 36, 2000);
    EXPECT_FALSE(r.Succeeded());
    // A nonzero error shows that the request failed in the system call, not with a status sent
    // back by a drive.
    EXPECT_NE(r.error, 0);
    ScsiAddress address;
    EXPECT_FALSE(drive->GetAddress(address));
  }
}

// In fixed sense data (response code 0x70) the sense key sits in byte 2. In descriptor sense data
// (0x72) it sits in byte 1. Key 6 is UNIT ATTENTION and key 5 is ILLEGAL REQUEST.
TEST(ScsiResultTest, SenseKeysOfBothFormats) {
  ScsiResult fixed;
  fixed.status = kStatusCheckCondition;
  fixed.sense[0] = 0x70;
  fixed.sense[2] = 0x06;
  fixed.senseLength = 18;
  EXPECT_TRUE(fixed.UnitAttention());
  // The copy keeps the CHECK CONDITION status and sense length, so only the format and the key
  // differ from the fixed case.
  ScsiResult descriptor = fixed;
  std::memset(descriptor.sense, 0, sizeof descriptor.sense);
  descriptor.sense[0] = 0x72;
  descriptor.sense[1] = 0x05;
  EXPECT_EQ(descriptor.SenseKey(), kSenseIllegalRequest);
  EXPECT_FALSE(descriptor.UnitAttention());
  // CHECK CONDITION with no sense bytes gives sense key 0.
  ScsiResult none;
  none.status = kStatusCheckCondition;
  EXPECT_EQ(none.SenseKey(), 0);
  // An ENODEV error alone, with the status left as it is, marks the drive as gone and the command
  // as failed.
  ScsiResult gone;
  gone.error = ENODEV;
  EXPECT_TRUE(gone.DriveGone());
  EXPECT_FALSE(gone.Succeeded());
}

TEST(CueSheetTest, SheetsThatAreReadAndSheetsThatAreNot) {
  struct Case {
    std::string what;
    std::string text;
    std::vector<CueFile> files;  // empty: refused
  };
  // Starts are in sectors counted from INDEX 01 at 75 frames a second. For example, 00:02:10 is
  // 2*75+10 = 160, and 01:00:00 in b.bin is 4500, counted within that file. The INDEX 00 line and
  // the FLAGS line do not change the track. MODE1/2352 marks a data track.
  const std::vector<Case> cases = {
      {"one file, two tracks",
       "REM made by hand\nFILE \"disc image.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    FLAGS DCP\n    INDEX 00 00:02:00\n    INDEX 01 00:02:10\n",
       {{"disc image.bin", {{1, false, 0}, {2, false, 160}}}}},
      {"two files and a data track, lower case",
       "file a.bin binary\ntrack 1 audio\nindex 1 00:00:00\nfile b.bin binary\ntrack 2 mode1/2352\nindex 01 01:00:00\n",
       {{"a.bin", {{1, false, 0}}}, {"b.bin", {{2, true, 4500}}}}},
      {"CR LF line ends", "FILE x.bin BINARY\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n", {{"x.bin", {{1, false, 0}}}}},
      {"a track without INDEX 01", "FILE x.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n", {}},
      {"TRACK before FILE", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"WAVE files", "FILE x.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"2048-byte sectors", "FILE x.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", {}},
      {"numbers that fall", "FILE x.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:01:00\n", {}},
      {"starts that fall", "FILE x.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n", {}},
      {"frame 75", "FILE x.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", {}},
      {"second 60", "FILE x.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", {}},
      {"track 100", "FILE x.bin BINARY\nTRACK 100 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"two INDEX 01", "FILE x.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 01 00:00:01\n", {}},
      {"a file without tracks", "FILE x.bin BINARY\nFILE y.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}},
      {"nothing", "REM only\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CueFile> files;
    std::string error;
    const bool ok = ParseCueSheet(c.text, files, error);
    // The parse must succeed exactly when files are expected. On a mismatch, the parser's error is
    // printed.
    ASSERT_EQ(ok, !c.files.empty()) << error;
    if (!ok) {
      // Every refused sheet must say why.
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_EQ(files.size(), c.files.size());
    for (size_t f = 0; f < files.size(); ++f) {
      EXPECT_EQ(files[f].name, c.files[f].name);
      ASSERT_EQ(files[f].tracks.size(), c.files[f].tracks.size());
      for (size_t t = 0; t < files[f].tracks.size(); ++t) {
        EXPECT_EQ(files[f].tracks[t].number, c.files[f].tracks[t].number);
        EXPECT_EQ(files[f].tracks[t].data, c.files[f].tracks[t].data);
        EXPECT_EQ(files[f].tracks[t].start, c.files[f].tracks[t].start);
      }
    }
  }
}

TEST(CueSheetTest, ADiscIsItsFilesEndToEnd) {
  rztest::TempDir dir;
  // a.bin is three sectors and 100 bytes long, and b.bin is exactly two sectors. Their byte
  // patterns differ, so any byte out of place shows.
  std::vector<uint8_t> a(3 * kRawSectorBytes + 100), b(2 * kRawSectorBytes);
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(200 - i);
  rztest::WriteFileBytes(dir / "a.bin", a);
  rztest::WriteFileBytes(dir / "b.bin", b);
  // The first FILE is named relative to the sheet's folder and the second by an absolute path, so
  // both forms are resolved. The INDEX times are frames: 00:00:02 is sector 2 of a.bin.
  rztest::WriteFileText(dir / "disc.cue", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                                          "INDEX 01 00:00:02\nFILE \"" + dir.path() + "/b.bin\" BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:01\n");
  std::string error;
  auto disc = LoadCueSheet(dir / "disc.cue", error);
  ASSERT_TRUE(disc) << error;
  // a.bin takes four sectors (the last padded), b.bin two.
  EXPECT_EQ(disc->LeadOut(), 6u);
  ASSERT_EQ(disc->Tracks().size(), 3u);
  // A track's disc start is its file's first sector plus its INDEX 01 offset. Track 3 starts at 4
  // + 1 = 5.
  EXPECT_EQ(disc->Tracks()[1].start, 2u);
  EXPECT_EQ(disc->Tracks()[2].start, 5u);
  std::vector<uint8_t> sectors(6 * kRawSectorBytes);
  ASSERT_TRUE(disc->ReadSectors(0, 6, sectors.data()));
  EXPECT_TRUE(std::equal(a.begin(), a.end(), sectors.begin()));
  // The bytes from the end of a.bin to the end of its fourth sector read back as zeros.
  EXPECT_TRUE(std::all_of(sectors.begin() + a.size(), sectors.begin() + 4 * kRawSectorBytes, [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), sectors.begin() + 4 * kRawSectorBytes));
  // Sectors 5 and 6 reach past the lead-out at 6, so the read is refused.
  EXPECT_FALSE(disc->ReadSectors(5, 2, sectors.data()));

  rztest::WriteFileText(dir / "missing.cue", "FILE gone.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  EXPECT_FALSE(LoadCueSheet(dir / "missing.cue", error));
  // b.bin has only two sectors, so a track starting at sector 2 has no data.
  rztest::WriteFileText(dir / "past.cue", "FILE b.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:02\n");
  EXPECT_FALSE(LoadCueSheet(dir / "past.cue", error)) << "a track past the end of its file";
  // The sheet file itself does not exist.
  EXPECT_FALSE(LoadCueSheet(dir / "none.cue", error));
}

// The table of contents a fake drive answers, against addresses worked out here: LBA, and MSF (75 frames
// a second, 150 frames before address 0).
TEST(FakeCdDriveTest, TableOfContentsInBothForms) {
  FakeDisc disc;
  // AppendSectors answers the first sector of what it appended: 0 here. Track 2 gets 4500*2352/100
  // bytes, which is 45 sectors from sector 100, so the lead-out is at 145 (0x91).
  disc.AddTrack({1, false, disc.AppendSectors(std::vector<uint8_t>(100 * kRawSectorBytes))});
  disc.AddTrack({2, true, disc.AppendSectors(std::vector<uint8_t>(4500 * kRawSectorBytes / 100))});
  FakeCdDrive drive;
  drive.InsertDisc(disc);
  uint8_t toc[64] = {};
  // This is READ TOC (0x43), format 0, with the MSF bit of byte 1 clear and an allocation length
  // of 64 in byte 8.
  const uint8_t lba[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 64, 0};
  ScsiResult r = drive.Execute(lba, 10, DataDirection::In, toc, 64);
  ASSERT_TRUE(r.Succeeded());
  // The answer is a 4-byte header and three 8-byte descriptors: one for each track and one for the
  // lead-out (0xAA).
  EXPECT_EQ(r.transferred, 4u + 3 * 8);
  EXPECT_EQ(rztest::ToHex({toc, toc + 28}),
            rztest::ToHex(rztest::Hex("00 1A 01 02  00 10 01 00 00 00 00 00  00 14 02 00 00 00 00 64  00 14 AA 00 00 00 00 91")));
  // Byte 1 = 2 sets the MSF bit.
  const uint8_t msf[10] = {0x43, 2, 0, 0, 0, 0, 0, 0, 64, 0};
  ASSERT_TRUE(drive.Execute(msf, 10, DataDirection::In, toc, 64).Succeeded());
  // Track 2 at 100 + 150 = 250 frames: 3 seconds and 25 frames; the lead-out at 295: 3 seconds, 70 frames.
  EXPECT_EQ(rztest::ToHex({toc + 4, toc + 28}),
            rztest::ToHex(rztest::Hex("00 10 01 00 00 00 02 00  00 14 02 00 00 00 03 19  00 14 AA 00 00 00 03 46")));
  const uint8_t shortAllocation[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 6, 0};
  // An allocation length of 6 cuts the answer to 6 bytes even though the buffer holds 64.
  EXPECT_EQ(drive.Execute(shortAllocation, 10, DataDirection::In, toc, 64).transferred, 6u);
}

TEST(FakeCdDriveTest, BlockSizeUnitAttentionAndEmptyTray) {
  FakeDisc disc;
  disc.AddTrack({1, false, disc.AppendSectors(std::vector<uint8_t>(2 * kRawSectorBytes, 0x42))});
  FakeCdDrive drive;
  const uint8_t ready[6] = {0, 0, 0, 0, 0, 0};
  // TEST UNIT READY (opcode 0) with an empty tray answers NOT READY.
  EXPECT_EQ(drive.Execute(ready, 6, DataDirection::None, nullptr, 0).SenseKey(), kSenseNotReady);
  // The second argument makes this insertion raise a unit attention, as the next three commands
  // show.
  drive.InsertDisc(disc, true);
  uint8_t inquiry[36];
  const uint8_t inq[6] = {0x12, 0, 0, 0, 36, 0};
  EXPECT_TRUE(drive.Execute(inq, 6, DataDirection::In, inquiry, 36).Succeeded()) << "INQUIRY does not report it";
  EXPECT_TRUE(drive.Execute(ready, 6, DataDirection::None, nullptr, 0).UnitAttention());
  EXPECT_TRUE(drive.Execute(ready, 6, DataDirection::None, nullptr, 0).Succeeded()) << "reported once";

  std::vector<uint8_t> data(kRawSectorBytes);
  // READ(10) of one block at LBA 1 is refused under the block size in force before the MODE
  // SELECT.
  const uint8_t read10[10] = {0x28, 0, 0, 0, 0, 1, 0, 0, 1, 0};
  EXPECT_EQ(drive.Execute(read10, 10, DataDirection::In, data.data(), kRawSectorBytes).SenseKey(), kSenseIllegalRequest);
  // This MODE SELECT parameter list is a 4-byte header giving a block descriptor length of 8, then
  // the descriptor. Its last three bytes hold the block length 0x000930, which is 2352.
  uint8_t raw[12] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
  // MODE SELECT(6) (0x15) with a parameter list length of 12 in byte 4.
  const uint8_t select[6] = {0x15, 0, 0, 0, 12, 0};
  ASSERT_TRUE(drive.Execute(select, 6, DataDirection::Out, raw, 12).Succeeded());
  EXPECT_EQ(drive.BlockSize(), 2352u);
  const ScsiResult r = drive.Execute(read10, 10, DataDirection::In, data.data(), kRawSectorBytes);
  EXPECT_TRUE(r.Succeeded());
  EXPECT_EQ(r.transferred, kRawSectorBytes);
  // Every byte of the disc was filled with 0x42.
  EXPECT_EQ(data[0], 0x42);
  uint8_t odd[12] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x02, 0x00};
  // A block length of 0x000200 (512) is refused.
  EXPECT_FALSE(drive.Execute(select, 6, DataDirection::Out, odd, 12).Succeeded()) << "block size 512";
  const uint8_t bad[6] = {0xFF, 0, 0, 0, 0, 0};
  // An unknown opcode answers ILLEGAL REQUEST.
  EXPECT_EQ(drive.Execute(bad, 6, DataDirection::None, nullptr, 0).SenseKey(), kSenseIllegalRequest);
}

}  // namespace
