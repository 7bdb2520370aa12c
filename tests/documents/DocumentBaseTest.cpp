// The part every document shares: names from paths, titles and untitled numbers, the base record and the
// private settings copy.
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

// Builds a fresh document of the given kind and returns it through the shared TWinData pointer, so
// the tests can loop over kinds. A kind value outside the five cases falls out of the switch and
// gets an empty pointer.
TPtr<TWinData> NewOfKind(TDocKind kind) {
  switch (kind) {
    case dkWave: return TPtr<TWavData>::New();
    case dkMidi: return TPtr<TMidData>::New();
    case dkGS: return TPtr<TGSData>::New();
    case dkMap: return TPtr<hNTData>::New();
    case dkNoteEditor: return TPtr<hNEData>::New();
  }
  return {};
}

// Compares only the values of the kAlgParamCount items and the kEqualizerBands gains, which is
// what a settings copy is expected to carry. Any other field of halgdat is ignored.
bool SameSettings(const halgdat& a, const halgdat& b) {
  for (int i = 0; i < kAlgParamCount; ++i)
    if (a.items[i].value != b.items[i].value) return false;
  for (int i = 0; i < kEqualizerBands; ++i)
    if (a.gains[i] != b.gains[i]) return false;
  return true;
}

// Changes one recognition setting of the process for the life of the object.
class ScopedSetting {
public:
  // The old value is read before SetValue changes it, and the destructor writes it back. Nested
  // objects therefore unwind in reverse order, and the process settings end as they began.
  ScopedSetting(TAlgParam id, int value) : id_(id), old_(GetAlgData()->items[id].value) {
    GetAlgData()->items[id].SetValue(value);
  }
  ~ScopedSetting() { GetAlgData()->items[id_].SetValue(old_); }

private:
  TAlgParam id_;
  int old_;
};

}  // namespace

// Each kind must start with no path, no name, not saved, untitled number 0 and no window. Its
// settings must be its own object, not the process's, yet hold the same values.
TEST(DocumentBase, EveryKindStartsEmptyWithItsKindExtensionAndASettingsCopy) {
  const struct {
    TDocKind kind;
    const char* ext;
  } kinds[] = {{dkWave, "wav"}, {dkMidi, "mid"}, {dkGS, "gs"}, {dkMap, "nt"}, {dkNoteEditor, "wne"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.ext);
    TPtr<TWinData> d = NewOfKind(k.kind);
    EXPECT_EQ(d->GetKind(), k.kind);
    EXPECT_STREQ(d->GetDefaultExt(), k.ext);
    EXPECT_TRUE(d->path.empty());
    EXPECT_TRUE(d->baseName.empty());
    EXPECT_FALSE(d->saved);
    EXPECT_EQ(d->untitledNumber, 0u);
    EXPECT_EQ(d->window, nullptr);
    ASSERT_TRUE(d->settings);
    EXPECT_NE(d->settings.Get(), GetAlgData());
    EXPECT_TRUE(SameSettings(*d->settings, *GetAlgData()));
  }
  TPtr<TWavData> w = TPtr<TWavData>::New();
  // The bitwise OR is zero only when all four fields are zero, so one check covers the selection
  // and both lengths.
  EXPECT_EQ(w->selBegin | w->selEnd | w->length | w->savedLength, 0);
  TPtr<TGSData> g = TPtr<TGSData>::New();
  EXPECT_TRUE(!g->spectrum && !g->source && g->begin == 0 && g->end == 0);
  TPtr<TMidData> m = TPtr<TMidData>::New();
  EXPECT_TRUE(!m->source && !m->notes);
  EXPECT_FALSE(TPtr<hNTData>::New()->map);
  TPtr<hNEData> e = TPtr<hNEData>::New();
  EXPECT_TRUE(!e->source && !e->notes);
}

// A document made before the change keeps the old tempo, and one made during the change takes
// tempo + 7. Reading a record while the process holds tempo + 9 still gives tempo + 7.
TEST(DocumentBase, SettingsCopyIsPrivate) {
  TPtr<TMidData> before = TPtr<TMidData>::New();
  const int tempo = before->settings->Value(apMidiTempo);
  {
    ScopedSetting change(apMidiTempo, tempo + 7);
    EXPECT_EQ(before->settings->Value(apMidiTempo), tempo);
    TPtr<TMidData> after = TPtr<TMidData>::New();
    EXPECT_EQ(after->settings->Value(apMidiTempo), tempo + 7);
    // A record brings its own copy back, whatever the process holds when it is read.
    std::vector<char> record = RecordOf(*after);
    // Leaving the block destroys `again` first, which restores tempo + 7, then `change`, which
    // restores the original tempo.
    ScopedSetting again(apMidiTempo, tempo + 9);
    EXPECT_EQ(LoadRecord<TMidData>(record)->settings->Value(apMidiTempo), tempo + 7);
  }
}

// The base name is the last path component up to its last dot. For example, "/music/take.1.wav"
// gives "take.1", and "/music/trailing." gives "trailing". A leading dot, as in ".hidden", does
// not start an extension, and dots in directory names do not count. Setting a path also marks the
// document saved and clears a stored untitled number (5 here) to 0.
TEST(DocumentBase, SetFileNameTakesTheNamePartOfThePath) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"/music/take.1.wav", "take.1"}, {"/music/take", "take"},       {"relative/dir/a.b.c.mid", "a.b.c"},
      {"/home/u/.hidden", ".hidden"},  {"noslash.gs", "noslash"},     {"/dir.with.dots/plain", "plain"},
      {"/music/Песня.wav", "Песня"},   {"/music/trailing.", "trailing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TPtr<TGSData> d = TPtr<TGSData>::New();
    d->untitledNumber = 5;
    d->SetFileName(c.path);
    EXPECT_EQ(d->path, c.path);
    EXPECT_EQ(d->baseName, c.base);
    EXPECT_TRUE(d->saved);
    EXPECT_EQ(d->untitledNumber, 0u);
  }
}

// With a path, the title is just the path, and the untitled number stays at 7 instead of being
// reassigned.
TEST(DocumentBase, TitleOfADocumentWithAPathIsThePath) {
  ScopedOpenList list;
  TPtr<TWavData> d = TPtr<TWavData>::New();
  d->path = "/music/take.wav";
  d->untitledNumber = 7;
  EXPECT_EQ(d->GetTitle(), "/music/take.wav");
  EXPECT_EQ(d->untitledNumber, 7u);
}

// The title joins the base name with the kind's default extension and the untitled number. The
// MIDI document is first of its kind in an empty list, so it gets 1, and GetTitle stores it. The
// note editor document's 12 clashes with nothing of its kind and is kept.
TEST(DocumentBase, UntitledTitleText) {
  ScopedOpenList list;
  TPtr<TMidData> m = TPtr<TMidData>::New();
  m->baseName = "RealTime";
  EXPECT_EQ(m->GetTitle(), "Не сохраненный \"RealTime.mid\" #1");
  EXPECT_EQ(m->untitledNumber, 1u);
  list->Add(m);
  TPtr<hNEData> e = TPtr<hNEData>::New();
  e->baseName = "take.1";
  e->untitledNumber = 12;
  EXPECT_EQ(e->GetTitle(), "Не сохраненный \"take.1.wne\" #12");
}

// With no QUIL state there is no list of open documents. An unnumbered document then gets 1, and a
// numbered one keeps its number. Only non-fatal checks come before the restore, so the saved state
// is always put back.
TEST(DocumentBase, TitleWithoutAListOfOpenDocuments) {
  TQUILState* saved = GetQUILState();
  SetQUILState(nullptr);
  TPtr<TGSData> fresh = TPtr<TGSData>::New();
  fresh->baseName = "x";
  EXPECT_EQ(fresh->GetTitle(), "Не сохраненный \"x.gs\" #1");
  TPtr<TGSData> numbered = TPtr<TGSData>::New();
  numbered->baseName = "y";
  numbered->untitledNumber = 4;
  EXPECT_EQ(numbered->GetTitle(), "Не сохраненный \"y.gs\" #4");
  SetQUILState(saved);
}

// Untitled numbers: each scenario lists the open documents (kind, number) and asks the number of one more
// document, listed or not.
TEST(DocumentBase, UntitledNumbersArePerKindAndNeverFillGaps) {
  struct Listed {
    TDocKind kind;
    uint32_t number;
  };
  const struct {
    const char* name;
    std::vector<Listed> open;
    TDocKind kind;
    uint32_t number;  // the asking document's present number
    bool listed;      // the asking document is in the list (after the others)
    uint32_t expected;
  } cases[] = {
      {"first of its kind", {}, dkMidi, 0, false, 1},
      {"after 1 and 2", {{dkMidi, 1}, {dkMidi, 2}}, dkMidi, 0, false, 3},
      {"after 2 alone (1 closed)", {{dkMidi, 2}}, dkMidi, 0, false, 3},
      {"gap below the largest is not filled", {{dkMidi, 1}, {dkMidi, 5}}, dkMidi, 0, false, 6},
      {"other kinds do not count", {{dkMidi, 1}, {dkMidi, 2}, {dkGS, 9}}, dkWave, 0, false, 1},
      {"stored number kept while unique", {{dkGS, 1}, {dkGS, 2}}, dkGS, 4, false, 4},
      {"stored number kept below the largest", {{dkGS, 7}}, dkGS, 4, false, 4},
      {"stored number taken by another", {{dkGS, 4}, {dkGS, 2}}, dkGS, 4, false, 5},
      {"same number in another kind is no clash", {{dkMidi, 4}}, dkGS, 4, false, 4},
      {"listed document keeps its unique number", {{dkMidi, 1}}, dkMidi, 3, true, 3},
      {"listed document counts itself", {{dkMidi, 3}}, dkMidi, 3, true, 4},
      {"listed document with no number", {{dkNoteEditor, 2}}, dkNoteEditor, 0, true, 3},
      {"the largest as an unsigned number", {{dkMap, 0xFFFFFFF0u}}, dkMap, 0, false, 0xFFFFFFF1u},
  };
  // Each case starts from an empty open list. GetWindowNumber is asked first, then GetTitle must
  // store the same number and show it after the last '#'. For example, with {1, 5} open the answer
  // is 6, because gaps are not refilled. With 0xFFFFFFF0 open it is 0xFFFFFFF1, which checks the
  // number stays unsigned.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedOpenList list;
    for (const Listed& l : c.open) {
      TPtr<TWinData> d = NewOfKind(l.kind);
      d->untitledNumber = l.number;
      list->Add(d);
    }
    TPtr<TWinData> asking = NewOfKind(c.kind);
    asking->baseName = "doc";
    asking->untitledNumber = c.number;
    if (c.listed) list->Add(asking);
    EXPECT_EQ(list->GetWindowNumber(*asking), c.expected);
    const std::string title = asking->GetTitle();
    EXPECT_EQ(asking->untitledNumber, c.expected);
    EXPECT_EQ(title.substr(title.rfind('#') + 1), std::to_string(c.expected));
  }
}

// The record is the class name, the base fields, the settings entry with its nested settings
// record, then one entry each for the empty source and notes pointers. Explicit lengths are given
// to std::string because the literals contain zero bytes, which would otherwise end them early.
TEST(DocumentBase, BaseRecordLayout) {
  TPtr<TMidData> d = TPtr<TMidData>::New();
  d->baseName = "take";
  d->untitledNumber = 3;
  d->path = "/x/take.mid";
  const std::vector<char> record = RecordOf(*d);
  std::string expected("TMidData\0\0\0\0TWinData\0\0\0\0\0\0\0\4take\0\0\0\3\0\0\0\x0B/x/take.mid", 51);
  // The two bytes after the tag come before the nested settings record.
  // RecordWithoutSettingsKeepsACopy removes these same two bytes together with that record.
  expected += std::string("TPtr<halgdat>\0\0", 15);
  const std::vector<char> settings = RecordOf(*d->settings);
  expected.append(settings.begin(), settings.end());
  expected += std::string("TPtr<TGSData>\1TPtr<TNotes>\1");
  EXPECT_EQ(std::string(record.begin(), record.end()), expected);
}

// Before writing, `saved` is set to the opposite of what is expected back. This shows that reading
// derives the flag from whether a path is present. The window is never restored from a record.
TEST(DocumentBase, ReadDocumentIsSavedExactlyWhenItHasAPath) {
  for (const char* path : {"", "/a/b.mid"}) {
    SCOPED_TRACE(path);
    TPtr<TMidData> d = TPtr<TMidData>::New();
    d->baseName = "b";
    d->untitledNumber = 2;
    d->path = path;
    d->saved = !*path;  // the flag itself is not stored
    TPtr<TMidData> back = LoadRecord<TMidData>(RecordOf(*d));
    EXPECT_EQ(back->saved, *path != '\0');
    EXPECT_EQ(back->path, path);
    EXPECT_EQ(back->baseName, "b");
    EXPECT_EQ(back->untitledNumber, 2u);
    EXPECT_EQ(back->window, nullptr);
  }
}

// The record is edited so the settings pointer reads as empty. Loading it must still give the
// document a settings copy equal to the process values.
TEST(DocumentBase, RecordWithoutSettingsKeepsACopy) {
  TPtr<TMidData> d = TPtr<TMidData>::New();
  std::vector<char> record = RecordOf(*d);
  // Replace the settings entry by the empty entry: the tag, then the null flag.
  const std::string tag = "TPtr<halgdat>";
  auto at = std::search(record.begin(), record.end(), tag.begin(), tag.end());
  ASSERT_NE(at, record.end());
  const std::vector<char> settings = RecordOf(*d->settings);
  const auto first = at + tag.size();
  // The erased span is exactly the two bytes after the tag plus the nested record, following the
  // layout checked in BaseRecordLayout. The single '\1' then takes their place as the null flag.
  record.erase(first, first + 2 + settings.size());
  record.insert(first, '\1');
  TPtr<TMidData> back = LoadRecord<TMidData>(record);
  ASSERT_TRUE(back->settings);
  EXPECT_TRUE(SameSettings(*back->settings, *GetAlgData()));
}

// With baseName "b" and an empty path, the settings tag starts at offset 37. Offset 14 lies inside
// the "TWinData" name, 23 lies in the four bytes after it, 30 cuts the record inside its fields,
// and 44 lies inside the "TPtr<halgdat>" tag.
TEST(DocumentBase, DamagedBaseRecordsAreRefused) {
  TPtr<TMidData> d = TPtr<TMidData>::New();
  d->baseName = "b";
  const std::vector<char> good = RecordOf(*d);
  const struct {
    const char* name;
    size_t at;     // the byte changed, or the length kept when truncating
    char value;    // the new byte; 0 with truncate
    bool truncate;
    const char* text;
  } cases[] = {
      {"identifier", 14, 'X', false, kUnknownIdText},
      {"version", 23, 1, false, kUnknownVersionText},
      {"short", 30, 0, true, kStreamReadErrorText},
      {"settings tag", 44, 'X', false, kUnknownIdText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> bad = good;
    if (c.truncate)
      bad.resize(c.at);
    else
      bad[c.at] = c.value;
    // Each damaged copy must throw exactly the text for its damage.
    EXPECT_EQ(ThrownText([&] { LoadRecord<TMidData>(bad); }), c.text);
  }
}
