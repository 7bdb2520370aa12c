#include "app/iRealTimeForm.h"

#include "core/TBaseStream.h"

void TRealTimeState::Save(TBaseStream& s) {
  WriteSerialId(s, "TRealTimeState");
  WriteSerialVersion(s, 1);
  s.WriteString(algorithm).WriteUInt32(AbsGate).WriteUInt32(RelGate1).WriteUInt32(RelGate2).WriteUInt32(MinAttack);
}

void TRealTimeState::Load(TBaseStream& s) {
  CheckSerialId(s, "TRealTimeState");
  const unsigned version = CheckSerialVersion(s, 1);
  s.ReadString(algorithm).ReadUInt32(AbsGate).ReadUInt32(RelGate1).ReadUInt32(RelGate2);
  if (version >= 1) s.ReadUInt32(MinAttack);
}

TRealTimePlugin* GetRealTimePlugin() {
  static TRealTimePlugin plugin;
  return &plugin;
}
