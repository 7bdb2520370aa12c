// The ".wne" file's addition: a file whose notes hold nothing beyond the record is the record alone; a tempo
// map travels after the record and comes back exactly; a reader that stops at the record's end opens the
// notes; tags it does not know are skipped; and every kind of damage loses the addition only.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "core/ObjectFile.h"
#include "core/NoteBend.h"
#include "documents/NoteFileAddition.h"
#include "documents/NoteFileBends.h"
#include "documents/NoteFileTempoMap.h"
#include "documents/hNEData.h"
#include "tests/documents/DocumentTestUtil.h"

using namespace doctest;

namespace {

// A map with all it can hold: a drifting tempo, a pickup bar, a meter change.
TempoMap RichTempoMap() {
  std::vector<double> beats;
  double t = 0.31;
  for (int i = 0; i < 40; ++i, t += 0.5 + 0.003 * i) beats.push_back(t);
  const TempoMap found = TempoMap::FromBeats(beats, {3, 4}, 2);
  std::vector<MeterChange> meters = found.Meters();
  meters.push_back({found.PickupQuarters() + 4 * 3.0, {6, 8}});
  return *TempoMap::FromParts(found.Knots(), meters, found.PickupQuarters());
}

std::vector<uint8_t> FileBytes(const std::string& path) { return rztest::ReadFileBytes(path); }

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PutLittle32(std::vector<uint8_t>& to, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) to[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An addition around this chunk area, framed and checked as the layout says (CRC-32 computed here bit by
// bit, as zlib defines it).
std::vector<uint8_t> FramedAddition(const std::vector<uint8_t>& area) {
  std::vector<uint8_t> framed = {'R', 'Z', '-', 'A', 'D', 'D', 'N', 0x1A, 1, 0, 0, 0, 0, 0, 0, 0};
  PutLittle32(framed, 12, static_cast<uint32_t>(area.size()));
  framed.insert(framed.end(), area.begin(), area.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : area) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  framed.resize(framed.size() + 4);
  PutLittle32(framed, framed.size() - 4, crc ^ 0xFFFFFFFFu);
  return framed;
}

std::vector<uint8_t> ChunkOf(const char* tag, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(tag, tag + 4);
  out.resize(8);
  PutLittle32(out, 4, static_cast<uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace

TEST(NoteFileAddition, WithoutATempoMapTheFileIsTheRecordAlone) {
  std::mt19937 rng(21);
  rztest::TempDir dir;
  TPtr<hNEData> editor = MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 7), "plain");
  editor->WriteFile(dir / "plain.wne");
  const std::vector<char> record = RecordOf(*editor);
  EXPECT_EQ(FileBytes(dir / "plain.wne"), std::vector<uint8_t>(record.begin(), record.end()));
  EXPECT_FALSE(LoadNoteEditorFile(dir / "plain.wne")->additionDamaged);
}

TEST(NoteFileAddition, TheTempoMapTravelsAfterTheRecordAndAnOldReaderStillOpensTheNotes) {
  std::mt19937 rng(22);
  rztest::TempDir dir;
  TPtr<hNEData> editor = MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 9), "mapped");
  editor->notes->tempoMap = RichTempoMap();
  editor->notes->tempoMapDivision = 384;
  editor->WriteFile(dir / "m.wne");
  const std::vector<uint8_t> file = FileBytes(dir / "m.wne");
  const std::vector<char> record = RecordOf(*editor);
  ASSERT_GT(file.size(), record.size());
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(record.size())),
            std::vector<uint8_t>(record.begin(), record.end()))
      << "the record comes first, unchanged";
  EXPECT_EQ(std::memcmp(file.data() + record.size(), "RZ-ADDN\x1A", 8), 0);

  TPtr<hNEData> back = LoadNoteEditorFile(dir / "m.wne");
  EXPECT_FALSE(back->additionDamaged);
  ASSERT_TRUE(back->notes->tempoMap);
  EXPECT_TRUE(*back->notes->tempoMap == *editor->notes->tempoMap);
  EXPECT_EQ(back->notes->tempoMapDivision, 384);
  EXPECT_EQ(RecordOf(*back->notes), RecordOf(*editor->notes));
  EXPECT_EQ(back->notes->tempoMap->BarAtQuarter(20).number, editor->notes->tempoMap->BarAtQuarter(20).number);

  // A reader of the record alone (every reader before the addition) opens the notes and ignores the rest.
  hNEData old;
  std::string detail;
  ASSERT_TRUE(LoadObjectFromFile((dir / "m.wne").c_str(), old, detail)) << detail;
  ASSERT_TRUE(old.notes);
  EXPECT_EQ(RecordOf(*old.notes), RecordOf(*editor->notes));

  // Saved again, the same addition.
  back->WriteFile(dir / "again.wne");
  const std::vector<uint8_t> again = FileBytes(dir / "again.wne");
  const size_t againRecord = RecordOf(*back).size();
  ASSERT_GT(again.size(), againRecord);
  EXPECT_EQ(std::vector<uint8_t>(again.begin() + static_cast<long>(againRecord), again.end()),
            std::vector<uint8_t>(file.begin() + static_cast<long>(record.size()), file.end()));
}

TEST(NoteFileAddition, TagsItDoesNotKnowAreSkippedAndALaterMapIsLeftAlone) {
  // The checksum is zlib's: its check value over "123456789".
  const std::vector<uint8_t> check = FramedAddition({'1', '2', '3', '4', '5', '6', '7', '8', '9'});
  EXPECT_EQ(std::vector<uint8_t>(check.end() - 4, check.end()), (std::vector<uint8_t>{0x26, 0x39, 0xF4, 0xCB}));
  const std::vector<uint8_t> map = EncodeTempoMapChunk(RichTempoMap(), 0);
  std::vector<uint8_t> area = ChunkOf("ZZZZ", {1, 2, 3});
  const std::vector<uint8_t> tmap = ChunkOf("TMAP", map);
  area.insert(area.end(), tmap.begin(), tmap.end());
  const std::vector<uint8_t> empty = ChunkOf("EMPT", {});
  area.insert(area.end(), empty.begin(), empty.end());
  const std::vector<uint8_t> framed = FramedAddition(area);
  NoteFileAddition read;
  ASSERT_EQ(DecodeNoteFileAddition(framed.data(), framed.size(), read), NoteFileAdditionState::kRead);
  ASSERT_EQ(read.chunks.size(), 3u);
  ASSERT_TRUE(read.Find("TMAP"));
  EXPECT_EQ(read.Find("TMAP")->bytes, map);
  EXPECT_EQ(read.Find("ZZZZ")->bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(EncodeNoteFileAddition(read), framed);

  std::vector<uint8_t> later = map;
  later[0] = 1;
  std::optional<TempoMap> out;
  int32_t division = 7;
  EXPECT_EQ(DecodeTempoMapChunk(later, out, division), TempoMapChunkRead::kLaterVersion);
  EXPECT_FALSE(out);
  EXPECT_EQ(division, 7);
}

// What the program does not read in an addition (a tag it does not know, its own tags in a later version,
// a second chunk of a tag) is written back byte for byte in its place: a file opened and saved, or whose
// notes were edited, keeps its addition as it was. A later-version chunk gives way when
// the user changes what it stands beside: a tempo map set (as the editor's tempo dialog sets it), a tempo
// map taken away, a bend given to a note; the notes' own chunk then takes its place.
TEST(NoteFileAddition, WhatItDoesNotReadIsKeptOnSaveUntilTheUserChangesWhatItStandsBeside) {
  std::mt19937 rng(24);
  rztest::TempDir dir;
  TPtr<hNEData> plain = MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 8), "k");
  const std::vector<char> recordChars = RecordOf(*plain);
  const std::vector<uint8_t> record(recordChars.begin(), recordChars.end());
  const TempoMap ours = RichTempoMap();
  const std::vector<uint8_t> zzzz = ChunkOf("ZZZZ", {1, 2, 3, 0, 0xFF}), empty = ChunkOf("EMPT", {});
  const std::vector<uint8_t> laterMap = ChunkOf("TMAP", {1, 0, 0, 0, 'n', 'e', 'w', '!'});
  const std::vector<uint8_t> laterBends = ChunkOf("BEND", {2, 0, 0, 0, 'b', 'e', 'n', 'd'});
  const std::vector<uint8_t> laterNoBeat = ChunkOf("NOBT", {1, 0, 0, 0});
  const std::vector<uint8_t> ourMap = ChunkOf("TMAP", EncodeTempoMapChunk(ours, 96));
  auto file = [&](std::initializer_list<std::vector<uint8_t>> chunks) {
    std::vector<uint8_t> area;
    for (const auto& c : chunks) area.insert(area.end(), c.begin(), c.end());
    std::vector<uint8_t> bytes = record;
    const std::vector<uint8_t> framed = FramedAddition(area);
    bytes.insert(bytes.end(), framed.begin(), framed.end());
    return bytes;
  };
  const TempoMap set = *TempoMap::FromParts({{0, 0}, {4, 2.5}}, {{0, {4, 4}}}, 0);
  const std::vector<uint8_t> setMap = ChunkOf("TMAP", EncodeTempoMapChunk(set, 0));
  std::vector<uint8_t> bends;  // the notes' own bends, once given
  auto bendFirstNote = [&](hNEData& d) {
    auto bend = std::make_shared<TNoteBend>();
    bend->cents = {0, 50, 100};
    d.notes->notes.front()->bend = bend;
    bends = ChunkOf("BEND", EncodeBendsChunk(*d.notes));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> before;
    std::function<void(hNEData&)> edit;
    std::function<std::vector<uint8_t>()> after;  // none: the addition as the file had it
  };
  const Case cases[] = {
      {"unknown and later chunks, saved unchanged", file({zzzz, laterMap, empty, laterBends, laterNoBeat}), {}, {}},
      {"a later map before the notes' own, saved unchanged", file({laterMap, ourMap, zzzz}), {}, {}},
      {"the notes edited", file({zzzz, laterMap, laterBends}),
       [](hNEData& d) {
         TNote* removed = d.notes->notes.back();
         d.notes->RemoveNote(removed);  // the caller's now
         delete removed;
         d.notes->SetNoteKey(d.notes->notes.front(), 70);
       },
       {}},
      {"a tempo map set", file({zzzz, laterMap, empty}),
       [&](hNEData& d) {
         d.notes->tempoMap = set;
         d.notes->tempoMapDivision = 0;
       },
       [&] { return file({zzzz, setMap, empty}); }},
      {"a tempo map set over the notes' own and a later one", file({laterMap, ourMap, zzzz}),
       [&](hNEData& d) {
         d.notes->tempoMap = set;
         d.notes->tempoMapDivision = 0;
       },
       [&] { return file({setMap, zzzz}); }},
      {"the tempo map taken away", file({ourMap, zzzz, laterMap}),
       [](hNEData& d) {
         d.notes->tempoMap.reset();
         d.notes->tempo = 140;
       },
       [&] { return file({zzzz}); }},
      {"a tempo set where a later map stood", file({laterMap, zzzz}), [](hNEData& d) { d.notes->tempo = 140; },
       [&] { return file({zzzz}); }},
      {"a later word of no steady beat beside a tempo map set", file({laterNoBeat, zzzz}),
       [&](hNEData& d) { d.notes->tempoMap = set; }, [&] { return file({zzzz, setMap}); }},
      {"a bend given", file({laterBends, zzzz, laterMap}), bendFirstNote, [&] { return file({bends, zzzz, laterMap}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / "in.wne", c.before);
    TPtr<hNEData> opened = LoadNoteEditorFile(dir / "in.wne");
    EXPECT_FALSE(opened->additionDamaged);
    if (c.edit) c.edit(*opened);
    opened->WriteFile(dir / "out.wne");
    const std::vector<uint8_t> saved = FileBytes(dir / "out.wne");
    const std::vector<char> savedRecordChars = RecordOf(*opened);
    const std::vector<uint8_t> savedRecord(savedRecordChars.begin(), savedRecordChars.end());
    ASSERT_GE(saved.size(), savedRecord.size());
    EXPECT_TRUE(std::equal(savedRecord.begin(), savedRecord.end(), saved.begin()));
    const std::vector<uint8_t> addition(saved.begin() + long(savedRecord.size()), saved.end());
    const std::vector<uint8_t> expected = c.after ? c.after() : c.before;
    EXPECT_EQ(addition, std::vector<uint8_t>(expected.begin() + long(record.size()), expected.end()));
    // Read again, the notes hold what the user left them.
    TPtr<hNEData> again = LoadNoteEditorFile(dir / "out.wne");
    EXPECT_FALSE(again->additionDamaged);
    EXPECT_EQ(RecordOf(*again->notes), RecordOf(*opened->notes));
    EXPECT_EQ(again->notes->tempoMap.has_value(), opened->notes->tempoMap.has_value());
    if (again->notes->tempoMap && opened->notes->tempoMap) {
      EXPECT_TRUE(*again->notes->tempoMap == *opened->notes->tempoMap);
    }
  }
}

// Each damage, written into a file with notes and a tempo map: the notes open whole, the map is gone, and
// the document says the addition was damaged. Bytes that are no addition at all are no damage.
TEST(NoteFileAddition, DamageLosesTheAdditionOnly) {
  std::mt19937 rng(23);
  rztest::TempDir dir;
  TPtr<hNEData> editor = MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 6), "d");
  editor->notes->tempoMap = RichTempoMap();
  editor->WriteFile(dir / "d.wne");
  const std::vector<uint8_t> good = FileBytes(dir / "d.wne");
  const size_t at = RecordOf(*editor).size();
  const std::vector<uint8_t> map = EncodeTempoMapChunk(*editor->notes->tempoMap, 0);
  auto withAddition = [&](const std::vector<uint8_t>& addition) {
    std::vector<uint8_t> f(good.begin(), good.begin() + static_cast<long>(at));
    f.insert(f.end(), addition.begin(), addition.end());
    return f;
  };
  auto badMap = [&](const std::function<void(std::vector<uint8_t>&)>& spoil) {
    std::vector<uint8_t> m = map;
    spoil(m);
    return withAddition(FramedAddition(ChunkOf("TMAP", m)));
  };
  const size_t knots = 20;  // where the first knot's quarter lies in the chunk, after its count
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool damaged;
  } cases[] = {
      {"a checksum that does not match", [&] { auto f = good; f[at + 16 + 20] ^= 0x40; return f; }(), true},
      {"cut inside the chunks", std::vector<uint8_t>(good.begin(), good.end() - 30), true},
      {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(at) + 11), true},
      {"a length past the file", [&] { auto f = good; PutLittle32(f, at + 12, 0xFFFFFFF0u); return f; }(), true},
      {"a chunk past the area", withAddition(FramedAddition({'T', 'M', 'A', 'P', 200, 0, 0, 0, 1, 2})), true},
      {"a map cut short", badMap([](auto& m) { m.resize(m.size() - 3); }), true},
      {"a map with bytes left over", badMap([](auto& m) { m.push_back(0); }), true},
      {"knots that step back", badMap([&](auto& m) { std::memcpy(m.data() + knots + 16, "\0\0\0\0\0\0\xf0\xbf", 8); }), true},
      {"a count larger than the chunk", badMap([&](auto& m) { PutLittle32(m, knots - 4, 0x40000000u); }), true},
      {"a meter of no power of two", badMap([&](auto& m) { PutLittle32(m, m.size() - 4, 3); }), true},
      {"other bytes after the record", withAddition({'j', 'u', 'n', 'k', '!', '!', '!', '!', 0, 0}), false},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir / "x.wne", c.file);
    TPtr<hNEData> back;
    ASSERT_NO_THROW(back = LoadNoteEditorFile(dir / "x.wne")) << c.what;
    EXPECT_EQ(back->additionDamaged, c.damaged) << c.what;
    EXPECT_FALSE(back->notes->tempoMap) << c.what;
    EXPECT_EQ(RecordOf(*back->notes), RecordOf(*editor->notes)) << c.what;
  }
  // The good file reads whole: the cases fail for their damage.
  WriteFileBytes(dir / "x.wne", withAddition(FramedAddition(ChunkOf("TMAP", map))));
  TPtr<hNEData> whole = LoadNoteEditorFile(dir / "x.wne");
  EXPECT_FALSE(whole->additionDamaged);
  EXPECT_TRUE(whole->notes->tempoMap);
}

// "No steady beat found" travels as its own chunk, read back into the flag; a chunk of another length is
// damage, a later version is skipped, and without the flag the file is the record alone.
TEST(NoteFileAddition, NoSteadyBeatTravelsAsAChunkOfItsOwn) {
  std::mt19937 rng(24);
  rztest::TempDir dir;
  TPtr<hNEData> editor = MakeNoteEditorData(TPtr<TGSData>(), RandomNotes(rng, 5), "nobeat");
  editor->notes->noSteadyBeat = true;
  editor->WriteFile(dir / "n.wne");
  const std::vector<uint8_t> file = FileBytes(dir / "n.wne");
  const size_t at = RecordOf(*editor).size();
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<long>(at), file.end()),
            FramedAddition(ChunkOf("NOBT", {0, 0, 0, 0})));
  TPtr<hNEData> back = LoadNoteEditorFile(dir / "n.wne");
  EXPECT_TRUE(back->notes->noSteadyBeat);
  EXPECT_FALSE(back->additionDamaged);

  const std::vector<uint8_t> record(file.begin(), file.begin() + static_cast<long>(at));
  struct Case {
    std::vector<uint8_t> chunk;
    bool flag, damaged;
  } cases[] = {{{0, 0, 0, 0, 9}, false, true}, {{0, 0}, false, true}, {{1, 0, 0, 0}, false, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> f = record;
    const std::vector<uint8_t> addition = FramedAddition(ChunkOf("NOBT", c.chunk));
    f.insert(f.end(), addition.begin(), addition.end());
    WriteFileBytes(dir / "x.wne", f);
    TPtr<hNEData> read = LoadNoteEditorFile(dir / "x.wne");
    EXPECT_EQ(read->notes->noSteadyBeat, c.flag) << c.chunk.size();
    EXPECT_EQ(read->additionDamaged, c.damaged) << c.chunk.size();
  }

  editor->notes->noSteadyBeat = false;
  editor->WriteFile(dir / "plain.wne");
  EXPECT_EQ(FileBytes(dir / "plain.wne"), record);
}

TEST(NoteFileAddition, ThePartsOfAMapAreCheckedBeforeTheyMakeOne) {
  const TempoMap good = RichTempoMap();
  const std::vector<TempoKnot>& k = good.Knots();
  const std::vector<MeterChange>& m = good.Meters();
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<TempoKnot> knots;
    std::vector<MeterChange> meters;
    double pickup;
    bool valid;
  } cases[] = {
      {"the map's own parts", k, m, good.PickupQuarters(), true},
      {"one knot", {k[0]}, m, 0, false},
      {"a first knot off 0", {{0.5, 0}, {1, 1}}, m, 0, false},
      {"a knot not after the one before", {{0, 0}, {1, 1}, {1, 2}}, m, 0, false},
      {"seconds that step back", {{0, 0}, {1, 1}, {2, 0.5}}, m, 0, false},
      {"a knot not finite", {{0, 0}, {nan, 1}}, m, 0, false},
      {"no meter", k, {}, 0, false},
      {"a first meter off 0", k, {{1, {4, 4}}}, 0, false},
      {"meters out of order", k, {{0, {4, 4}}, {8, {3, 4}}, {4, {4, 4}}}, 0, false},
      {"an invalid meter", k, {{0, {4, 6}}}, 0, false},
      {"a negative pickup", k, {{0, {4, 4}}}, -1, false},
      {"a pickup of a whole bar", k, {{0, {3, 4}}}, 3, false},
      {"a pickup not finite", k, {{0, {3, 4}}}, nan, false},
  };
  for (const Case& c : cases) {
    const std::optional<TempoMap> made = TempoMap::FromParts(c.knots, c.meters, c.pickup);
    EXPECT_EQ(made.has_value(), c.valid) << c.what;
    if (made && c.valid) {
      EXPECT_TRUE(*made == good) << c.what;
    }
  }
}
