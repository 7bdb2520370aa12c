/*
 * Tests the object that collects the plugins' state records, from registration and stored defaults
 * to snapshots and the registry store. The fixture builds four test plugins that log each apply
 * and collect, and hands them out through getters it installs for the duration of each test. Its
 * store member installs a file-backed registry store as the process-wide one before SetUp runs.
 * Each test then checks which states each call changes, which calls reach the plugins, and what a
 * failing store or record throws.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/TMemStream.h"
#include "platform/registry/Registry.h"
#include "tests/core/PluginTestSupport.h"

namespace {

using plugintest::ScopedStore;
using plugintest::TTestPlugin;

// The names follow the getter order below, so index i names plugins_[i] throughout.
const char* const kNames[] = {"Wave Recorder", "Real Time Converter", "Equalizer", "Radedeza Editor"};

// Four plugins named as the program's, handed over through getters as the shell does it.
class PluginStatesTest : public ::testing::Test, private IPluginGetters {
protected:
  void SetUp() override {
    for (const char* name : kNames) plugins_.push_back(std::make_unique<TTestPlugin>(name, &log_));
    // Installed after the plugins exist, because every getter dereferences plugins_.
    SetPluginGetters(this);
  }
  // Cleared so that no global pointer outlives the fixture.
  void TearDown() override { SetPluginGetters(nullptr); }

  TPluginEntry GetWaveRecPlugin() override { return PluginEntry(*plugins_[0]); }
  TPluginEntry GetRealTimePlugin() override { return PluginEntry(*plugins_[1]); }
  TPluginEntry GetEqualizerPlugin() override { return PluginEntry(*plugins_[2]); }
  TPluginEntry GetNEPlugin() override { return PluginEntry(*plugins_[3]); }

  TTestPlugin& P(int i) { return *plugins_[i]; }
  // Changes every state (as loading or the dialogs would).
  void ChangeStates(int32_t base) {
    for (int i = 0; i < 4; ++i) {
      P(i).StateRecord().number = base + i;
      P(i).StateRecord().text = "changed " + std::to_string(base + i);
    }
  }
  int Count(const std::string& entry) const { return static_cast<int>(std::count(log_.begin(), log_.end(), entry)); }

  std::vector<std::string> log_;
  std::vector<std::unique_ptr<TTestPlugin>> plugins_;
  ScopedStore store_;
};

// RegisterAll adds the four plugins in getter order, each paired with the plugin's own state.
// Asking past the last one gives nullptr.
TEST_F(PluginStatesTest, RegistrationAddsThePluginsInOrderWithTheirStates) {
  TAllPluginDataClass all;
  all.RegisterAll();
  ASSERT_EQ(all.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(all.GetPlugin(i), static_cast<TPlugin*>(&P(i)));
    EXPECT_EQ(all.GetState(i), P(i).GetState());
    EXPECT_EQ(all.GetPlugin(i)->GetName(), kNames[i]);
  }
  EXPECT_EQ(all.GetPlugin(4), nullptr);
}

TEST_F(PluginStatesTest, DefaultsAreTheStatesAtRegistrationEvenAfterLoadingStoredOnes) {
  TAllPluginDataClass all;
  // P(2)'s number 77 is set before registration, so its default is 77 while the others default to
  // 1.
  P(2).StateRecord().number = 77;  // a plugin initialised with its dialog before registration
  all.RegisterAll();
  ChangeStates(10);
  // Saving collects the dialog fields, still 1 and "default", into the states.
  all.SaveAllToRegistry();  // collects the dialogs (still at their defaults) and stores them
  ChangeStates(20);
  all.LoadAllFromRegistry();
  ChangeStates(30);
  log_.clear();
  // The defaults are the values at registration, unaffected by the save, load and changes since.
  // RestoreDefaults calls no apply, which the empty log shows.
  all.RestoreDefaults();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(P(i).StateRecord().number, i == 2 ? 77 : 1) << i;
    EXPECT_EQ(P(i).StateRecord().text, "default") << i;
  }
  EXPECT_EQ(Count("apply Equalizer"), 0);  // the dialogs show the defaults only at the next ApplyAll
}

TEST_F(PluginStatesTest, ASnapshotCanBeRestoredAgainAndAgain) {
  TAllPluginDataClass all;
  all.RegisterAll();
  P(1).dialogNumber = 5;
  P(1).dialogText = "dialog";
  // SaveSnapshot collects first, so P(1)'s state takes the dialog's 5 before it is kept.
  all.SaveSnapshot();  // collects first
  EXPECT_EQ(P(1).StateRecord().number, 5);
  for (int round = 0; round < 2; ++round) {
    ChangeStates(100 * (round + 1));
    log_.clear();
    // Each restore brings back the same snapshot and applies all four plugins in registration
    // order.
    all.RestoreSnapshot();
    EXPECT_EQ(P(1).StateRecord().number, 5) << round;
    EXPECT_EQ(P(1).StateRecord().text, "dialog") << round;
    EXPECT_EQ(P(0).StateRecord().number, 1) << round;
    EXPECT_EQ(log_, (std::vector<std::string>{"apply Wave Recorder", "apply Real Time Converter", "apply Equalizer",
                                              "apply Radedeza Editor"}));
  }
}

// Restoring either a snapshot or defaults that were never taken throws logic_error with these
// texts.
TEST_F(PluginStatesTest, RestoringWithoutASnapshotOrDefaultsIsALogicError) {
  TAllPluginDataClass all;
  try {
    all.RestoreSnapshot();
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Trying to Restore plugin data that was not Saved");
  }
  try {
    all.RestoreDefaults();
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Trying to set Default plugin data that was not Saved");
  }
}

// Each plugin is collected once. Each name then holds a blob plus an integer "<name> Size" equal
// to the blob's byte count, and the blob loads back as a TTestState.
TEST_F(PluginStatesTest, SavingWritesFourPairsEachWithItsSize) {
  TAllPluginDataClass all;
  all.RegisterAll();
  for (int i = 0; i < 4; ++i) P(i).dialogNumber = 40 + i;
  all.SaveAllToRegistry();
  EXPECT_EQ(Count("collect Equalizer"), 1);
  platform::Registry check(store_.Path());
  ASSERT_TRUE(check.OpenKey(store_.Reg().KeyPath(), false));
  for (int i = 0; i < 4; ++i) {
    const std::string name = kNames[i];
    ASSERT_TRUE(check.ValueExists(name)) << name;
    EXPECT_EQ(check.ReadInteger(name + " Size"), check.GetDataSize(name)) << name;
    std::vector<char> image;
    ASSERT_TRUE(store_.Reg().ReadBlob(name, image));
    plugintest::TTestState state;
    TMemStream stream(image);
    state.Load(stream);
    EXPECT_EQ(state.number, 40 + i);
  }
}

// The first two states load from the store (50 and 51) and the load stops at the missing third, so
// plugins 2 and 3 keep 62 and 63 and nothing is applied.
TEST_F(PluginStatesTest, AMissingValueStopsTheLoadThereAndSkipsApply) {
  TAllPluginDataClass all;
  all.RegisterAll();
  ChangeStates(50);
  // Only the first two states in the store.
  for (int i = 0; i < 2; ++i) SaveStateToRegistry(*P(i).GetState(), kNames[i]);
  ChangeStates(60);
  log_.clear();
  try {
    all.LoadAllFromRegistry();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Ошибка чтения из реестра программы");
  }
  EXPECT_EQ(P(0).StateRecord().number, 50);
  EXPECT_EQ(P(1).StateRecord().number, 51);
  EXPECT_EQ(P(2).StateRecord().number, 62);
  EXPECT_EQ(P(3).StateRecord().number, 63);
  EXPECT_TRUE(log_.empty());  // no ApplyAll
}

TEST_F(PluginStatesTest, ADamagedStoredStateOrAStoreFailureReadsAsTheReadError) {
  struct Case {
    const char* what;
    std::vector<char> image;
  };
  // A record with a foreign id and a record too short to read both throw runtime_error.
  const Case cases[] = {{"foreign record", {'X', 'T', 'e', 's', 't'}}, {"short record", {'T', 'T'}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(store_.Reg().WriteBlob("Equalizer", c.image));
    plugintest::TTestState state;
    EXPECT_THROW(LoadStateFromRegistry(state, "Equalizer"), std::runtime_error) << c.what;
  }
  // The size value of another type: a registry exception, reported with the same text.
  {
    platform::Registry r(store_.Path());
    ASSERT_TRUE(r.OpenKey(store_.Reg().KeyPath(), true));
    // A size stored as a string makes the registry throw its own exception, which the load reports
    // with the same read-error text.
    r.WriteString("Equalizer Size", "x");
    r.CloseKey();
  }
  plugintest::TTestState state;
  try {
    LoadStateFromRegistry(state, "Equalizer");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Ошибка чтения из реестра программы");
  }
}

// The failing second state throws the write-error text. The first and third are still stored, and
// the second leaves no value at all, not even its partly written id.
TEST_F(PluginStatesTest, AStateThatCannotBeWrittenDoesNotKeepTheOthersFromTheStore) {
  TAllPluginDataClass all;
  plugintest::TBrokenState broken;
  all.Add(&P(0), P(0).GetState());
  all.Add(&P(1), &broken);
  all.Add(&P(2), P(2).GetState());
  all.TakeDefaults();
  broken.broken = true;
  try {
    all.SaveAllToRegistry();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Ошибка записи в реестр программы");
  }
  std::vector<char> image;
  EXPECT_TRUE(store_.Reg().ReadBlob(kNames[0], image));
  EXPECT_THROW(store_.Reg().ReadBlob(kNames[1], image), platform::ERegistryException);  // no pair at all
  EXPECT_TRUE(store_.Reg().ReadBlob(kNames[2], image));
}

TEST_F(PluginStatesTest, TheRegistryHoldsTenPluginsAtMost) {
  TAllPluginDataClass all;
  // The same plugin may be added repeatedly; the add past kCapacity throws logic_error and the
  // count stays at kCapacity.
  for (int i = 0; i < TAllPluginDataClass::kCapacity; ++i) all.Add(&P(0), P(0).GetState());
  EXPECT_THROW(all.Add(&P(0), P(0).GetState()), std::logic_error);
  EXPECT_EQ(all.Count(), TAllPluginDataClass::kCapacity);
}

// Here RegisterAll adds no plugin, yet it still takes the empty defaults, so RestoreDefaults does
// not throw as it does on an object that was never registered. GetAllPluginData returns the same
// object on every call.
TEST(PluginRegistryTest, WithoutPluginGettersRegistrationTakesEmptyDefaults) {
  TAllPluginDataClass all;
  all.RegisterAll();
  EXPECT_EQ(all.Count(), 0);
  EXPECT_NO_THROW(all.RestoreDefaults());
  EXPECT_EQ(GetAllPluginData(), GetAllPluginData());
}

}  // namespace
