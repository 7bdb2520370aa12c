#include "app/iequaliz.h"

#include "core/TBaseStream.h"

void TEqualizerState::Save(TBaseStream& s) {
  WriteSerialId(s, "TEqualizerState");
  WriteSerialVersion(s, 0);
  s.WriteBool(stayOnTop);
}

void TEqualizerState::Load(TBaseStream& s) {
  CheckSerialId(s, "TEqualizerState");
  CheckSerialVersion(s, 0);
  s.ReadBool(stayOnTop);
}

TEqualizerPlugin* GetEqualizerPlugin() {
  static TEqualizerPlugin plugin;
  return &plugin;
}
