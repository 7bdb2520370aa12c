// The note document: header, edits, copies and its stored record.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <set>
#include <tuple>

#include "core/ObjectFile.h"
#include "core/TNotes.h"
#include "core/halgdat.h"
#include "tests/core/ArchiveTestUtil.h"

using coretest::Append;
using coretest::BE;
using coretest::Bytes;
using coretest::Chars;
using coretest::Concat;
using coretest::ThrownText;
using coretest::Written;
using rztest::Hex;
using rztest::ToHex;

namespace {

// Field widths of one note exactly as the record lays them out: 4-byte start and end, 1-byte key,
// 4-byte volume, 1-byte program, track and channel, then 4-byte user and flags, which makes 23
// bytes a note.
struct StoredNote {
  uint32_t start, end;
  uint8_t midiKey;
  int32_t volume;
  int8_t program;
  uint8_t track, channel;
  uint32_t user, flags;
};

// A TNotes record built field by field, independently of the writer.
std::vector<uint8_t> NotesRecord(uint32_t rate, const std::vector<StoredNote>& notes,
                                 const std::vector<std::string>& names = {}, uint8_t minor = 0) {
  // The header is the six id bytes "TNotes" (offsets 0 to 5), a 4-byte version 0 (6 to 9), the
  // rate (10 to 13) and the note count (14 to 17), all big-endian; the damaged-record test patches
  // bytes at these offsets.
  std::vector<uint8_t> r = Concat({Bytes("TNotes"), BE(0, 4), BE(rate, 4), BE(notes.size(), 4)});
  for (const StoredNote& n : notes) {
    // Volume and program are cast to unsigned, so a negative value is written as its
    // two's-complement bits, for example -2 as FF FF FF FE.
    Append(r, {BE(n.start, 4), BE(n.end, 4), {n.midiKey}, BE(static_cast<uint32_t>(n.volume), 4),
                {static_cast<uint8_t>(n.program), n.track, n.channel}, BE(n.user, 4), BE(n.flags, 4)});
  }
  // With no notes, this 4-byte track-name count starts at offset 18. Each name then follows as its
  // own 4-byte length and its bytes.
  Append(r, {BE(names.size(), 4)});
  for (const auto& name : names) Append(r, {BE(name.size(), 4), Bytes(name)});
  // Empty copyright, tempo 120.0, meter 4/2, key 0, minor.
  return Concat({r, BE(0, 4), Hex("3C 00 00 00 00 00 00 00 00 06"), {4, 2, 0, minor}});
}

// Loads the bytes from a memory stream and returns the text of whatever Load threw; the tests take
// an empty text as a load that threw nothing.
std::string LoadNotes(TNotes& doc, const std::vector<uint8_t>& bytes) {
  std::vector<char> data = Chars(bytes);
  TMemStream s(data);
  return ThrownText([&] { doc.Load(s); });
}

// Copies one key map's note list into a vector so that EXPECT_EQ can compare it with an expected
// list and print it.
std::vector<TNote*> KeyMapNotes(const TNotes& doc, int key) {
  return std::vector<TNote*>(doc.keyMaps[key].notes.begin(), doc.keyMaps[key].notes.end());
}

// The saved record of a fresh document equals the builder's record with rate 22050 and no notes,
// so the writer stores that rate along with the defaults checked here.
TEST(Notes, NewDocumentDefaults) {
  TPtr<TNotes> doc = TPtr<TNotes>::New();
  EXPECT_EQ(doc->copyright, "");
  EXPECT_EQ(doc->tempo, 120.0);
  EXPECT_EQ(doc->meterNumerator, 4);
  EXPECT_EQ(doc->meterDenominator, 2);
  EXPECT_EQ(doc->keySignature, 0);
  EXPECT_EQ(doc->minor, 0);
  EXPECT_TRUE(doc->trackNames.empty());
  EXPECT_TRUE(doc->notes.empty());
  EXPECT_EQ(doc->GetLastTime(), 0);
  EXPECT_EQ(doc->slot, 0);
  // Each of the key maps starts with slot 1, while the document itself starts with slot 0.
  for (const TNoteMap& map : doc->keyMaps) EXPECT_EQ(map.slot, 1);
  // The empty document's record.
  EXPECT_EQ(ToHex(Written([&](TBaseStream& s) { doc->Save(s); })), ToHex(NotesRecord(22050, {})));
}

TEST(Notes, NewNoteAndKeyMaps) {
  TNotes doc;
  // Arguments are start, end, key, volume, program, track and channel. An equal start and end
  // (100, 100) comes back as 100 to 101, so a note is at least one unit long.
  TNote* n = doc.NewNote(100, 100, 7, -5, 3, 2, 9);
  EXPECT_EQ(n->StartTime(), 100);
  EXPECT_EQ(n->EndTime(), 101);
  EXPECT_EQ(n->flags.load(), nfAudible);
  EXPECT_EQ(n->user, 0u);
  EXPECT_EQ(n->owner, &doc);
  EXPECT_EQ(doc.notes[0], n);
  // Of the 256 key maps, only map 7 holds the note.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(KeyMapNotes(doc, k), k == 7 ? std::vector<TNote*>{n} : std::vector<TNote*>{});

  TNote* other = doc.NewNote(50, 300, 7, 0, 0, 1, 1);
  const std::vector<TNote*> mainOrder(doc.notes.begin(), doc.notes.end());
  doc.SetNoteKey(n, 7);  // its own key: nothing changes
  // Map 7 lists the later-created note first because it starts earlier (50 against 100), so key
  // maps follow start time, not creation order.
  EXPECT_EQ(KeyMapNotes(doc, 7), (std::vector<TNote*>{other, n}));
  doc.SetNoteKey(n, 255);
  EXPECT_EQ(KeyMapNotes(doc, 7), (std::vector<TNote*>{other}));
  EXPECT_EQ(KeyMapNotes(doc, 255), (std::vector<TNote*>{n}));
  // Changing a key moves the note between key maps but leaves the document's main note list in its
  // old order.
  EXPECT_EQ(std::vector<TNote*>(doc.notes.begin(), doc.notes.end()), mainOrder);

  // At the very last time a note of length 1 still fits.
  TNote* last = doc.NewNote(INT32_MAX, INT32_MIN, 1, 0, 0, 1, 1);
  // End INT32_MIN is below the start, so the end is raised to one past the start; at start
  // INT32_MAX that cannot fit, so the start moves back to INT32_MAX - 1 instead.
  EXPECT_EQ(last->StartTime(), INT32_MAX - 1);
  EXPECT_EQ(last->EndTime(), INT32_MAX);
}

// Three notes on keys 3, 1 and 2 all overlap the window 0 to 30. They come back grouped by
// ascending key, not by start or creation, and the result is the same when both bounds are given
// high to low.
TEST(Notes, KeyRangeQueriesGroupByKey) {
  TNotes doc;
  TNote* k3 = doc.NewNote(0, 100, 3, 0, 0, 1, 1);
  TNote* k1 = doc.NewNote(10, 20, 1, 0, 0, 1, 1);
  TNote* k2 = doc.NewNote(5, 50, 2, 0, 0, 1, 1);
  TNote* k255 = doc.NewNote(0, 10, 255, 0, 0, 1, 1);
  std::vector<TNote*> up, down, top;
  doc.GetNotesInKeyRange(up, 1, 3, 0, 30);
  doc.GetNotesInKeyRange(down, 3, 1, 30, 0);
  EXPECT_EQ(up, (std::vector<TNote*>{k1, k2, k3}));
  EXPECT_EQ(down, up);
  doc.GetNotesInKeyRange(top, 255, 255, 0, 0);
  EXPECT_EQ(top, (std::vector<TNote*>{k255}));
}

// On 100 to 200, SetStart(500) stops at 199, one before the end, and SetEnd(50) stops at 200, one
// past the start. Move takes an absolute start and keeps the length: Move(1000) gives 1000 to
// 1100, then Move(-50) gives -50 to 50.
TEST(Notes, TimeEditsClampAndKeepLength) {
  TNotes doc;
  TNote* n = doc.NewNote(100, 200, 0, 0, 0, 1, 1);
  n->SetStart(500);
  EXPECT_EQ(n->StartTime(), 199);
  n->SetEnd(50);
  EXPECT_EQ(n->EndTime(), 200);
  n->SetStart(100);
  n->Move(100);  // unchanged
  EXPECT_EQ(n->StartTime(), 100);
  n->Move(1000);
  EXPECT_EQ(n->StartTime(), 1000);
  EXPECT_EQ(n->EndTime(), 1100);
  n->Move(-50);
  EXPECT_EQ(n->Length(), 100);
  n->SetLength(0);
  // SetLength(0) still leaves one unit: start -50, end -49.
  EXPECT_EQ(n->EndTime(), -49);
  n->Move(100);
  n->SetLength(INT32_MAX);  // the end stops at the last time instead of wrapping
  EXPECT_EQ(n->EndTime(), INT32_MAX);
  n->SetLength(10);
  // With length 10, a move to INT32_MAX is pulled back to start INT32_MAX - 10, so the end lands
  // on INT32_MAX and the length stays 10.
  n->Move(INT32_MAX);  // the end cannot pass the last time
  EXPECT_EQ(n->EndTime(), INT32_MAX);
  EXPECT_EQ(n->Length(), 10);
  EXPECT_EQ(doc.GetLastTime(), INT32_MAX);
}

// MoveTo transfers the note from one document to the other, both the main list and the key map,
// and keeps its user word and flags.
TEST(Notes, MoveToAssignCopyAndClear) {
  TNotes a, b;
  TNote* n = a.NewNote(10, 20, 5, -100, 7, 3, 4);
  n->user = 77;
  n->flags = nfAudible | nfReserved | nfProvisional;
  n->MoveTo(b);
  EXPECT_EQ(n->owner, &b);
  EXPECT_TRUE(a.notes.empty());
  EXPECT_TRUE(a.keyMaps[5].notes.empty());
  EXPECT_EQ(KeyMapNotes(b, 5), std::vector<TNote*>{n});
  EXPECT_EQ(n->user, 77u);
  EXPECT_EQ(n->flags.load(), nfAudible | nfReserved | nfProvisional);

  TNote* target = a.NewNote(500, 900, 60, 0, 0, 1, 1);
  // Assign copies the note's fields, key included, so target leaves key map 60 for key map 5. It
  // does not copy the user word.
  target->Assign(*n);
  EXPECT_TRUE(target->Equals(*n));
  EXPECT_EQ(target->user, 0u);  // not taken
  EXPECT_EQ(KeyMapNotes(a, 5), std::vector<TNote*>{target});
  EXPECT_TRUE(a.keyMaps[60].notes.empty());

  // Equals ignores owner and user, and compares the whole flag word.
  TNote* copy = a.CopyNote(*n);
  EXPECT_EQ(copy->user, 77u);
  copy->user = 1;
  EXPECT_TRUE(copy->Equals(*n));
  copy->flags |= 1;
  EXPECT_FALSE(copy->Equals(*n));

  // A removed note survives Clear.
  a.RemoveNote(copy);
  a.Clear();
  EXPECT_TRUE(a.notes.empty());
  EXPECT_EQ(copy->StartTime(), 10);
  delete copy;
}

// The copy holds 20 new note objects, equal in fields and user word and owned by the copy, along
// with every header field.
TEST(Notes, CopyConstructionSharesNothing) {
  TNotes source;
  source.copyright = "(c) test";
  source.tempo = 96.5;
  source.meterNumerator = 3;
  source.keySignature = -3;
  source.minor = 1;
  source.trackNames = {"", "Piano"};
  for (int i = 0; i < 20; ++i) {
    TNote* n = source.NewNote(i * 7, i * 7 + 30, static_cast<uint8_t>(i % 4), i, 1, 1, 1);
    n->user = static_cast<uint32_t>(i);
  }
  TNotes copy(source);
  ASSERT_EQ(copy.notes.size(), source.notes.size());
  for (size_t i = 0; i < copy.notes.size(); ++i) {
    EXPECT_NE(copy.notes[i], source.notes[i]);
    EXPECT_TRUE(copy.notes[i]->Equals(*source.notes[i]));
    EXPECT_EQ(copy.notes[i]->user, source.notes[i]->user);
    EXPECT_EQ(copy.notes[i]->owner, &copy);
  }
  EXPECT_EQ(copy.copyright, "(c) test");
  EXPECT_EQ(copy.tempo, 96.5);
  EXPECT_EQ(copy.meterNumerator, 3);
  EXPECT_EQ(copy.keySignature, -3);
  EXPECT_EQ(copy.minor, 1);
  EXPECT_EQ(copy.trackNames, source.trackNames);
  const TNotes& itself = copy;
  // Self-assignment through a const reference keeps all 20 notes.
  copy = itself;  // assigning a document to itself keeps it
  EXPECT_EQ(copy.notes.size(), 20u);
}

// Key 36 is stored as 60, the key plus 24. Of the flag word only four flags reach the record:
// excluded, provisional, audible and reserved become bits 1, 2, 4 and 8, so the word with
// nfPlaying and 0x7 added is still stored as 15.
TEST(Notes, RecordGoldenBytesAndFlagMapping) {
  TNotes doc;
  TNote* n = doc.NewNote(0x100, 0x200, 36, -2, -1, 2, 10);
  n->user = 0xDEADBEEF;
  n->flags = nfAudible | nfReserved | nfPlaying | nfExcluded | nfProvisional | 0x7u;
  doc.trackNames = {"", "Bass"};
  const auto bytes = Written([&](TBaseStream& s) { doc.Save(s); });
  // The user word 0xDEADBEEF is written into the record, but the loop below shows that a load
  // never restores it.
  const std::vector<StoredNote> stored = {{0x100, 0x200, 60, -2, -1, 2, 10, 0xDEADBEEF, 15}};
  EXPECT_EQ(ToHex(bytes), ToHex(NotesRecord(22050, stored, {"", "Bass"})));

  // Each stored bit maps to its flag; bits 0..26 and 29 and the user word do not come back.
  const struct {
    uint32_t stored, flags;
  } cases[] = {{0, 0},
               {1, nfExcluded},
               {2, nfProvisional},
               {4, nfAudible},
               {8, nfReserved},
               {15, nfExcluded | nfProvisional | nfAudible | nfReserved},
               {0xFFFFFFF0u, 0}};
  for (const auto& c : cases) {
    TNotes back;
    // Each case stores user 42, yet the loaded note's user is 0. The case 0xFFFFFFF0 loads no
    // flag, because only the low four stored bits are read.
    ASSERT_EQ(LoadNotes(back, NotesRecord(22050, {{5, 9, 30, 0, 0, 1, 1, 42, c.stored}})), "");
    ASSERT_EQ(back.notes.size(), 1u);
    EXPECT_EQ(back.notes[0]->flags.load(), c.flags) << c.stored;
    EXPECT_EQ(back.notes[0]->user, 0u);
  }
}

// A record from elsewhere need not list its notes in start order: each note keeps its own fields and flags,
// and the document orders them.
TEST(Notes, LoadTakesNotesInAnyOrder) {
  // Two notes start at 100 and the record lists them out of start order. The stored flags 1, 4, 2
  // and 8 map through flagOf below, and the keys go back 24.
  const std::vector<StoredNote> stored = {{300, 310, 40, -5, 3, 2, 4, 0, 1},
                                          {100, 400, 41, -6, 4, 3, 5, 0, 4},
                                          {200, 250, 40, -7, 5, 4, 6, 0, 2},
                                          {100, 150, 42, -8, 6, 5, 7, 0, 8}};
  TNotes doc;
  ASSERT_EQ(LoadNotes(doc, NotesRecord(22050, stored)), "");
  ASSERT_EQ(doc.notes.size(), stored.size());
  // A set compares the notes without their order, since the two notes at start 100 may come back
  // in either order.
  std::set<std::tuple<int32_t, int32_t, int, int32_t, int, int, int, uint32_t>> expected, loaded;
  const uint32_t flagOf[] = {0, nfExcluded, nfProvisional, 0, nfAudible, 0, 0, 0, nfReserved};
  for (const StoredNote& n : stored)
    expected.insert({n.start, n.end, n.midiKey - 24, n.volume, n.program, n.track, n.channel, flagOf[n.flags]});
  for (size_t i = 0; i < doc.notes.size(); ++i) {
    const TNote* n = doc.notes[i];
    // After loading, the main list is sorted by start and IndexOf matches each position.
    EXPECT_EQ(doc.IndexOf(n), static_cast<int>(i));
    if (i > 0) {
      EXPECT_LE(doc.notes[i - 1]->StartTime(), n->StartTime());
    }
    loaded.insert({n->StartTime(), n->EndTime(), n->key, n->volume, n->program, n->track, n->channel, n->flags.load()});
  }
  EXPECT_EQ(loaded, expected);
  // MIDI 40 minus 24 is key 16, which two notes share.
  EXPECT_EQ(KeyMapNotes(doc, 16).size(), 2u);
  std::vector<TNote*> at205;
  doc.GetNotesInRange(at205, 205, 205);
  EXPECT_EQ(at205.size(), 2u);  // the notes from 100 to 400 and from 200 to 250
}

// Random ends may fall before their starts (start plus 0 to 4999, minus 10). NewNote corrects
// those in doc, so both sides compare corrected times. Random flags come back masked to the four
// stored bits.
TEST(Notes, SaveLoadRoundTripThroughAFile) {
  TNotes doc;
  doc.copyright = "Created with RO-ZARU Pro 4.0";
  doc.tempo = 0.2;
  doc.meterNumerator = 6;
  doc.meterDenominator = 3;
  doc.keySignature = -7;
  doc.minor = 1;
  doc.trackNames = {"", "Скрипка", "", "Bass"};
  std::mt19937 random(5);
  for (int i = 0; i < 3000; ++i) {
    const int32_t start = static_cast<int32_t>(random() % 1000000) - 1000;
    TNote* n = doc.NewNote(start, start + static_cast<int32_t>(random() % 5000) - 10,
                           static_cast<uint8_t>(random()), static_cast<int32_t>(random()), static_cast<int8_t>(random()),
                           static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
    n->flags = static_cast<uint32_t>(random());
  }
  rztest::TempDir dir;
  const std::string path = dir / "notes.rec";
  std::string error;
  ASSERT_TRUE(SaveObjectToFile(path.c_str(), doc, error)) << error;
  TNotes back;
  ASSERT_TRUE(LoadObjectFromFile(path.c_str(), back, error)) << error;
  ASSERT_EQ(back.notes.size(), doc.notes.size());
  const uint32_t kept = nfAudible | nfReserved | nfExcluded | nfProvisional;
  // A multiset is used because random notes can repeat.
  std::multiset<std::tuple<int32_t, int32_t, int, int32_t, int, int, int, uint32_t>> a, b;
  for (const TNote* n : doc.notes)
    a.insert({n->StartTime(), n->EndTime(), n->key, n->volume, n->program, n->track, n->channel, n->flags.load() & kept});
  for (const TNote* n : back.notes)
    b.insert({n->StartTime(), n->EndTime(), n->key, n->volume, n->program, n->track, n->channel, n->flags.load()});
  EXPECT_EQ(a, b);
  EXPECT_EQ(back.copyright, doc.copyright);
  EXPECT_EQ(back.tempo, 0.2);
  EXPECT_EQ(back.meterNumerator, 6);
  EXPECT_EQ(back.meterDenominator, 3);
  EXPECT_EQ(back.keySignature, -7);
  EXPECT_EQ(back.minor, 1);
  EXPECT_EQ(back.trackNames, doc.trackNames);
}

// At rate 44100 times are halved toward 22050: 3 to 5 becomes 1 to 2, and 0 to 1 becomes 0 to 0,
// which is widened to 0 to 1. MIDI 10 minus 24 is -14, which as a byte is 242. The minor byte 7
// reads as 1.
TEST(Notes, LoadRescalesAndWrapsKeys) {
  TNotes doc;
  ASSERT_EQ(LoadNotes(doc, NotesRecord(44100, {{3, 5, 60, 0, 0, 1, 1, 0, 4}, {0, 1, 10, 0, 0, 1, 1, 0, 4}}, {}, 7)), "");
  ASSERT_EQ(doc.notes.size(), 2u);
  const TNote* first = doc.notes[0]->key == 36 ? doc.notes[0] : doc.notes[1];
  const TNote* second = first == doc.notes[0] ? doc.notes[1] : doc.notes[0];
  EXPECT_EQ(first->StartTime(), 1);
  EXPECT_EQ(first->EndTime(), 2);
  EXPECT_EQ(second->StartTime(), 0);
  EXPECT_EQ(second->EndTime(), 1);  // 0..0 made 0..1
  EXPECT_EQ(second->key, 242);      // MIDI note 10
  EXPECT_EQ(KeyMapNotes(doc, 242), (std::vector<TNote*>{const_cast<TNote*>(second)}));
  EXPECT_EQ(doc.minor, 1);
  // The key byte goes back out unchanged.
  const auto saved = Written([&](TBaseStream& s) { doc.Save(s); });
  // Saving adds 24 to 242, which wraps to 10, so the original key byte returns right after the end
  // time 1.
  const std::vector<uint8_t> endAndKey = {0, 0, 0, 1, 10};  // end 1, then the key byte
  EXPECT_NE(std::search(saved.begin(), saved.end(), endAndKey.begin(), endAndKey.end()), saved.end());
  // 11025 doubles the times; a time past 32 bits wraps to its low 32 bits.
  TNotes slow;
  // At rate 11025 times double: 0x80000001 times 2 is 0x100000002, kept as 2, and 0x80000003 gives
  // 6.
  ASSERT_EQ(LoadNotes(slow, NotesRecord(11025, {{0x80000001u, 0x80000003u, 24, 0, 0, 1, 1, 0, 4}})), "");
  EXPECT_EQ(slow.notes[0]->StartTime(), 2);
  EXPECT_EQ(slow.notes[0]->EndTime(), 6);
}

TEST(Notes, DamagedRecordsLeaveTheDocument) {
  const auto good = NotesRecord(22050, {{1, 2, 30, 0, 0, 1, 1, 0, 4}});
  std::vector<uint8_t> rateZero = NotesRecord(0, {{1, 2, 30, 0, 0, 1, 1, 0, 4}});
  std::vector<uint8_t> negative = good;
  negative[14] = 0x80;  // count 0x80000001
  std::vector<uint8_t> huge = good;
  // A count of 0x7F000001 fails as a short read once the data runs out, not as a format error,
  // unlike rate 0 or a negative count.
  huge[14] = 0x7F;  // count 0x7F000001: far more than the data holds
  std::vector<uint8_t> version = good;
  version[9] = 1;
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {{rateZero, kBadDataFormatText},
               {negative, kBadDataFormatText},
               {huge, kStreamReadErrorText},
               {version, kUnknownVersionText},
               {Bytes("TNotez"), kUnknownIdText}};
  for (const auto& c : cases) {
    TNotes doc;
    doc.NewNote(5, 6, 1, 0, 0, 1, 1);
    doc.copyright = "kept";
    EXPECT_EQ(LoadNotes(doc, c.bytes), c.text);
    EXPECT_EQ(doc.notes.size(), 1u);
    EXPECT_EQ(doc.copyright, "kept");
  }
  // A huge track-name count fails as a short read, not as an allocation.
  std::vector<uint8_t> names = NotesRecord(22050, {}, {"a"});
  // With no notes, offset 18 is the track-name count's top byte, giving 0x7F000001 names.
  names[18 + 0] = 0x7F;
  TNotes doc;
  EXPECT_EQ(LoadNotes(doc, names), kStreamReadErrorText);
}

}  // namespace

namespace {

// Notes that start together keep the order of the record through a load and a save, whatever the heap
// handed out before: the record read back is the record. The heap is stirred between the loads.
TEST(Notes, NotesThatStartTogetherKeepTheRecordsOrder) {
  // There are 300 notes in groups of ten sharing a start (0, 100, 200 and so on), each with a
  // distinct volume i. A byte-exact save therefore proves that same-start notes keep record order.
  std::vector<StoredNote> stored;
  for (uint32_t i = 0; i < 300; ++i) {
    stored.push_back({i / 10 * 100, i / 10 * 100 + 50 + i % 7, static_cast<uint8_t>(24 + (i * 37) % 84),
                      static_cast<int32_t>(i), 0, 1, 1, 0, 4});
  }
  const std::vector<uint8_t> record = NotesRecord(22050, stored);
  std::vector<std::unique_ptr<char[]>> stir;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Allocations of varied sizes, with every third one freed, change where each round's notes
    // land in memory, so an order that followed addresses would change the saved bytes.
    for (int i = 0; i < 200; ++i) stir.push_back(std::make_unique<char[]>(size_t(16 + (i * 53 + round * 31) % 200)));
    for (size_t i = round; i < stir.size(); i += 3) stir[i].reset();
    TNotes doc;
    ASSERT_EQ(LoadNotes(doc, record), "");
    EXPECT_EQ(ToHex(Written([&](TBaseStream& st) { doc.Save(st); })), ToHex(record));
  }
}

// A record of notes that all sound together: their index takes memory in proportion to their count (lists
// of the notes sounding after every event would take its square), so it loads whole and answers questions.
TEST(Notes, NotesThatAllOverlapLoad) {
  // 20000 notes all sound from their starts to 1000000, so every one of them is sounding at
  // 500000.
  const uint32_t n = 20000;
  std::vector<StoredNote> stored;
  for (uint32_t i = 0; i < n; ++i) stored.push_back({i, 1000000, static_cast<uint8_t>(24 + i % 84), 0, 0, 1, 1, 0, 4});
  TNotes doc;
  ASSERT_EQ(LoadNotes(doc, NotesRecord(22050, stored)), "");
  EXPECT_EQ(doc.notes.size(), n);
  std::vector<TNote*> sounding;
  doc.GetNotesInRange(sounding, 500000, 500000);
  EXPECT_EQ(sounding.size(), n);
  // The range query returns the notes sorted by address.
  EXPECT_TRUE(std::is_sorted(sounding.begin(), sounding.end(), std::less<TNote*>()));
  sounding.clear();
  doc.GetNotesInKeyRange(sounding, 0, 0, 999999, 999999);
  // Doc key 0 is MIDI 24, which every 84th note uses (i = 0, 84, ..., 19992), giving (20000 + 83)
  // / 84 = 239 notes.
  EXPECT_EQ(sounding.size(), (n + 83) / 84);
  // The same notes one after another load.
  for (uint32_t i = 0; i < n; ++i) {
    stored[i].start = i * 10;
    stored[i].end = i * 10 + 10;
  }
  // Loading into the same document replaces its notes: the count stays 20000 rather than doubling.
  ASSERT_EQ(LoadNotes(doc, NotesRecord(22050, stored)), "");
  EXPECT_EQ(doc.notes.size(), n);
}

}  // namespace
