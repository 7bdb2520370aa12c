// The notes' pitch bends in the ".wne" file's addition: they come back on their own notes, beside a tempo
// map; the record before them is unchanged; a later version is skipped and damage loses the bends only.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "documents/NoteFileAddition.h"
#include "documents/NoteFileBends.h"
#include "documents/hNEData.h"
#include "tests/documents/DocumentTestUtil.h"

using namespace doctest;

namespace {

TNoteBendPtr Bend(int32_t offset, int32_t step, std::vector<int16_t> cents) {
  auto bend = std::make_shared<TNoteBend>();
  bend->offset = offset;
  bend->step = step;
  bend->cents = std::move(cents);
  return bend;
}

// Notes in a mixed order, two of them alike in everything the record keeps, and every other one bent.
TPtr<TNotes> BentNotes() {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  notes->NewNote(5000, 9000, 40, -300, 0, 2, 2)->bend = Bend(-40, 256, {0, 15, -30, 120});
  notes->NewNote(1000, 4000, 253, -300, 0, 1, 1);  // MIDI 21
  notes->NewNote(1000, 4000, 36, -300, 0, 1, 1)->bend = Bend(12, 256, {-200, 200});
  notes->NewNote(1000, 4000, 36, -300, 0, 1, 1)->bend = Bend(0, 512, {7});
  notes->NewNote(2000, 3000, 84, -300, 0, 3, 3);  // MIDI 108
  return notes;
}

// The bends of the notes in document order (null where none), as cents lists with offset and step.
std::vector<std::vector<int>> BendsOf(const TNotes& notes) {
  std::vector<std::vector<int>> out;
  for (const TNote* n : notes.notes) {
    std::vector<int> b;
    if (n->bend) {
      b = {n->bend->offset, n->bend->step};
      b.insert(b.end(), n->bend->cents.begin(), n->bend->cents.end());
    }
    out.push_back(b);
  }
  return out;
}

std::multiset<std::vector<int>> BendSet(const TNotes& notes) {
  const auto list = BendsOf(notes);
  return {list.begin(), list.end()};
}

void WriteBendFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

TEST(NoteFileBends, BendsComeBackOnTheirNotesAfterTheUnchangedRecord) {
  rztest::TempDir dir;
  TPtr<hNEData> editor = MakeNoteEditorData(TPtr<TGSData>(), BentNotes(), "bent");
  editor->WriteFile(dir / "b.wne");
  const std::vector<uint8_t> file = rztest::ReadFileBytes(dir / "b.wne");
  const std::vector<char> record = RecordOf(*editor);
  ASSERT_GT(file.size(), record.size());
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(record.size())),
            std::vector<uint8_t>(record.begin(), record.end()));
  TPtr<hNEData> back = LoadNoteEditorFile(dir / "b.wne");
  EXPECT_FALSE(back->additionDamaged);
  EXPECT_EQ(RecordOf(*back->notes), RecordOf(*editor->notes));
  EXPECT_EQ(BendSet(*back->notes), BendSet(*editor->notes));
  // Each bend on a note of its own start and key (MIDI 21 and 108 kept by the record itself).
  for (const TNote* n : back->notes->notes) {
    if (n->key == 40) {
      ASSERT_TRUE(n->bend);
      EXPECT_EQ(n->bend->cents.size(), 4u);
    }
    if (n->key == 253 || n->key == 84) {
      EXPECT_FALSE(n->bend);
    }
  }
  // Without bends (and without a map) the file is the record alone.
  for (TNote* n : editor->notes->notes) n->bend.reset();
  editor->WriteFile(dir / "plain.wne");
  const std::vector<char> plain = RecordOf(*editor);
  EXPECT_EQ(rztest::ReadFileBytes(dir / "plain.wne"), std::vector<uint8_t>(plain.begin(), plain.end()));
}

// The bend chunk spoiled in each way: the notes open whole without bends, and the document says the
// addition was damaged; a later version is no damage.
TEST(NoteFileBends, DamageLosesTheBendsOnly) {
  const TPtr<TNotes> notes = BentNotes();
  const std::vector<uint8_t> good = EncodeBendsChunk(*notes);
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const size_t first = 8;  // the first entry, after version and count
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    BendsChunkRead read;
  } cases[] = {
      {"cut short", [](auto& b) { b.resize(b.size() - 2); }, BendsChunkRead::kDamaged},
      {"bytes left over", [](auto& b) { b.push_back(0); }, BendsChunkRead::kDamaged},
      {"a count larger than the chunk", [&](auto& b) { put(b, 4, 0x10000000u); }, BendsChunkRead::kDamaged},
      {"a step of 0", [&](auto& b) { put(b, first + 24, 0); }, BendsChunkRead::kDamaged},
      {"no points", [&](auto& b) { put(b, first + 28, 0); }, BendsChunkRead::kDamaged},
      {"a point beyond 16 bits", [&](auto& b) { put(b, first + 32, 40000); }, BendsChunkRead::kDamaged},
      {"a key beyond a byte", [&](auto& b) { put(b, first + 8, 256); }, BendsChunkRead::kDamaged},
      {"a later version", [&](auto& b) { put(b, 0, 1); }, BendsChunkRead::kLaterVersion},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    TNotes target;
    target = *notes;
    for (TNote* n : target.notes) n->bend.reset();
    EXPECT_EQ(DecodeBendsChunk(bytes, target), c.read) << c.what;
    for (const TNote* n : target.notes) EXPECT_FALSE(n->bend) << c.what;
  }
  // In a file: the notes open, without bends, and the damage is told.
  rztest::TempDir dir;
  TPtr<hNEData> editor = MakeNoteEditorData(TPtr<TGSData>(), BentNotes(), "d");
  const std::vector<char> record = RecordOf(*editor);
  NoteFileAddition addition;
  std::vector<uint8_t> spoilt = good;
  spoilt.resize(spoilt.size() - 1);
  addition.Put(kBendsTag, spoilt);
  std::vector<uint8_t> file(record.begin(), record.end());
  const std::vector<uint8_t> tail = EncodeNoteFileAddition(addition);
  file.insert(file.end(), tail.begin(), tail.end());
  WriteBendFile(dir / "d.wne", file);
  TPtr<hNEData> back = LoadNoteEditorFile(dir / "d.wne");
  EXPECT_TRUE(back->additionDamaged);
  EXPECT_EQ(RecordOf(*back->notes), RecordOf(*editor->notes));
  for (const TNote* n : back->notes->notes) EXPECT_FALSE(n->bend);
}
