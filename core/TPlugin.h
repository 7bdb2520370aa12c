// Plugin states: a dialog that keeps settings of its own across runs is represented by a plugin, a named
// object that owns those settings as a stored record and copies them into its dialog and back.
#pragma once

#include <string>

#include "core/TSerial.h"

class TPlugin {
public:
  // The plugin's name; also the name of the registry value that holds its state.
  virtual std::string GetName() = 0;
  // Puts the state into the plugin's dialog.
  virtual void ApplyState() = 0;
  // Takes the dialog's current settings into the state.
  virtual void CollectState() = 0;

protected:
  // Plugins are process-wide objects owned by their dialogs' code; nothing deletes one through this type.
  ~TPlugin() = default;
};

// A plugin whose state is one embedded State record, constructed with its defaults.
template <class State>
class TGenPlugin : public TPlugin {
public:
  explicit TGenPlugin(const std::string& name) : name_(name) {}

  std::string GetName() override { return name_; }
  virtual TSerial* GetState() { return &state_; }

  State& StateRecord() { return state_; }

protected:
  ~TGenPlugin() = default;

private:
  std::string name_;
  State state_;
};
