// The list of open documents: adding and removing, the window queries, and its record, in which a document
// that is also another's source is stored once.
#include <gtest/gtest.h>

#include "core/TBaseStream.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "documents/hNEData.h"
#include "documents/hNTData.h"
#include "tests/documents/DocumentTestUtil.h"

using namespace doctest;

namespace {

// Stand-ins for windows: the list only compares and returns the pointers.
char windowA, windowB;
// Each pointer takes the address of its own char, so the two differ and a test can tell which
// document a returned window belongs to.
TMDIChild* const kWindowA = reinterpret_cast<TMDIChild*>(&windowA);
TMDIChild* const kWindowB = reinterpret_cast<TMDIChild*>(&windowB);

// A document of a kind the list does not know.
class TStrangeData final : public TWinData {
public:
  // A kind value that the list's record refuses on writing, as UnknownKindsAreRefusedBothWays
  // expects.
  TDocKind GetKind() const override { return static_cast<TDocKind>(7); }
  const char* GetDefaultExt() const override { return "xx"; }
  void WriteFile(const std::string&) override {}
};

// Callers pass strings built with an explicit length, so their embedded zero bytes reach the
// vector; a bare literal would stop at its first zero.
std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Builds a GS document over a 44100-sample audio document named from name, with 100 to 40000 as
// both selection and GS range; the spectrum comes from rng, so each seed gives its own record.
TPtr<TGSData> SomeGS(std::mt19937& rng, const std::string& name) {
  TPtr<TWavData> audio = TPtr<TWavData>::New();
  audio->SetFileName("/music/" + name + ".wav");
  audio->savedLength = audio->length = 44100;
  audio->selBegin = 100;
  audio->selEnd = 40000;
  TPtr<TGSData> gs;
  MakeGSData(RandomSpectrum(rng, 20), audio, name, 100, 40000, gs);
  return gs;
}

}  // namespace

// Add keeps insertion order and ignores both a document already listed and a null pointer, so five
// calls leave three entries.
TEST(OpenDocumentList, AddKeepsOrderAndListsADocumentOnce) {
  TQUILState list;
  TPtr<TMidData> a = TPtr<TMidData>::New(), b = TPtr<TMidData>::New();
  TPtr<TGSData> g = TPtr<TGSData>::New();
  list.Add(a);
  list.Add(g);
  list.Add(a);
  list.Add(b);
  list.Add(TPtr<TWinData>());
  ASSERT_EQ(list.Documents().size(), 3u);
  EXPECT_EQ(list.Documents()[0].Get(), a.Get());
  EXPECT_EQ(list.Documents()[1].Get(), g.Get());
  EXPECT_EQ(list.Documents()[2].Get(), b.Get());
  // Two references, the local a and the list's one, so the repeated Add took no second reference.
  EXPECT_EQ(a.UseCount(), 2);

  list.Remove(a.Get());
  list.Remove(a.Get());  // no longer listed: nothing happens
  EXPECT_EQ(a.UseCount(), 1);
  ASSERT_EQ(list.Documents().size(), 2u);
  EXPECT_EQ(list.Documents()[0].Get(), g.Get());
}

// The list shares ownership: once the only outside pointer leaves scope, the document lives on
// with the list's reference as its single one.
TEST(OpenDocumentList, ListKeepsItsDocumentsAlive) {
  TWinData* seen = nullptr;
  {
    TQUILState list;
    {
      TPtr<TGSData> g = TPtr<TGSData>::New();
      seen = g.Get();
      list.Add(g);
    }
    ASSERT_EQ(list.Documents().size(), 1u);
    EXPECT_EQ(list.Documents()[0].Get(), seen);
    EXPECT_EQ(list.Documents()[0].UseCount(), 1);
  }
}

// The lookup skips documents without a window (hidden comes first, yet kWindowA is returned),
// compares names case-sensitively, and finds nothing for an empty name even though the untitled
// document has a window.
TEST(OpenDocumentList, FindWindowByFileName) {
  TQUILState list;
  TPtr<TMidData> hidden = TPtr<TMidData>::New(), shown = TPtr<TMidData>::New(), other = TPtr<TMidData>::New();
  hidden->SetFileName("/m/song.mid");  // listed but without a window
  shown->SetFileName("/m/song.mid");
  shown->window = kWindowA;
  other->SetFileName("/m/Song.mid");
  other->window = kWindowB;
  TPtr<TMidData> untitled = TPtr<TMidData>::New();
  untitled->window = kWindowB;
  for (const auto& d : {TPtr<TWinData>(untitled), TPtr<TWinData>(hidden), TPtr<TWinData>(shown),
                        TPtr<TWinData>(other)})
    list.Add(d);
  EXPECT_EQ(list.FindWindowByFileName("/m/song.mid"), kWindowA);
  EXPECT_EQ(list.FindWindowByFileName("/m/Song.mid"), kWindowB);
  EXPECT_EQ(list.FindWindowByFileName("/m/SONG.MID"), nullptr);
  EXPECT_EQ(list.FindWindowByFileName(""), nullptr);
}

// Only an audio document with a window counts: a GS document's window and a closed audio document
// both give null until an open audio document is added.
TEST(OpenDocumentList, SourceWaveWindowIsTheFirstAudioDocumentWithAWindow) {
  TQUILState list;
  EXPECT_EQ(list.GetSourceWaveWindow(), nullptr);
  TPtr<TGSData> gs = TPtr<TGSData>::New();
  gs->window = kWindowA;
  TPtr<TWavData> closed = TPtr<TWavData>::New(), open = TPtr<TWavData>::New();
  open->window = kWindowB;
  list.Add(gs);
  list.Add(closed);
  EXPECT_EQ(list.GetSourceWaveWindow(), nullptr);
  list.Add(open);
  EXPECT_EQ(list.GetSourceWaveWindow(), kWindowB);
}

TEST(OpenDocumentList, EmptyListRecord) {
  TQUILState list;
  EXPECT_EQ(RecordOf(list), Bytes(std::string("TQUILState\0\0\0\0\0\0\0\0", 18)));
  TQUILState back;
  back.Add(TPtr<TMidData>::New());
  std::vector<char> record = RecordOf(list);
  TMemStream stream(record);
  // Loading replaces what the list held: the MIDI document added before is gone after reading an
  // empty record.
  back.Load(stream);
  EXPECT_TRUE(back.Documents().empty());
}

// A GS document listed after the MIDI document that uses it has its full record once, inside the
// MIDI document's; the list's own entry only refers back to it.
TEST(OpenDocumentList, SourceListedAfterItsUserIsStoredInsideTheUserAndReferencedAfter) {
  std::mt19937 rng(1);
  TPtr<TGSData> gs = SomeGS(rng, "take");
  TPtr<TMidData> midi;
  MakeMidiData(gs, RandomNotes(rng, 30), "take", midi);
  TQUILState list;
  list.Add(midi);
  list.Add(gs);
  const std::vector<char> record = RecordOf(list);
  EXPECT_EQ(CountOf(record, std::string("TGSData\0\0\0\0", 11)), 1);
  EXPECT_EQ(CountOf(record, std::string("TWavData\0\0\0\0", 12)), 1);
  // Table: 0 the MIDI document, 1 its settings, 2 the GS document (stored inside the MIDI document).
  const std::string tail = std::string("\0\0\0\3TPtr<TGSData>\0\1\0\0\0\2", 23);
  ASSERT_GE(record.size(), tail.size());
  EXPECT_EQ(std::string(record.end() - tail.size(), record.end()), tail);

  TQUILState back;
  std::vector<char> copy = record;
  TMemStream stream(copy);
  back.Load(stream);
  ASSERT_EQ(back.Documents().size(), 2u);
  TPtr<TMidData> m = back.Documents()[0].DynamicCast<TMidData>();
  TPtr<TGSData> g = back.Documents()[1].DynamicCast<TGSData>();
  ASSERT_TRUE(m && g);
  // Loading rebuilds the sharing: the MIDI document's source is the very GS object listed second.
  EXPECT_EQ(m->source.Get(), g.Get());
  EXPECT_EQ(RecordOf(*g), RecordOf(*gs));
  EXPECT_EQ(RecordOf(back), record);
}

TEST(OpenDocumentList, GSDocumentSharedByTwoDocumentsIsStoredOnce) {
  std::mt19937 rng(2);
  TPtr<TGSData> gs = SomeGS(rng, "shared");
  TPtr<TNotes> notes = RandomNotes(rng, 20);
  TPtr<TMidData> midi;
  MakeMidiData(gs, notes, "shared", midi);
  // The editor gets its own copy of the notes, so only the GS document is shared, and the loaded
  // notes must stay apart.
  TPtr<hNEData> editor = MakeNoteEditorData(gs, TPtr<TNotes>::NewCopy(*notes), "shared");
  TQUILState list;
  list.Add(midi);
  list.Add(editor);
  // The audio document the GS document reads from, listed after both users, so its record already
  // sits inside the shared GS record.
  list.Add(gs->source);
  const std::vector<char> record = RecordOf(list);
  EXPECT_EQ(CountOf(record, std::string("TGSData\0\0\0\0", 11)), 1);
  EXPECT_EQ(CountOf(record, std::string("TWavData\0\0\0\0", 12)), 1);
  EXPECT_EQ(CountOf(record, "TPtr<TGSData>"), 2);

  TQUILState back;
  std::vector<char> copy = record;
  TMemStream stream(copy);
  back.Load(stream);
  ASSERT_EQ(back.Documents().size(), 3u);
  TPtr<TMidData> m = back.Documents()[0].DynamicCast<TMidData>();
  TPtr<hNEData> e = back.Documents()[1].DynamicCast<hNEData>();
  TPtr<TWavData> w = back.Documents()[2].DynamicCast<TWavData>();
  ASSERT_TRUE(m && e && w && m->source);
  EXPECT_EQ(m->source.Get(), e->source.Get());
  EXPECT_EQ(m->source->source.Get(), w.Get());
  EXPECT_NE(m->notes.Get(), e->notes.Get());
  EXPECT_EQ(RecordOf(back), record);
}

// A note-map entry with content is read past and not listed; the MIDI document after it still
// loads with its name, so the reader left the stream at the next entry.
TEST(OpenDocumentList, MapEntriesAreReadAndDropped) {
  std::mt19937 rng(3);
  TQUILState list;
  TPtr<hNTData> map = TPtr<hNTData>::New();
  map->map = TPtr<hfnmap>::New();
  map->map->Resize(3);
  TPtr<TMidData> midi;
  MakeMidiData(TPtr<TGSData>(), RandomNotes(rng, 4), "after", midi);
  list.Add(map);
  list.Add(midi);
  std::vector<char> record = RecordOf(list);
  TQUILState back;
  TMemStream stream(record);
  back.Load(stream);
  ASSERT_EQ(back.Documents().size(), 1u);
  EXPECT_EQ(back.Documents()[0]->GetKind(), dkMidi);
  EXPECT_EQ(back.Documents()[0]->baseName, "after");
}

TEST(OpenDocumentList, UnknownKindsAreRefusedBothWays) {
  TQUILState list;
  list.Add(TPtr<TStrangeData>::New());
  EXPECT_EQ(ThrownText([&] { RecordOf(list); }), kUnknownDataKindText);

  for (uint32_t kind : {0u, 6u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    // The empty header with its last byte set to 1, so one entry follows, whose four-byte kind is
    // appended most significant byte first.
    std::vector<char> record = Bytes(std::string("TQUILState\0\0\0\0\0\0\0\1", 18));
    for (int shift = 24; shift >= 0; shift -= 8) record.push_back(static_cast<char>(kind >> shift));
    TQUILState back;
    TMemStream stream(record);
    EXPECT_EQ(ThrownText([&] { back.Load(stream); }), kUnknownDataKindText);
  }
}

// A read that fails part way keeps the documents read before the failure and drops what the list
// held, as the GS document added first is gone.
TEST(OpenDocumentList, FailedReadKeepsWhatWasReadBeforeIt) {
  std::mt19937 rng(4);
  TQUILState source;
  TPtr<TMidData> first, second;
  MakeMidiData(TPtr<TGSData>(), RandomNotes(rng, 3), "first", first);
  MakeMidiData(TPtr<TGSData>(), RandomNotes(rng, 3), "second", second);
  source.Add(first);
  source.Add(second);
  const std::vector<char> record = RecordOf(source);

  // Cut inside the second document: the list holds the first.
  TQUILState back;
  back.Add(TPtr<TGSData>::New());
  std::vector<char> cut(record.begin(), record.end() - 5);
  TMemStream stream(cut);
  EXPECT_EQ(ThrownText([&] { back.Load(stream); }), kStreamReadErrorText);
  ASSERT_EQ(back.Documents().size(), 1u);
  EXPECT_EQ(back.Documents()[0]->baseName, "first");

  // Cut inside the count: the list is as it was.
  std::vector<char> header(record.begin(), record.begin() + 16);
  // Only 16 bytes, ending before the count is complete: the throw comes before the list is
  // touched, so it still holds the document from the previous load.
  TMemStream headerStream(header);
  EXPECT_EQ(ThrownText([&] { back.Load(headerStream); }), kStreamReadErrorText);
  ASSERT_EQ(back.Documents().size(), 1u);
  EXPECT_EQ(back.Documents()[0]->baseName, "first");
}

// A record whose second entry points back at the first object yields one listed document;
// duplicates are dropped on load as they are on Add.
TEST(OpenDocumentList, RecordNamingADocumentTwiceListsItOnce) {
  std::mt19937 rng(5);
  TPtr<TMidData> midi;
  MakeMidiData(TPtr<TGSData>(), RandomNotes(rng, 3), "twice", midi);
  TQUILState list;
  list.Add(midi);
  std::vector<char> record = RecordOf(list);
  // A second entry of kind 2 that refers back to object 0.
  record[17] = 2;
  const std::string again = std::string("\0\0\0\2TPtr<TMidData>\0\1\0\0\0\0", 24);
  record.insert(record.end(), again.begin(), again.end());
  TQUILState back;
  TMemStream stream(record);
  back.Load(stream);
  ASSERT_EQ(back.Documents().size(), 1u);
  EXPECT_EQ(back.Documents()[0]->baseName, "twice");
}
