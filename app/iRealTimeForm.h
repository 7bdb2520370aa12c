// The real-time recognizer's persistent settings: the plugin "Real Time Converter" and its state. The
// dialog that shows them comes with the real-time window; until then the state is kept and stored as it is.
#pragma once

#include <cstdint>
#include <string>

#include "core/TPlugin.h"

class TRealTimeState : public TSerial {
public:
  std::string algorithm;  // the algorithm's name; empty selects the first
  uint32_t AbsGate = 240;
  uint32_t RelGate1 = 60;
  uint32_t RelGate2 = 192;
  uint32_t MinAttack = 170;

  // "TRealTimeState", version 1: name, AbsGate, RelGate1, RelGate2, MinAttack. Version 0 has no MinAttack
  // (the value is kept).
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

class TRealTimePlugin final : public TGenPlugin<TRealTimeState> {
public:
  TRealTimePlugin() : TGenPlugin<TRealTimeState>("Real Time Converter") {}
  void ApplyState() override {}
  void CollectState() override {}
  void Init() {}
};

TRealTimePlugin* GetRealTimePlugin();
