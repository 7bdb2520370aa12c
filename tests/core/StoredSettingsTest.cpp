/*
 * Checks how SaveStoredSettings and LoadStoredSettings carry the process-wide options and
 * recognition settings through a registry store. The records kept beside "Settings" travel too:
 * network values, notes, bends, beat switches and the live network delay. A fixture resets both
 * singletons around each test and gives it its own ScopedStore. Tests save, then often damage,
 * retype or delete a value through platform::Registry before loading. The stored options decide
 * what is read: RecSave gates "Settings" and its side records, and IntSave gates the whole options
 * and the plugin save. A damaged side record falls back to its own defaults alone, while damaged
 * "Options" make a first run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>

#include "core/StoredSettings.h"
#include "core/LiveNetworkSettings.h"
#include "core/TMemStream.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "platform/registry/Registry.h"
#include "tests/core/PluginTestSupport.h"

namespace {

using plugintest::ScopedStore;

// Serializes a record through its Save into a fresh byte vector, so whole records can be compared
// byte for byte.
std::vector<char> Image(TSerial& record) {
  std::vector<char> bytes;
  TMemStream stream(bytes);
  record.Save(stream);
  return bytes;
}

// A plugin-state registry whose save fails or succeeds as told, and which records what it was asked.
class FakePlugins final : public TAllPluginDataIface {
public:
  // fail decides whether SaveAllToRegistry throws after counting the call.
  explicit FakePlugins(bool fail) : fail_(fail) {}
  // The call is counted before the throw, so a failed save still shows up in saves.
  void SaveAllToRegistry() override {
    ++saves;
    if (fail_) throw std::runtime_error("Ошибка записи в реестр программы");
  }
  void RegisterAll() override {}
  void LoadAllFromRegistry() override {}
  void CollectAll() override {}
  void ApplyAll() override {}
  void SaveSnapshot() override {}
  void RestoreSnapshot() override {}
  void RestoreDefaults() override {}
  // Number of SaveAllToRegistry calls, read by the tests to see whether the plugin states were
  // saved.
  int saves = 0;

private:
  bool fail_;
};

class StoredSettingsTest : public ::testing::Test {
protected:
  // The options and settings are process-wide singletons, so they are reset before each test and
  // again after it, keeping tests from seeing each other's changes.
  void SetUp() override { ResetProcessWide(); }
  void TearDown() override { ResetProcessWide(); }
  // Replaces the options with a freshly built object and returns the settings to their defaults.
  // The live network settings are not touched here, which is why their test sets the delay before
  // each check.
  static void ResetProcessWide() {
    *GetGenData() = wGenData();
    GetAlgData()->SetDefaults();
  }
  // Options with every kind of field away from its default.
  static void ChangeOptions(wGenData& o) {
    // Moves flags and strings away from their defaults, so comparing whole images catches any
    // field that does not travel.
    o.AskWave = false;
    o.MakeGS = true;
    o.BigIcons = false;
    o.MidiOutDevice = "Synth 1";
    o.WaveInDevice = "Микрофон";
    o.CDToTemp = false;
    o.TempDir = "/var/tmp/rz";
  }
  // Registry store for this test. Reg() is what LoadStoredSettings and SaveStoredSettings use, and
  // Path() lets a test open the same store directly.
  ScopedStore store_;
};

// With nothing stored, LoadStoredSettings reports false and the options stay byte for byte at
// their defaults.
TEST_F(StoredSettingsTest, AnEmptyStoreIsAFirstRunAndTheDefaultsStay) {
  EXPECT_FALSE(LoadStoredSettings(store_.Reg()));
  wGenData defaults;
  EXPECT_EQ(Image(*GetGenData()), Image(defaults));
}

TEST_F(StoredSettingsTest, OptionsSavedWithIntSaveComeBackWhole) {
  ChangeOptions(*GetGenData());
  // With IntSave at its default, the plugin registry's save runs once and the options come back
  // whole after a reset.
  FakePlugins plugins(false);
  SaveStoredSettings(store_.Reg(), &plugins);
  EXPECT_EQ(plugins.saves, 1);
  const std::vector<char> saved = Image(*GetGenData());
  ResetProcessWide();
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(Image(*GetGenData()), saved);
}

TEST_F(StoredSettingsTest, WithoutIntSaveOnlyTheTwoFlagsAreStoredAndTakenOver) {
  ChangeOptions(*GetGenData());
  // Without IntSave, "Options" holds a default record carrying only IntSave and RecSave, and the
  // plugin save is skipped. A load takes over just those two flags, so "kept" survives.
  GetGenData()->IntSave = false;
  GetGenData()->RecSave = true;
  FakePlugins plugins(false);
  SaveStoredSettings(store_.Reg(), &plugins);
  EXPECT_EQ(plugins.saves, 0);  // the stored plugin states are left as they are

  std::vector<char> stored;
  ASSERT_TRUE(store_.Reg().ReadBlob("Options", stored));
  wGenData expected;
  expected.IntSave = false;
  expected.RecSave = true;
  EXPECT_EQ(stored, Image(expected));

  ResetProcessWide();
  GetGenData()->MidiOutDevice = "kept";
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_FALSE(GetGenData()->IntSave);
  EXPECT_TRUE(GetGenData()->RecSave);
  EXPECT_EQ(GetGenData()->MidiOutDevice, "kept");
}

TEST_F(StoredSettingsTest, SettingsTravelOnlyWithRecSaveAndFallBackToTheirDefaults) {
  GetGenData()->RecSave = true;
  GetAlgData()->items[apMidiTempo].SetValue(90);
  // No plugin registry is passed; these settings tests need none.
  SaveStoredSettings(store_.Reg(), nullptr);
  GetAlgData()->SetDefaults();
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apMidiTempo), 90);

  // Damaged or missing "Settings": back to the defaults, and the options still count as read.
  struct Case {
    const char* what;
    std::vector<char> image;
  };
  // A four-byte record with a bad tag and an empty blob both send the settings back to their
  // defaults (tempo 120). The load still reports the options as read.
  const Case cases[] = {{"damaged", {'h', 'a', 'l', 'x'}}, {"empty", {}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(store_.Reg().WriteBlob("Settings", c.image));
    GetAlgData()->items[apMidiTempo].SetValue(200);
    EXPECT_TRUE(LoadStoredSettings(store_.Reg())) << c.what;
    EXPECT_EQ(GetAlgData()->Value(apMidiTempo), 120) << c.what;
  }
  {
    // Removes "Settings" directly through the registry, so the next load meets a store without it.
    platform::Registry r(store_.Path());
    ASSERT_TRUE(r.OpenKey(store_.Reg().KeyPath(), false));
    EXPECT_TRUE(r.DeleteValue("Settings"));
    r.CloseKey();
  }
  GetAlgData()->items[apMidiTempo].SetValue(200);
  EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apMidiTempo), 120);

  // Without RecSave in the stored options, "Settings" is not read at all.
  GetGenData()->RecSave = false;
  GetAlgData()->items[apMidiTempo].SetValue(150);
  // With RecSave false, the saved options make the next load skip "Settings", so the tempo of 150
  // set in memory stays.
  SaveStoredSettings(store_.Reg(), nullptr);
  EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apMidiTempo), 150);
}

TEST_F(StoredSettingsTest, TheNetworksSettingsTravelBesideSettingsAndFallBackToTheirDefaultsAlone) {
  GetGenData()->RecSave = true;
  GetAlgData()->items[apPitchMethod].SetValue(6);
  GetAlgData()->Item(apNetOnset).SetValue(35);
  GetAlgData()->Item(apNetFrame).SetValue(20);
  GetAlgData()->Item(apNetMinNote).SetValue(11);
  SaveStoredSettings(store_.Reg(), nullptr);
  // "Settings" is the record it always was: the network's values are not in it.
  std::vector<char> stored;
  ASSERT_TRUE(store_.Reg().ReadBlob("Settings", stored));
  // "Settings" equals the halgdat record byte for byte and keeps its 267 bytes, pitch method 6
  // included.
  EXPECT_EQ(stored, Image(*GetAlgData()));
  EXPECT_EQ(stored.size(), 267u);
  GetAlgData()->SetDefaults();
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apPitchMethod), 6);
  EXPECT_EQ(GetAlgData()->Value(apNetOnset), 35);
  EXPECT_EQ(GetAlgData()->Value(apNetFrame), 20);
  EXPECT_EQ(GetAlgData()->Value(apNetMinNote), 11);

  // A damaged or missing "Network Settings" gives the network's defaults and leaves "Settings" alone.
  const std::vector<char> outOfRange = [] {
    // Images a whole hnetdat record of the defaults before breaking its last byte.
    halgdat h;
    TNetworkSettingsRecord record(h);
    std::vector<char> bytes = Image(record);
    bytes.back() = 0;  // shortest note 0 frames
    return bytes;
  }();
  // A cut record, an out-of-range one and an empty blob each bring back the network defaults 50
  // and 5. Pitch method 6, read from "Settings", stays.
  for (const std::vector<char>& image : {std::vector<char>{'h', 'n', 'e'}, outOfRange, std::vector<char>{}}) {
    ASSERT_TRUE(store_.Reg().WriteBlob("Network Settings", image));
    GetAlgData()->Item(apNetOnset).SetValue(77);
    EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
    EXPECT_EQ(GetAlgData()->Value(apNetOnset), 50);
    EXPECT_EQ(GetAlgData()->Value(apNetMinNote), 5);
    EXPECT_EQ(GetAlgData()->Value(apPitchMethod), 6);
  }
  // A store from before the network's method, without the value at all: a normal start.
  {
    // Both the blob and its "Network Settings Size" companion are removed. The load still
    // succeeds, and the frame falls back to its default 30.
    platform::Registry r(store_.Path());
    ASSERT_TRUE(r.OpenKey(store_.Reg().KeyPath(), false));
    EXPECT_TRUE(r.DeleteValue("Network Settings"));
    EXPECT_TRUE(r.DeleteValue("Network Settings Size"));
    r.CloseKey();
  }
  GetAlgData()->Item(apNetFrame).SetValue(77);
  EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apNetFrame), 30);
  EXPECT_EQ(GetAlgData()->Value(apPitchMethod), 6);
}

// The network's choice of notes travels in "Network Notes", beside "Network Settings", whose record stays
// as it was; a damaged or missing value (every store before it) gives the refined notes.
TEST_F(StoredSettingsTest, TheNetworksChoiceOfNotesTravelsApartAndFallsBackToRefinedNotes) {
  GetGenData()->RecSave = true;
  GetAlgData()->Item(apNetNotes).SetValue(1);
  GetAlgData()->Item(apNetMinNote).SetValue(11);
  SaveStoredSettings(store_.Reg(), nullptr);
  std::vector<char> stored;
  ASSERT_TRUE(store_.Reg().ReadBlob("Network Notes", stored));
  // 15 bytes: the tag hnetnot, version 0 as four bytes, and the value 1 as a big-endian word.
  EXPECT_EQ(stored, (std::vector<char>{'h', 'n', 'e', 't', 'n', 'o', 't', 0, 0, 0, 0, 0, 0, 0, 1}));
  ASSERT_TRUE(store_.Reg().ReadBlob("Network Settings", stored));
  EXPECT_EQ(stored.size(), 23u) << "hnetdat: its three values only";
  GetAlgData()->SetDefaults();
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apNetNotes), 1);
  EXPECT_EQ(GetAlgData()->Value(apNetMinNote), 11);

  // The value 2 lies outside what apNetNotes accepts, so this whole-looking record is refused.
  const std::vector<char> outOfRange = {'h', 'n', 'e', 't', 'n', 'o', 't', 0, 0, 0, 0, 0, 0, 0, 2};
  for (const std::vector<char>& image : {std::vector<char>{'h', 'n'}, outOfRange, std::vector<char>{}}) {
    ASSERT_TRUE(store_.Reg().WriteBlob("Network Notes", image));
    GetAlgData()->Item(apNetNotes).SetValue(1);
    EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
    // Each image gives the default 0 for the notes, while the shortest note of 11 from "Network
    // Settings" stays.
    EXPECT_EQ(GetAlgData()->Value(apNetNotes), 0);
    EXPECT_EQ(GetAlgData()->Value(apNetMinNote), 11) << "the network's other settings stay";
  }
  {
    platform::Registry r(store_.Path());
    ASSERT_TRUE(r.OpenKey(store_.Reg().KeyPath(), false));
    EXPECT_TRUE(r.DeleteValue("Network Notes"));
    EXPECT_TRUE(r.DeleteValue("Network Notes Size"));
    r.CloseKey();
  }
  GetAlgData()->Item(apNetNotes).SetValue(1);
  EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apNetNotes), 0);
  EXPECT_EQ(GetAlgData()->Value(apNetMinNote), 11);
}

TEST_F(StoredSettingsTest, TheBeatSwitchesTravelInARecordOfTheirOwnAndFallBackToTheirDefaultsAlone) {
  GetGenData()->RecSave = true;
  GetAlgData()->Item(apNetBeats).SetValue(0);
  GetAlgData()->Item(apBeats).SetValue(1);
  GetAlgData()->Item(apNetMinNote).SetValue(11);
  SaveStoredSettings(store_.Reg(), nullptr);
  std::vector<char> stored;
  ASSERT_TRUE(store_.Reg().ReadBlob("Settings", stored));
  // "Settings" keeps its 267 bytes. The beat switches live only in "Beat Settings", which must
  // match TBeatSettingsRecord's own image of the same settings.
  EXPECT_EQ(stored.size(), 267u);
  ASSERT_TRUE(store_.Reg().ReadBlob("Beat Settings", stored));
  TBeatSettingsRecord written(*GetAlgData());
  EXPECT_EQ(stored, Image(written));
  GetAlgData()->SetDefaults();
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apNetBeats), 0);
  EXPECT_EQ(GetAlgData()->Value(apBeats), 1);
  EXPECT_EQ(GetAlgData()->Value(apNetMinNote), 11);
  // Damaged, out of range or missing: the defaults (on for the network, off for the others), the rest kept.
  const std::vector<char> outOfRange = [] {
    halgdat h;
    TBeatSettingsRecord record(h);
    std::vector<char> bytes = Image(record);
    // The last value's low byte is set to 2, beyond what a switch accepts.
    bytes.back() = 2;
    return bytes;
  }();
  for (const std::vector<char>& image : {std::vector<char>{'h', 'b'}, outOfRange, std::vector<char>{}}) {
    ASSERT_TRUE(store_.Reg().WriteBlob("Beat Settings", image));
    GetAlgData()->Item(apNetBeats).SetValue(0);
    GetAlgData()->Item(apBeats).SetValue(1);
    EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
    EXPECT_EQ(GetAlgData()->Value(apNetBeats), 1);
    EXPECT_EQ(GetAlgData()->Value(apBeats), 0);
    EXPECT_EQ(GetAlgData()->Value(apNetMinNote), 11);
  }
}

TEST_F(StoredSettingsTest, ARegistryFailureOnSettingsEndsTheWholeLoad) {
  ChangeOptions(*GetGenData());
  GetGenData()->RecSave = true;
  SaveStoredSettings(store_.Reg(), nullptr);
  {
    platform::Registry r(store_.Path());
    ASSERT_TRUE(r.OpenKey(store_.Reg().KeyPath(), false));
    // Rewriting "Settings Size" as a string makes the registry read itself fail. Unlike a damaged
    // record, this ends the load with false: the options stay at their defaults though "Options"
    // was whole, and the settings keep tempo 77.
    r.WriteString("Settings Size", "wrong type");
    r.CloseKey();
  }
  ResetProcessWide();
  GetAlgData()->items[apMidiTempo].SetValue(77);
  EXPECT_FALSE(LoadStoredSettings(store_.Reg()));
  wGenData defaults;
  EXPECT_EQ(Image(*GetGenData()), Image(defaults));
  EXPECT_EQ(GetAlgData()->Value(apMidiTempo), 77);
}

TEST_F(StoredSettingsTest, DamagedOptionsAreAFirstRun) {
  // A two-byte cut record and eight bytes with the wrong tag both make the load report a first run
  // without touching the options.
  for (std::vector<char> image : {std::vector<char>{'w', 'G'}, std::vector<char>{'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}}) {
    ASSERT_TRUE(store_.Reg().WriteBlob("Options", image));
    GetGenData()->AskGS = false;
    EXPECT_FALSE(LoadStoredSettings(store_.Reg()));
    EXPECT_FALSE(GetGenData()->AskGS);  // untouched
  }
}

TEST_F(StoredSettingsTest, AFailedPluginSaveStillLetsSettingsAndOptionsReachTheStore) {
  ChangeOptions(*GetGenData());
  GetGenData()->RecSave = true;
  GetAlgData()->items[apMidiKey].SetValue(-3);
  FakePlugins plugins(true);
  // The plugin save throws, but only after options and settings were written, as the reload below
  // shows with the key of -3.
  try {
    SaveStoredSettings(store_.Reg(), &plugins);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Ошибка записи в реестр программы");
  }
  const std::vector<char> saved = Image(*GetGenData());
  ResetProcessWide();
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(Image(*GetGenData()), saved);
  EXPECT_EQ(GetAlgData()->Value(apMidiKey), -3);
}

TEST_F(StoredSettingsTest, AStoreThatCannotBeWrittenRaisesAfterTryingEveryValue) {
  rztest::TempDir dir;
  const std::string taken = dir / "taken";
  // TZuziReg is opened on a path that is a directory, so its writes fail. SaveStoredSettings
  // throws platform::ERegistryException only after going on to the plugin save.
  ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
  TZuziReg failing(taken);
  failing.SetProductKey();
  GetGenData()->RecSave = true;
  FakePlugins plugins(false);
  EXPECT_THROW(SaveStoredSettings(failing, &plugins), platform::ERegistryException);
  EXPECT_EQ(plugins.saves, 1);  // the plugin states were still tried after "Settings" failed
}

}  // namespace

// The network's pitch bends travel in "Network Bends" ("hnetbnd"), beside the network's other values; a
// damaged, out-of-range or missing value (every store before it) turns them on.
TEST_F(StoredSettingsTest, TheNetworksPitchBendsTravelApartAndFallBackToOn) {
  GetGenData()->RecSave = true;
  GetAlgData()->Item(apNetBends).SetValue(0);
  GetAlgData()->Item(apNetNotes).SetValue(1);
  SaveStoredSettings(store_.Reg(), nullptr);
  std::vector<char> stored;
  ASSERT_TRUE(store_.Reg().ReadBlob("Network Bends", stored));
  // The hnetbnd record with bends off: tag, version 0, value 0.
  EXPECT_EQ(stored, (std::vector<char>{'h', 'n', 'e', 't', 'b', 'n', 'd', 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(store_.Reg().ReadBlob("Network Notes", stored));
  EXPECT_EQ(stored.size(), 15u) << "hnetnot: its one value only";
  GetAlgData()->SetDefaults();
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apNetBends), 0);
  EXPECT_EQ(GetAlgData()->Value(apNetNotes), 1);

  const std::vector<char> outOfRange = {'h', 'n', 'e', 't', 'b', 'n', 'd', 0, 0, 0, 0, 0, 0, 0, 2};
  // A cut record and an out-of-range one both turn bends back on. The notes choice, kept in its
  // own record, stays at 1.
  for (const std::vector<char>& image : {std::vector<char>{'h', 'n'}, outOfRange}) {
    ASSERT_TRUE(store_.Reg().WriteBlob("Network Bends", image));
    GetAlgData()->Item(apNetBends).SetValue(0);
    EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
    EXPECT_EQ(GetAlgData()->Value(apNetBends), 1);
    EXPECT_EQ(GetAlgData()->Value(apNetNotes), 1) << "the network's other settings stay";
  }
  {
    platform::Registry r(store_.Path());
    ASSERT_TRUE(r.OpenKey(store_.Reg().KeyPath(), false));
    EXPECT_TRUE(r.DeleteValue("Network Bends"));
    EXPECT_TRUE(r.DeleteValue("Network Bends Size"));
    r.CloseKey();
  }
  // With the value and its size gone, bends again default to on.
  GetAlgData()->Item(apNetBends).SetValue(0);
  EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetAlgData()->Value(apNetBends), 1);
}

// The real-time dialog's network delay travels in "Live Network" ("hlivnet") with the plugin states; a
// damaged, out-of-range or missing value gives the default of a second.
TEST_F(StoredSettingsTest, TheLiveNetworksDelayTravelsApartAndFallsBackToASecond) {
  // The live delay is saved here with IntSave set. 500 ms appears as 0x01F4 in the record's last
  // two bytes.
  GetGenData()->IntSave = true;
  // The fixture does not reset the live settings, so each step sets delayMs itself.
  GetLiveNetworkSettings()->delayMs = 500;
  SaveStoredSettings(store_.Reg(), nullptr);
  std::vector<char> stored;
  ASSERT_TRUE(store_.Reg().ReadBlob("Live Network", stored));
  EXPECT_EQ(stored, (std::vector<char>{'h', 'l', 'i', 'v', 'n', 'e', 't', 0, 0, 0, 0, 0, 0, char(0x01), char(0xF4)}));
  GetLiveNetworkSettings()->delayMs = 1200;
  ASSERT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetLiveNetworkSettings()->delayMs, 500u);

  // 0x07D0 = 2000 ms and 0x00F9 = 249 ms are refused just like the cut record, each giving back
  // 1000 ms.
  const std::vector<char> tooLong = {'h', 'l', 'i', 'v', 'n', 'e', 't', 0, 0, 0, 0, 0, 0, char(0x07), char(0xD0)};
  const std::vector<char> tooShort = {'h', 'l', 'i', 'v', 'n', 'e', 't', 0, 0, 0, 0, 0, 0, 0, char(0xF9)};
  for (const std::vector<char>& image : {std::vector<char>{'h', 'l'}, tooLong, tooShort}) {
    ASSERT_TRUE(store_.Reg().WriteBlob("Live Network", image));
    GetLiveNetworkSettings()->delayMs = 500;
    EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
    EXPECT_EQ(GetLiveNetworkSettings()->delayMs, 1000u);
  }
  {
    platform::Registry r(store_.Path());
    ASSERT_TRUE(r.OpenKey(store_.Reg().KeyPath(), false));
    EXPECT_TRUE(r.DeleteValue("Live Network"));
    EXPECT_TRUE(r.DeleteValue("Live Network Size"));
    r.CloseKey();
  }
  GetLiveNetworkSettings()->delayMs = 500;
  EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
  EXPECT_EQ(GetLiveNetworkSettings()->delayMs, 1000u);
}

namespace {

// The three values beside "Settings" that a forged store may hold, each with the settings it carries away
// from their defaults when whole.
struct ForgedValue {
  // Registry value name; the record's size goes under the same name followed by " Size".
  const char* name;
  std::vector<char> whole;  // a record as the program writes it, its values off their defaults
  std::vector<TAlgParam> items;  // the settings it holds
};

// Builds one halgdat with the four switches moved off their defaults (notes 1, bends 0, network
// beats 0, other beats 1). Each record is imaged from it, so a whole record that is taken shows as
// changed values.
std::vector<ForgedValue> ForgedValues() {
  halgdat changed;
  changed.Item(apNetNotes).SetValue(1);
  changed.Item(apNetBends).SetValue(0);
  changed.Item(apNetBeats).SetValue(0);
  changed.Item(apBeats).SetValue(1);
  TNetworkNotesRecord notes(changed);
  TBeatSettingsRecord beats(changed);
  TNetworkBendsRecord bends(changed);
  return {{"Network Notes", Image(notes), {apNetNotes}},
          {"Beat Settings", Image(beats), {apNetBeats, apBeats}},
          {"Network Bends", Image(bends), {apNetBends}}};
}

}  // namespace

// Forged values of the beat settings, the network's notes and its bends are refused when they are read,
// each falling back to its defaults alone: another record's name, a later version, a value out of range, a
// record cut short or with bytes after it, a value of another type, a size that does not match. Whole ones
// are taken, and only while the options ask for the recognition settings to be kept: otherwise none is
// read, forged or not.
TEST_F(StoredSettingsTest, ForgedBeatNoteAndBendValuesAreRefusedWhateverTheRecSaveFlag) {
  // Default settings, used to compute each switch's flipped value as 1 minus its default.
  const halgdat defaults;
  for (const ForgedValue& value : ForgedValues()) {
    SCOPED_TRACE(value.name);
    std::vector<char> otherName = value.whole, laterVersion = value.whole, outOfRange = value.whole,
                      negative = value.whole, trailing = value.whole, cut = value.whole;
    // Flipping the low bit of the tag's second character gives another record's name.
    otherName[1] ^= 1;
    // The version's low byte sits just before the values. For "Network Notes" it is byte 15 − 4·1
    // − 1 = 10, the last of bytes 7..10.
    laterVersion[laterVersion.size() - 4 * value.items.size() - 1] = 1;  // the version's low byte
    outOfRange.back() = 7;
    // The last value's four bytes, all 0xFF, read as -1.
    for (size_t i = negative.size() - 4; i < negative.size(); ++i) negative[i] = '\xFF';
    trailing.push_back(0);
    cut.pop_back();
    struct Forgery {
      const char* what;
      std::function<void(platform::Registry&)> write;
    };
    // blob returns a writer that stores the size value, then the bytes. It holds references to
    // bytes and value, which live through this loop body, where the writers run.
    auto blob = [&](const std::vector<char>& bytes, int size) {
      return [&bytes, size, &value](platform::Registry& r) {
        r.WriteInteger(std::string(value.name) + " Size", size);
        r.WriteBinaryData(value.name, bytes.data(), static_cast<int>(bytes.size()));
      };
    };
    const int wholeSize = static_cast<int>(value.whole.size());
    const std::vector<Forgery> forgeries = {
        {"another record's name", blob(otherName, wholeSize)},
        {"a later version", blob(laterVersion, wholeSize)},
        {"a value out of range", blob(outOfRange, wholeSize)},
        {"a negative value", blob(negative, wholeSize)},
        {"a byte after the record", blob(trailing, wholeSize + 1)},
        {"cut short", blob(cut, wholeSize - 1)},
        {"a size larger than the data", blob(value.whole, wholeSize + 1)},
        {"a size smaller than the data", blob(value.whole, wholeSize - 1)},
        {"a string", [&](platform::Registry& r) {
           r.WriteInteger(std::string(value.name) + " Size", wholeSize);
           r.WriteString(value.name, std::string(value.whole.begin(), value.whole.end()));
         }},
        {"an integer", [&](platform::Registry& r) {
           // The value itself is stored as an integer, with a size of 4.
           r.WriteInteger(std::string(value.name) + " Size", 4);
           r.WriteInteger(value.name, 1);
         }},
        {"a size as a string", [&](platform::Registry& r) {
           // The right bytes, but their size is stored as a string.
           r.WriteString(std::string(value.name) + " Size", std::to_string(wholeSize));
           r.WriteBinaryData(value.name, value.whole.data(), wholeSize);
         }},
        {"whole", blob(value.whole, wholeSize)},
    };
    for (const Forgery& forgery : forgeries) {
      // Each forgery is tried both with RecSave on and with it off.
      for (const bool recSave : {true, false}) {
        SCOPED_TRACE(std::string(forgery.what) + (recSave ? ", RecSave" : ", no RecSave"));
        GetGenData()->RecSave = recSave;
        GetAlgData()->SetDefaults();
        // A full save writes every record whole, then the forgery overwrites just this one value.
        SaveStoredSettings(store_.Reg(), nullptr);
        {
          platform::Registry r(store_.Path());
          ASSERT_TRUE(r.OpenKey(store_.Reg().KeyPath(), true));
          forgery.write(r);
          r.CloseKey();
        }
        // Whatever the run before left in the settings.
        for (const TAlgParam item : value.items) GetAlgData()->Item(item).SetValue(1 - defaults.Value(item));
        EXPECT_TRUE(LoadStoredSettings(store_.Reg()));
        // Only a whole record, read while RecSave is on, is taken.
        const bool taken = recSave && std::string(forgery.what) == "whole";
        for (const TAlgParam item : value.items) {
          halgdat expected;
          if (taken) expected.Item(item).SetValue(1 - defaults.Value(item));
          // With RecSave the value is its default unless the record was taken. Without it nothing
          // is read, so the flipped value stays.
          EXPECT_EQ(GetAlgData()->Value(item), recSave ? expected.Value(item) : 1 - defaults.Value(item)) << item;
        }
      }
    }
  }
}
