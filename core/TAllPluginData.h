// The plugin-state registry: keeps every plugin with its state, takes the states' defaults at
// registration, stores the states in the registry under the plugins' names, and keeps a snapshot while the
// options dialog is open so that Cancel can restore it.
#pragma once

#include <string>
#include <vector>

#include "core/TPlugin.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kRegistryReadErrorText = RZ_TEXT("core", "Ошибка чтения из реестра программы");
inline constexpr platform::TText kRegistryWriteErrorText = RZ_TEXT("core", "Ошибка записи в реестр программы");

class TAllPluginDataIface {
public:
  virtual void RegisterAll() = 0;
  virtual void SaveAllToRegistry() = 0;
  virtual void LoadAllFromRegistry() = 0;
  virtual void CollectAll() = 0;
  virtual void ApplyAll() = 0;
  virtual void SaveSnapshot() = 0;
  virtual void RestoreSnapshot() = 0;
  virtual void RestoreDefaults() = 0;

protected:
  ~TAllPluginDataIface() = default;
};

// One plugin as the shell hands it over for registration: the plugin and its state.
struct TPluginEntry {
  TPlugin* plugin;
  TSerial* state;
};

template <class State>
TPluginEntry PluginEntry(TGenPlugin<State>& plugin) {
  return TPluginEntry{&plugin, plugin.GetState()};
}

// The program's four plugins, each a process-wide object built on first use by the shell (the wave
// recorder, the real-time converter, the equalizer) or by the note editor. The shell installs its getters
// at start; registration asks them in this order. None of them fails.
class IPluginGetters {
public:
  virtual TPluginEntry GetWaveRecPlugin() = 0;
  virtual TPluginEntry GetRealTimePlugin() = 0;
  virtual TPluginEntry GetEqualizerPlugin() = 0;
  virtual TPluginEntry GetNEPlugin() = 0;

protected:
  ~IPluginGetters() = default;
};

// Null: no plugins to register (a program without dialogs, and tests that register by hand).
void SetPluginGetters(IPluginGetters* getters);

class TAllPluginDataClass final : public TAllPluginDataIface {
public:
  static constexpr int kCapacity = 10;

  // Adds the wave-recorder, real-time, equalizer and note-editor plugins (through the installed getters),
  // then takes their defaults.
  void RegisterAll() override;
  // Collects every state from its dialog, then writes each under its plugin's name. A state that cannot be
  // written does not keep the later ones from the store; the first failure is raised afterwards.
  void SaveAllToRegistry() override;
  // Reads every state in order; the first failure raises kRegistryReadErrorText and leaves the later states
  // as they were. After all were read, ApplyAll.
  void LoadAllFromRegistry() override;
  void CollectAll() override;
  void ApplyAll() override;
  // CollectAll, then keeps a copy of every state.
  void SaveSnapshot() override;
  // Puts every state back from the snapshot, then ApplyAll; the snapshot stays valid.
  void RestoreSnapshot() override;
  // Puts every state back from the defaults, without ApplyAll.
  void RestoreDefaults() override;

  void TakeDefaults();
  // Appends a plugin; more than kCapacity raises logic_error.
  void Add(TPlugin* plugin, TSerial* state);
  TPlugin* GetPlugin(int i) const;
  TSerial* GetState(int i) const;
  int Count() const { return count_; }

private:
  TPlugin* plugins_[kCapacity] = {};
  TSerial* states_[kCapacity] = {};
  std::vector<char> saved_[kCapacity];
  std::vector<char> defaults_[kCapacity];
  int count_ = 0;
  bool savedValid_ = false;
  bool defaultsValid_ = false;
};

// The process-wide plugin-state registry.
TAllPluginDataClass* GetAllPluginData();

// One state as the registry value name (with its " Size" companion). Every failure, whatever its kind,
// becomes runtime_error kRegistryWriteErrorText or kRegistryReadErrorText.
void SaveStateToRegistry(TSerial& state, const std::string& name);
void LoadStateFromRegistry(TSerial& state, const std::string& name);
