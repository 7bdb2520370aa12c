#include "app/iRecordWave.h"

#include "core/TBaseStream.h"

void TWaveRecState::Save(TBaseStream& s) {
  WriteSerialId(s, "TWaveRecState");
  WriteSerialVersion(s, 0);
  s.WriteUInt32(bits).WriteUInt32(rate).WriteUInt32(channels);
}

void TWaveRecState::Load(TBaseStream& s) {
  CheckSerialId(s, "TWaveRecState");
  CheckSerialVersion(s, 0);
  s.ReadUInt32(bits).ReadUInt32(rate).ReadUInt32(channels);
}

TWaveRecPlugin* GetWaveRecPlugin() {
  static TWaveRecPlugin plugin;
  return &plugin;
}
