// Track files and their tracks: what a ".cda" file must hold, how its track is found in the disc's table
// of contents (including tables that are damaged or hostile), and the errors the reader gives for each.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "audio/WaveReader.h"
#include "tests/audio_cd/CdTestSupport.h"
#include "tests/support/RefusalAssertions.h"

using namespace cdtest;

namespace {

using R = TWaveReader;

// A chunk of a RIFF file.
std::vector<uint8_t> Chunk(const char* id, std::vector<uint8_t> body, uint32_t declared = UINT32_MAX) {
  // `declared` lets the size field differ from the body it carries. An odd body gets one padding
  // byte so the next chunk starts on an even offset.
  std::vector<uint8_t> out;
  Tag(out, id);
  Le32(out, declared == UINT32_MAX ? uint32_t(body.size()) : declared);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() & 1) out.push_back(0);
  return out;
}

// The size field counts the 4-byte form tag plus all chunks.
std::vector<uint8_t> Riff(const char* form, const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body;
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> out;
  Tag(out, "RIFF");
  Le32(out, uint32_t(4 + body.size()));
  Tag(out, form);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Field 0 is the version, set to 1. Bytes 2 and 3 hold the track number little-endian; a chunk
// shorter than 4 bytes keeps only the version.
std::vector<uint8_t> Format(uint16_t track, size_t size = 24) {
  std::vector<uint8_t> f(size, 0);
  f[0] = 1;
  if (size >= 4) {
    f[2] = uint8_t(track);
    f[3] = uint8_t(track >> 8);
  }
  return f;
}

class CdTrackFile : public CdFixture {
protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    rztest::WriteFileBytes(dir / name, bytes);
    return dir / name;
  }
};

// What a track file must hold before it names a track at all.
TEST_F(CdTrackFile, TheFormatChunkDecides) {
  // Track 1 has 20 sectors and track 2 has 30, so the expected `sectorCount` also tells which
  // track was found.
  AddDrive(0, MakeDisc({std::vector<uint8_t>(20 * kCdSectorBytes, 1), std::vector<uint8_t>(30 * kCdSectorBytes, 2)}));
  std::vector<uint8_t> cutShort = Riff("CDDA", {Chunk("fmt ", Format(2))});
  cutShort.resize(cutShort.size() - 3);  // the chunk runs 3 bytes past the end: 21 bytes are there
  std::vector<uint8_t> cutButEnough = Riff("CDDA", {Chunk("fmt ", Format(2, 40))});
  cutButEnough.resize(cutButEnough.size() - 10);  // 30 of its 40 bytes
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    int track;  // the track found; 0: the file is bad
  };
  // The cases show that at least 24 bytes of the chunk must be present in the file, and that the
  // last "fmt " chunk decides even when it is too short.
  const std::vector<Case> cases = {
      {"the usual file", TrackFile(2), 2},
      {"a longer chunk of odd size, then another chunk",
       Riff("CDDA", {Chunk("fmt ", Format(2, 25)), Chunk("JUNK", {1, 2, 3})}), 2},
      {"a chunk before it", Riff("CDDA", {Chunk("LIST", {1, 2, 3, 4, 5}), Chunk("fmt ", Format(1))}), 1},
      {"a later chunk replaces an earlier one", Riff("CDDA", {Chunk("fmt ", Format(1)), Chunk("fmt ", Format(2))}), 2},
      {"a later short chunk drops the earlier one",
       Riff("CDDA", {Chunk("fmt ", Format(1)), Chunk("fmt ", Format(2, 16))}), 0},
      {"23 bytes", Riff("CDDA", {Chunk("fmt ", Format(2, 23))}), 0},
      {"cut short by the end of the file", cutShort, 0},
      {"cut, but 24 bytes are there", cutButEnough, 2},
      {"no chunk", Riff("CDDA", {}), 0},
      {"another form", Riff("WAVE", {Chunk("fmt ", Format(2))}), 0},
      {"not RIFF", {'a', ' ', 't', 'r', 'a', 'c', 'k', ' ', 'o', 'f', ' ', 'a', ' ', 'd', 'i', 's', 'c'}, 0},
      {"empty", {}, 0},
  };
  // Every case overwrites the same `t.cda`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("t.cda", c.bytes);
    {
      TFileCDA file(path);
      ASSERT_TRUE(file.IsOpen());
      EXPECT_EQ(file.IsBad(), c.track == 0);
      // Only a file with its chunk joins the CD access layer (and starts it).
      EXPECT_EQ(CdJoinedTrackFiles(), c.track == 0 ? 0 : 1);
      EXPECT_EQ(CdDriveList().size(), c.track == 0 ? 0u : 1u);
      if (c.track) {
        EXPECT_FALSE(file.IsUnresolved());
        EXPECT_EQ(file.TrackNumber(), c.track);
        EXPECT_EQ(file.sectorCount, c.track == 1 ? 20u : 30u);
      }
    }
    EXPECT_EQ(CdJoinedTrackFiles(), 0);
    R reader;
    // A bad file fails `Identify` with the damaged-file text; a good one leaves the error text
    // empty.
    EXPECT_EQ(reader.Identify(path), c.track != 0);
    EXPECT_EQ(reader.LastError(), c.track ? "" : R::ErrorText(R::reDamaged));
  }
}

// A refused track file says why: the chunk, the field and its offset, beside the reader's text.
TEST_F(CdTrackFile, ARefusalNamesTheChunkAndTheField) {
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    const char* chunk;
    const char* field;
    uint64_t offset;
  };
  // Offset 8 is the form tag just after "RIFF" and its size. Offset 12 is where the chunks begin,
  // for both the missing chunk and the short one, even though the short chunk sits after a LIST
  // chunk. An empty file is refused at 0 with no field.
  const std::vector<Case> cases = {
      {"another form", Riff("WAVE", {Chunk("fmt ", Format(2))}), "RIFF", "form type", 8},
      {"a chunk of 23 bytes", Riff("CDDA", {Chunk("LIST", {1, 2}), Chunk("fmt ", Format(2, 23))}), "fmt ", nullptr,
       12},
      {"no chunk", Riff("CDDA", {}), "fmt ", nullptr, 12},
      {"empty", {}, "RIFF", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("t.cda", c.bytes);
    TFileCDA file(path);
    ASSERT_TRUE(file.IsBad());
    ASSERT_TRUE(file.Refusal());
    EXPECT_TRUE(rztest::RefusedAt(file.Refusal(), c.chunk, c.field, c.offset));
    R reader;
    EXPECT_FALSE(reader.Identify(path));
    EXPECT_EQ(reader.LastError(), R::ErrorText(R::reDamaged));
    // The reader reports the same refusal text as the track file.
    EXPECT_EQ(reader.LastRefusal().Text(), file.Refusal().Text());
  }
  // A well-formed track file carries no refusal.
  TFileCDA good(WriteTrackFile("Track01.cda", 1));
  EXPECT_FALSE(good.Refusal());
}

// Every failure through the reader: what Identify says, and what opening the stream says.
TEST_F(CdTrackFile, ReaderErrors) {
  const std::vector<uint8_t> audio(10 * kCdSectorBytes, 7);
  // Both tracks have 10 sectors, so 10 × 588 frames of 4 bytes each.
  AddDrive(0, MakeDisc({audio, audio}));
  const std::string track1 = WriteTrackFile("Track01.cda", 1);
  struct Case {
    std::string what;
    std::function<void()> arrange;
    std::string file;
    R::TError identify;  // reAlreadyIdentified stands for "identified"
    R::TError open;
  };
  constexpr R::TError kOk = R::reAlreadyIdentified;
  // Changes made by `arrange` persist into later cases. The empty tray therefore replaces drive 0
  // only after the track cases have run, and "no drive at all" must stay last.
  const std::vector<Case> cases = {
      {"a track of the disc", [] {}, track1, kOk, kOk},
      {"no track file", [] {}, dir / "Track09.cda", R::reOpenFailed, kOk},
      {"a folder", [&] { std::filesystem::create_directory(dir / "d.cda"); }, dir / "d.cda", R::reOpenFailed, kOk},
      {"a track before the first", [] {}, WriteTrackFile("Track00.cda", 0), kOk, R::reCdDriveFailed},
      {"a track after the last", [] {}, WriteTrackFile("Track03.cda", 3), kOk, R::reCdDriveFailed},
      {"an empty tray", [&] { system.AddDrive(0, std::make_shared<FakeCdDrive>()); }, track1, kOk, R::reCdDriveFailed},
      {"no drive at all", [&] { system = FakeScsiSystem(); }, track1, kOk, R::reCdDriveFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    R reader;
    // A missing file or a folder fails here; a readable track file is identified even when its
    // track is not on the disc.
    const bool identified = reader.Identify(c.file);
    ASSERT_EQ(identified, c.identify == kOk) << reader.LastError();
    if (!identified) {
      EXPECT_EQ(reader.LastError(), R::ErrorText(c.identify));
      continue;
    }
    EXPECT_EQ(reader.FileType(), R::ftCDA);
    // Identified as CD audio whether or not the track was found; the length only when it was.
    EXPECT_EQ(reader.FileFormat().rate, 44100u);
    EXPECT_EQ(reader.FileFormat().channels, 2);
    EXPECT_EQ(reader.FileFormat().bits, 16);
    EXPECT_EQ(reader.FileFormat().frames, c.open == kOk ? 10u * 588 : 0u);
    // The requested format differs from the disc's, and only success and the error text are
    // checked. A track outside the disc, or no disc at all, surfaces here as a drive failure.
    const bool opened = reader.OpenStream(22050, 1, 16);
    EXPECT_EQ(opened, c.open == kOk) << reader.LastError();
    if (!opened) {
      EXPECT_EQ(reader.LastError(), R::ErrorText(c.open));
    }
    EXPECT_EQ(reader.IsStreamOpen(), opened);
  }
}

// A table of contents as the drive returns it: a header and 8-byte descriptors.
struct Descriptor {
  int number;
  bool data;
  uint32_t lba;
};
// The 4-byte header carries a big-endian length of everything after the length field, then the
// first and last track numbers. Each descriptor is a reserved byte, an ADR/control byte with the
// data-track bit (4) set for data, the number, a reserved byte and a big-endian LBA. For three
// descriptors, 4 + 24 = 28 bytes give length 26. `dataLength` overrides the length so the table
// can claim fewer bytes than it holds.
std::vector<uint8_t> Toc(int first, int last, const std::vector<Descriptor>& descriptors, int dataLength = -1) {
  std::vector<uint8_t> t(4, 0);
  for (const Descriptor& d : descriptors) {
    t.push_back(0);
    t.push_back(uint8_t(0x10 | (d.data ? 4 : 0)));
    t.push_back(uint8_t(d.number));
    t.push_back(0);
    for (int shift = 24; shift >= 0; shift -= 8) t.push_back(uint8_t(d.lba >> shift));
  }
  const int length = dataLength >= 0 ? dataLength : int(t.size()) - 2;
  t[0] = uint8_t(length >> 8);
  t[1] = uint8_t(length);
  t[2] = uint8_t(first);
  t[3] = uint8_t(last);
  return t;
}

TEST_F(CdTrackFile, TheTrackComesFromTheTableOfContents) {
  // Tracks 1 to 99 of 100 sectors each plus the lead-out make 100 descriptors (804 bytes), so
  // track 99 runs from 9800 to the lead-out at 9900.
  std::vector<Descriptor> ninetyNine;
  for (int i = 1; i <= 99; ++i) ninetyNine.push_back({i, false, uint32_t(i - 1) * 100});
  ninetyNine.push_back({0xAA, false, 9900});
  struct Case {
    std::string what;
    std::vector<uint8_t> toc;
    int track;
    bool resolved;
    uint32_t start, sectors;
  };
  // Before a data track the last audio track loses 11250 sectors: 40000 − 5000 = 35000, less
  // 11250. In the next case the data track starts exactly 11250 after track 2, and the full 11250
  // is kept.
  const std::vector<Case> cases = {
      {"track 1 of a disc starting at 1", Toc(1, 2, {{1, false, 0}, {2, false, 1000}, {0xAA, false, 3000}}), 1, true, 0, 1000},
      {"the last track before the lead-out", Toc(1, 2, {{1, false, 0}, {2, false, 1000}, {0xAA, false, 3000}}), 2, true, 1000, 2000},
      {"the last audio track before a data track",
       Toc(1, 3, {{1, false, 150}, {2, false, 5000}, {3, true, 40000}, {0xAA, true, 60000}}), 2, true, 5000, 35000 - 11250},
      {"a short one before a data track keeps its length",
       Toc(1, 3, {{1, false, 0}, {2, false, 5000}, {3, true, 16250}, {0xAA, true, 30000}}), 2, true, 5000, 11250},
      {"a disc whose first track is 3", Toc(3, 4, {{3, false, 0}, {4, false, 700}, {0xAA, false, 900}}), 4, true, 700, 200},
      {"below the first track", Toc(3, 4, {{3, false, 0}, {4, false, 700}, {0xAA, false, 900}}), 2, false, 0, 0},
      {"above the last track", Toc(1, 2, {{1, false, 0}, {2, false, 1000}, {0xAA, false, 3000}}), 3, false, 0, 0},
      {"track 99 ends at the last descriptor that fits", Toc(1, 99, ninetyNine), 99, true, 9800, 100},
      // Damaged or hostile answers name no track.
      {"descriptors the drive did not deliver",
       Toc(1, 3, {{1, false, 0}, {2, false, 1000}, {3, false, 2000}, {0xAA, false, 3000}}, 2 + 8 * 2), 2, false, 0, 0},
      {"a table that runs backwards", Toc(1, 2, {{1, false, 5000}, {2, false, 1000}, {0xAA, false, 3000}}), 1, false, 0, 0},
      {"a track of no length", Toc(1, 2, {{1, false, 1000}, {2, false, 1000}, {0xAA, false, 3000}}), 1, false, 0, 0},
      {"a track number far past the table", Toc(1, 250, {{1, false, 0}, {0xAA, false, 100}}), 200, false, 0, 0},
      {"a track too long for a stream", Toc(1, 1, {{1, false, 0}, {0xAA, false, 0xFFFFFFF0u}}), 1, false, 0, 0},
      {"an empty answer", {}, 1, false, 0, 0},
  };
  // The drive's TOC answer is replaced in each case, so the disc's one sector is never the source
  // of the table.
  auto drive = AddDrive(0, MakeDisc({std::vector<uint8_t>(kCdSectorBytes, 0)}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive->SetTocAnswer(c.toc);
    TFileCDA file(WriteTrackFile("t.cda", uint16_t(c.track)));
    ASSERT_FALSE(file.IsBad());
    EXPECT_EQ(file.IsUnresolved(), !c.resolved);
    // An unresolved track leaves its start and length at 0.
    EXPECT_EQ(file.startLba, c.start);
    EXPECT_EQ(file.sectorCount, c.sectors);
    // Each sector holds 588 stereo 16-bit frames.
    EXPECT_EQ(file.frameCount, c.sectors * 588);
    EXPECT_EQ(file.CreateStream() != nullptr, c.resolved);
  }
}

}  // namespace
