// The sound recorder's persistent settings: the plugin "Wave Recorder" and its state. The recording dialog
// that shows them comes with the recorder's window; until then the state is kept and stored as it is.
#pragma once

#include <cstdint>

#include "core/TPlugin.h"

class TWaveRecState : public TSerial {
public:
  uint32_t bits = 16;
  uint32_t rate = 22050;
  uint32_t channels = 1;

  // "TWaveRecState", version 0, bits, rate, channels.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

class TWaveRecPlugin final : public TGenPlugin<TWaveRecState> {
public:
  TWaveRecPlugin() : TGenPlugin<TWaveRecState>("Wave Recorder") {}
  // The dialog's controls take the state and give it back; without the dialog the state stays as it is.
  void ApplyState() override {}
  void CollectState() override {}
  void Init() {}
};

TWaveRecPlugin* GetWaveRecPlugin();
