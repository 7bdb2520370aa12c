// The equalizer's persistent settings: the plugin "Equalizer" and its state (whether the window stays on
// top). The gains themselves live in the recognition settings; the equalizer window, which edits them,
// comes later: until then applying and collecting leave the settings' gains as they are.
#pragma once

#include "core/TPlugin.h"

class halgdat;

class TEqualizerState : public TSerial {
public:
  bool stayOnTop = true;

  // "TEqualizerState", version 0, one byte (any non-zero byte reads as true).
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

class TEqualizerPlugin final : public TGenPlugin<TEqualizerState> {
public:
  TEqualizerPlugin() : TGenPlugin<TEqualizerState>("Equalizer") {}
  void ApplyState() override {}
  void CollectState() override {}
  // Remembers the settings whose gains the window edits.
  void Init(halgdat* settings) { settings_ = settings; }
  halgdat* Settings() const { return settings_; }

private:
  halgdat* settings_ = nullptr;
};

TEqualizerPlugin* GetEqualizerPlugin();
