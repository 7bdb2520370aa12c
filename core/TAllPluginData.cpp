/*
 * Keeps up to ten plugins and their serialised states in fixed arrays, in the order they were
 * added. It moves those states between the plugins (CollectAll, ApplyAll), byte copies (the
 * defaults taken at registration and one snapshot) and the registry under each plugin's name.
 * RestoreSnapshot and RestoreDefaults throw logic_error unless SaveSnapshot or TakeDefaults ran
 * first, and registry failures of any kind come out as runtime_error.
 */
#include "core/TAllPluginData.h"

#include <atomic>
#include <exception>
#include <stdexcept>

#include "core/Iregistry.h"
#include "core/TMemStream.h"

namespace {

std::atomic<IPluginGetters*> g_getters{nullptr};

}  // namespace

void SetPluginGetters(IPluginGetters* getters) { g_getters.store(getters, std::memory_order_release); }

void TAllPluginDataClass::Add(TPlugin* plugin, TSerial* state) {
  // This throws before anything is stored, so a full table stays as it was.
  if (count_ >= kCapacity) throw std::logic_error("Too many plugins");
  plugins_[count_] = plugin;
  states_[count_] = state;
  ++count_;
}

TPlugin* TAllPluginDataClass::GetPlugin(int i) const { return i >= 0 && i < count_ ? plugins_[i] : nullptr; }

TSerial* TAllPluginDataClass::GetState(int i) const { return i >= 0 && i < count_ ? states_[i] : nullptr; }

void TAllPluginDataClass::RegisterAll() {
  // Without getters nothing is added, yet the defaults are still taken of any plugins already
  // added by hand.
  if (IPluginGetters* getters = g_getters.load(std::memory_order_acquire)) {
    for (TPluginEntry entry : {getters->GetWaveRecPlugin(), getters->GetRealTimePlugin(),
                               getters->GetEqualizerPlugin(), getters->GetNEPlugin()})
      Add(entry.plugin, entry.state);
  }
  TakeDefaults();
}

void TAllPluginDataClass::TakeDefaults() {
  // These are byte copies of the states as they stand now, so this belongs after the last Add.
  for (int i = 0; i < count_; ++i) defaults_[i] = SaveToBytes(*states_[i]);
  defaultsValid_ = true;
}

void TAllPluginDataClass::CollectAll() {
  for (int i = 0; i < count_; ++i) plugins_[i]->CollectState();
}

void TAllPluginDataClass::ApplyAll() {
  for (int i = 0; i < count_; ++i) plugins_[i]->ApplyState();
}

void TAllPluginDataClass::SaveSnapshot() {
  // The dialogs come first, so the copy holds what the user currently sees.
  CollectAll();
  for (int i = 0; i < count_; ++i) saved_[i] = SaveToBytes(*states_[i]);
  savedValid_ = true;
}

void TAllPluginDataClass::RestoreSnapshot() {
  if (!savedValid_) throw std::logic_error("Trying to Restore plugin data that was not Saved");
  for (int i = 0; i < count_; ++i) LoadFromBytes(*states_[i], saved_[i]);
  ApplyAll();
}

void TAllPluginDataClass::RestoreDefaults() {
  if (!defaultsValid_) throw std::logic_error("Trying to set Default plugin data that was not Saved");
  for (int i = 0; i < count_; ++i) LoadFromBytes(*states_[i], defaults_[i]);
}

void TAllPluginDataClass::SaveAllToRegistry() {
  CollectAll();
  std::exception_ptr first;
  for (int i = 0; i < count_; ++i) {
    try {
      SaveStateToRegistry(*states_[i], plugins_[i]->GetName());
    } catch (const std::runtime_error&) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void TAllPluginDataClass::LoadAllFromRegistry() {
  // A failed read throws out of the loop, so ApplyAll then never runs.
  for (int i = 0; i < count_; ++i) LoadStateFromRegistry(*states_[i], plugins_[i]->GetName());
  ApplyAll();
}

TAllPluginDataClass* GetAllPluginData() {
  static TAllPluginDataClass all;
  return &all;
}

void SaveStateToRegistry(TSerial& state, const std::string& name) {
  bool written = false;
  try {
    // A false result and an exception end the same way: written stays false and the write error is
    // raised.
    written = GetZuziReg().WriteBlob(name, SaveToBytes(state));
  } catch (...) {
  }
  if (!written) throw std::runtime_error(kRegistryWriteErrorText);
}

void LoadStateFromRegistry(TSerial& state, const std::string& name) {
  bool loaded = false;
  try {
    std::vector<char> bytes;
    if (GetZuziReg().ReadBlob(name, bytes)) {
      LoadFromBytes(state, bytes);
      loaded = true;
    }
  } catch (...) {
  }
  if (!loaded) throw std::runtime_error(kRegistryReadErrorText);
}
