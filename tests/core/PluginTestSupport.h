// Plugins of the tests' own for the plugin-state registry, and a store over a temporary file installed as
// the process-wide one.
#pragma once

#include <string>
#include <vector>

#include "core/Iregistry.h"
#include "core/TAllPluginData.h"
#include "core/TBaseStream.h"
#include "tests/support/TestSupport.h"

namespace plugintest {

// A state record: a number and a text.
class TTestState : public TSerial {
public:
  int32_t number = 1;
  std::string text = "default";

  void Save(TBaseStream& s) override {
    WriteSerialId(s, "TTestState");
    WriteSerialVersion(s, 0);
    s.WriteInt32(number).WriteString(text);
  }
  void Load(TBaseStream& s) override {
    CheckSerialId(s, "TTestState");
    CheckSerialVersion(s, 0);
    s.ReadInt32(number).ReadString(text);
  }
};

// A plugin whose "dialog" is a pair of fields, with a log of the calls the registry makes.
class TTestPlugin final : public TGenPlugin<TTestState> {
public:
  TTestPlugin(const std::string& name, std::vector<std::string>* log) : TGenPlugin(name), log_(log) {}

  void ApplyState() override {
    dialogNumber = StateRecord().number;
    dialogText = StateRecord().text;
    log_->push_back("apply " + GetName());
  }
  void CollectState() override {
    StateRecord().number = dialogNumber;
    StateRecord().text = dialogText;
    log_->push_back("collect " + GetName());
  }

  int32_t dialogNumber = 1;
  std::string dialogText = "default";

private:
  std::vector<std::string>* log_;
};

// A state whose record, once broken, cannot be written: its Save fails half-way.
class TBrokenState : public TTestState {
public:
  bool broken = false;
  void Save(TBaseStream& s) override {
    if (!broken) return TTestState::Save(s);
    WriteSerialId(s, "TTestState");
    throw std::runtime_error("disk on fire");
  }
};

// Installs a store over a file in a temporary directory as the process-wide store.
class ScopedStore {
public:
  ScopedStore() : reg_(dir_ / "Rerarezaz/registry") {
    reg_.SetProductKey();
    SetZuziReg(&reg_);
  }
  ~ScopedStore() { SetZuziReg(nullptr); }
  TZuziReg& Reg() { return reg_; }
  std::string Path() const { return dir_ / "Rerarezaz/registry"; }

private:
  rztest::TempDir dir_;
  TZuziReg reg_;
};

}  // namespace plugintest
