// The stream of a track: its size and edges, requests of 26 sectors that stop exactly at the track's end,
// three attempts per request, and a stream that has ended being brought back by a seek.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/cd/AudioStreamCDA.h"
#include "tests/audio_cd/CdTestSupport.h"

using namespace cdtest;

namespace {

// Each byte depends on its position and on `salt`, so bytes taken from a neighbouring track or the
// wrong offset do not match. The `i / 509` term keeps the pattern from repeating every 256 bytes;
// `salt` tells the tracks apart, so byte 0 of the track (salt 2) is 2.
std::vector<uint8_t> Numbered(uint32_t sectors, uint8_t salt) {
  std::vector<uint8_t> b(size_t(sectors) * kCdSectorBytes);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + i / 509 + salt);
  return b;
}

// The sector counts of the drive's reads (READ CD carries it in byte 8), detection included.
std::vector<int> ReadSizes(const FakeCdDrive& drive) {
  std::vector<int> sizes;
  for (const auto& c : drive.Commands())
    if (c.cdb[0] == 0xBE) sizes.push_back(c.cdb[8]);
  return sizes;
}

// The track under test sits between two other audio tracks, so a read that strays before or past
// its edges brings back bytes that do not compare equal.
class CdStream : public CdFixture {
protected:
  void SetUp() override {
    CdFixture::SetUp();
    before = Numbered(7, 1);
    track = Numbered(60, 2);  // 26 + 26 + 8 sectors
    after = Numbered(5, 3);
    drive = AddDrive(0, MakeDisc({before, track, after}));
    file = std::make_unique<TFileCDA>(WriteTrackFile("Track02.cda", 2));
    ASSERT_FALSE(file->IsUnresolved());
  }
  // The file is released first because `CdFixture::TearDown` expects no joined track files and no
  // open drive handles.
  void TearDown() override {
    file.reset();
    CdFixture::TearDown();
  }
  std::vector<uint8_t> before, track, after;
  std::shared_ptr<FakeCdDrive> drive;
  std::unique_ptr<TFileCDA> file;
};

TEST_F(CdStream, ReadsStopExactlyAtTheEndOfTheTrack) {
  auto stream = file->CreateStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetSize(), 60 * kCdSectorBytes);
  // Only the stream's own reads are counted from here.
  drive->ClearCommands();
  std::vector<uint8_t> got;
  // 7777 is not a multiple of the sector size, so reads straddle sector and request boundaries.
  std::vector<uint8_t> chunk(7777);
  for (;;) {
    const uint32_t n = stream->Read(chunk.data(), uint32_t(chunk.size()));
    got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    if (n < chunk.size()) break;
  }
  EXPECT_TRUE(got == track) << "read " << got.size() << " bytes";
  EXPECT_EQ(stream->Read(chunk.data(), 1), 0u);
  // 60 sectors are split into requests of 26, 26 and 8, so the last request stops at the track's
  // last sector.
  EXPECT_EQ(ReadSizes(*drive), (std::vector<int>{26, 26, 8})) << "a read beyond the track, or a short one";
}

TEST_F(CdStream, SeeksMeetTheEdges) {
  auto stream = file->CreateStream();
  const uint32_t size = stream->GetSize();
  // Position `size` is one past the last byte, so the seek fails.
  EXPECT_FALSE(stream->Seek(size));
  uint8_t b[16];
  EXPECT_EQ(stream->Read(b, 16), 0u) << "a failed seek ends the stream";
  ASSERT_TRUE(stream->Seek(size - 1));
  EXPECT_EQ(stream->Read(b, 16), 1u);
  EXPECT_EQ(b[0], track.back());
  // Sector edges and a point 5 bytes into the second 26-sector request; `min` keeps the expected
  // count right for positions near the end.
  for (uint32_t p : {0u, 1u, kCdSectorBytes - 1, kCdSectorBytes, 26 * kCdSectorBytes + 5, size - 100}) {
    SCOPED_TRACE(p);
    ASSERT_TRUE(stream->Seek(p));
    const uint32_t n = stream->Read(b, 16);
    ASSERT_EQ(n, std::min<uint32_t>(16, size - p));
    EXPECT_EQ(std::memcmp(b, track.data() + p, n), 0);
  }
}

TEST_F(CdStream, EachRequestIsTriedThreeTimes) {
  auto stream = file->CreateStream();
  std::vector<uint8_t> first(26 * kCdSectorBytes);
  ASSERT_EQ(stream->Read(first.data(), uint32_t(first.size())), first.size());  // also finds the method
  // Two failures leave the third attempt, which succeeds.
  drive->FailNextReads(2);
  std::vector<uint8_t> second(26 * kCdSectorBytes);
  ASSERT_EQ(stream->Read(second.data(), uint32_t(second.size())), second.size()) << "two failures are retried";
  EXPECT_TRUE(std::equal(second.begin(), second.end(), track.begin() + first.size()));

  // All three attempts of the next request fail.
  drive->FailNextReads(3);
  std::vector<uint8_t> rest(10 * kCdSectorBytes);
  EXPECT_EQ(stream->Read(rest.data(), uint32_t(rest.size())), 0u) << "three failures end the stream";
  EXPECT_EQ(stream->Read(rest.data(), uint32_t(rest.size())), 0u);
  // A seek that succeeds brings it back.
  ASSERT_TRUE(stream->Seek(52 * kCdSectorBytes));
  // Ten sectors are asked for, but only 8 are left before the track's end.
  EXPECT_EQ(stream->Read(rest.data(), uint32_t(rest.size())), 8 * kCdSectorBytes);
  EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 8 * kCdSectorBytes, track.begin() + 52 * kCdSectorBytes));
}

// The first 4-byte read loads the whole first request of 26 sectors. The next read therefore
// delivers the remaining 26 sectors minus 4 bytes from that request before failing on the second
// one.
TEST_F(CdStream, AReadThatFailsMidwayDeliversWhatCameBefore) {
  auto stream = file->CreateStream();
  uint8_t one[4];
  ASSERT_EQ(stream->Read(one, 4), 4u);
  drive->FailNextReads(100);
  std::vector<uint8_t> all(track.size());
  EXPECT_EQ(stream->Read(all.data(), uint32_t(all.size())), 26 * kCdSectorBytes - 4);
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + 26 * kCdSectorBytes - 4, track.begin() + 4));
  // The seek fails while the drive keeps failing reads, so a seek reads from the drive.
  EXPECT_FALSE(stream->Seek(0)) << "the drive still fails";
  drive->FailNextReads(0);
  EXPECT_TRUE(stream->Seek(0));
}

// Every read method is refused. The stream is still created, but seek and read give nothing.
TEST_F(CdStream, AStreamOverADriveThatCannotReadDeliversNothing) {
  for (auto read : {platform::scsi::FakeRead::ReadCdAll, platform::scsi::FakeRead::ReadCdUserData,
                    platform::scsi::FakeRead::Read10})
    drive->SetAnswer(read, platform::scsi::FakeAnswer::Refuse);
  auto stream = file->CreateStream();
  ASSERT_NE(stream, nullptr);
  uint8_t b[64];
  EXPECT_FALSE(stream->Seek(0));
  EXPECT_EQ(stream->Read(b, 64), 0u);
}

}  // namespace
