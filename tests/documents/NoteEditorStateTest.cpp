// The note editor's plugin state: its colour schemes, the attributes of new notes, their records, and the
// plugin that the plugin-state registry stores as "Radedeza Editor".
#include <gtest/gtest.h>

#include <climits>

#include "core/TAllPluginData.h"
#include "core/TBaseStream.h"
#include "documents/TNEState.h"
#include "tests/documents/DocumentTestUtil.h"

using namespace doctest;

namespace {

// The twelve colour fields in record order; index 7 is the contrast.
std::vector<uint32_t> Fields(const NEColorStructure& c) {
  return {c.notes, c.selected, c.moving, c.playPosition, c.background, c.middle, c.maximum, c.contrast,
          c.midiBackground, c.noteFill, c.muted, c.mutedFill};
}

// An RGB triple as the form library stores it: red in the low byte.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// Most significant byte first: 1 becomes three zero bytes followed by a byte of 1.
std::string U32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// The class name, then the version, then each field, with no length or count between them.
std::string ColorRecord(uint32_t version, const std::vector<uint32_t>& fields) {
  std::string r = "NEColorStructure" + U32(version);
  for (uint32_t f : fields) r += U32(f);
  return r;
}

std::vector<char> Chars(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

}  // namespace

TEST(NoteEditorState, BuiltInSchemes) {
  const uint32_t white = Rgb(255, 255, 255), red = Rgb(255, 0, 0), black = 0;
  EXPECT_EQ(Fields(NEColorScheme0()),
            (std::vector<uint32_t>{white, Rgb(255, 87, 87), Rgb(255, 87, 87), Rgb(255, 128, 128), black,
                                   Rgb(112, 112, 240), Rgb(228, 228, 228), 13, Rgb(255, 255, 240),
                                   Rgb(128, 128, 255), white, Rgb(192, 192, 192)}));
  EXPECT_EQ(Fields(NEColorScheme1()),
            (std::vector<uint32_t>{Rgb(230, 251, 219), red, red, Rgb(255, 128, 128), black, Rgb(0, 128, 0),
                                   Rgb(255, 255, 0), 13, Rgb(192, 255, 255), Rgb(240, 160, 160),
                                   Rgb(230, 251, 219), Rgb(192, 192, 192)}));
  // Each call gives a fresh copy.
  NEColorStructure changed = NEColorScheme0();
  changed.notes = 1;
  EXPECT_EQ(NEColorScheme0().notes, white);
}

TEST(NoteEditorState, ColourRecordVersionsAndContrast) {
  NEColorStructure scheme = NEColorScheme1();
  // Scheme 1 saves as version 1.
  EXPECT_EQ(RecordOf(scheme), Chars(ColorRecord(1, Fields(scheme))));

  // The ninth value is 9, not 8, so the contrast lies inside the 5..21 range it is clamped to and
  // reads back unchanged.
  std::vector<uint32_t> stored = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13};
  // Versions 0 and 1 share one layout, and Eof shows that the load used every byte.
  for (uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(version);
    NEColorStructure c = NEColorScheme0();
    std::vector<char> record = Chars(ColorRecord(version, stored));
    TMemStream s(record);
    c.Load(s);
    EXPECT_EQ(Fields(c), stored);
    EXPECT_TRUE(s.Eof());
  }
  // Version 2 and a version with only the top bit set are both refused as unknown.
  for (uint32_t version : {2u, 0x80000000u}) {
    EXPECT_EQ(ThrownText([&] { LoadRecord<NEColorStructure>(Chars(ColorRecord(version, stored))); }),
              kUnknownVersionText);
  }
  // A version-1 record with three of its twelve fields runs out of bytes.
  EXPECT_EQ(ThrownText([&] { LoadRecord<NEColorStructure>(Chars(ColorRecord(1, {1, 2, 3}))); }),
            kStreamReadErrorText);

  // The stored contrast is clamped to 5..21 as an unsigned value, so UINT_MAX reads as 21 and does
  // not wrap to a small number.
  const struct {
    uint32_t stored, read;
  } contrasts[] = {{0, 5}, {4, 5}, {5, 5}, {13, 13}, {21, 21}, {22, 21}, {UINT_MAX, 21}};
  for (const auto& c : contrasts) {
    SCOPED_TRACE(c.stored);
    stored[7] = c.stored;
    EXPECT_EQ(LoadRecord<NEColorStructure>(Chars(ColorRecord(1, stored)))->contrast, c.read);
  }
}

TEST(NoteEditorState, NoteAttributesRecord) {
  NENoteAttributes a;
  // Doubles in the archive's form: 0.2 and 0.0 as the format defines them.
  const std::string defaults = std::string("NENoteAttributes") + U32(0) + U32(100) +
                               std::string("\x33\x33\x33\x33\x33\x33\x34\x00\xFF\xFD", 10) + U32(0) + U32(1) +
                               U32(1) + std::string("\0\0\0\0\0\0\0\0\xFF\xFF", 10) + U32(48);
  EXPECT_EQ(RecordOf(a), Chars(defaults));

  a.velocity = 7;
  a.duration = 1.5;
  a.program = 127;
  a.track = 3;
  a.channel = 16;
  a.unusedReal = -3.5;
  a.unusedInteger = 0xDEADBEEF;
  // The changed values include 0xDEADBEEF and a negative double, so the round trip covers the full
  // unsigned range and the sign bit.
  TPtr<NENoteAttributes> back = LoadRecord<NENoteAttributes>(RecordOf(a));
  EXPECT_TRUE(*back == a);
}

TEST(NoteEditorState, StateReadsAndWritesThePluginsRecordsInPlace) {
  TNEPlugin* plugin = GetNEPlugin();
  // Both calls return the same plugin, so every test below shares one set of records.
  EXPECT_EQ(plugin, GetNEPlugin());
  EXPECT_EQ(plugin->GetName(), "Radedeza Editor");
  EXPECT_EQ(&GetNEColors(), &plugin->colors);
  EXPECT_EQ(&GetNENoteAttributes(), &plugin->attributes);
  const NEColorStructure savedColors = plugin->colors;
  const NENoteAttributes savedAttributes = plugin->attributes;

  TSerial* state = plugin->GetState();
  std::vector<char> record = RecordOf(*state);
  // The state record is "TNEState" and version 0, followed by the colours record and then the
  // attributes record.
  std::vector<char> expected = Chars(std::string("TNEState") + U32(0));
  for (const std::vector<char>& part : {RecordOf(plugin->colors), RecordOf(plugin->attributes)})
    expected.insert(expected.end(), part.begin(), part.end());
  EXPECT_EQ(record, expected);

  TNEState other;
  other.Colors() = NEColorScheme1();
  other.Attributes().velocity = 33;
  std::vector<char> otherRecord = RecordOf(other);
  TMemStream in(otherRecord);
  // Loading through the state writes straight into the plugin's own colours and attributes.
  state->Load(in);
  EXPECT_TRUE(plugin->colors == NEColorScheme1());
  EXPECT_EQ(plugin->attributes.velocity, 33u);
  // After the load, scheme 2 compares equal to the colours just loaded, while schemes 0 and 1 stay
  // the built-in ones.
  EXPECT_TRUE(GetNEScheme(2) == NEColorScheme1());
  EXPECT_TRUE(GetNEScheme(0) == NEColorScheme0());
  EXPECT_TRUE(GetNEScheme(1) == NEColorScheme1());

  // Applying and collecting change nothing: the dialogs write the records directly.
  plugin->ApplyState();
  plugin->CollectState();
  EXPECT_TRUE(plugin->colors == NEColorScheme1());

  // The plugin lives for the whole process, so its records are put back for later tests.
  plugin->colors = savedColors;
  plugin->attributes = savedAttributes;
}

TEST(NoteEditorState, RegistryDefaultsAndSnapshotsReachThePluginsRecords) {
  TNEPlugin* plugin = GetNEPlugin();
  const NEColorStructure savedColors = plugin->colors;
  plugin->colors = NEColorScheme0();
  plugin->attributes = NENoteAttributes();

  TAllPluginDataClass registry;
  registry.Add(plugin, plugin->GetState());
  // Defaults and the snapshot are both taken here, from scheme 0 and default attributes. Restoring
  // the snapshot therefore returns the unused integer to its default of 48.
  registry.TakeDefaults();
  registry.SaveSnapshot();
  plugin->colors = NEColorScheme1();
  plugin->attributes.unusedInteger = 7;
  registry.RestoreSnapshot();
  EXPECT_TRUE(plugin->colors == NEColorScheme0());
  EXPECT_EQ(plugin->attributes.unusedInteger, 48u);

  // Defaults and the snapshot are kept apart. The snapshot taken at 20 survives RestoreDefaults,
  // which brings back scheme 0's contrast of 13.
  plugin->colors.contrast = 20;
  registry.SaveSnapshot();
  plugin->colors.contrast = 6;
  registry.RestoreDefaults();
  EXPECT_EQ(plugin->colors.contrast, 13u);
  registry.RestoreSnapshot();
  EXPECT_EQ(plugin->colors.contrast, 20u);

  plugin->colors = savedColors;
}
