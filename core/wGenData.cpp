/*
 * Writes and reads the general options as one versioned record and keeps the single process-wide
 * instance.
 */
#include "core/wGenData.h"

#include "core/TBaseStream.h"

// Save and Load must list the fields in the same order: the stream holds only the values, so
// moving a field in one method shifts every later read.
void wGenData::Save(TBaseStream& s) {
  WriteSerialId(s, "wGenData");
  WriteSerialVersion(s, 0);
  s.WriteBool(IntSave).WriteBool(RecSave).WriteBool(AskCloseWave).WriteBool(AskWave).WriteBool(AskMIDI);
  s.WriteBool(AskGS).WriteBool(MakeGS).WriteBool(MakeGSOnly).WriteBool(Animation).WriteBool(BigIcons);
  s.WriteString(MidiOutDevice).WriteString(WaveOutDevice).WriteString(WaveInDevice);
  s.WriteBool(RecToTemp).WriteBool(CDToTemp).WriteBool(CompressedToTemp);
  s.WriteString(TempDir);
}

void wGenData::Load(TBaseStream& s) {
  CheckSerialId(s, "wGenData");
  CheckSerialVersion(s, 0);
  s.ReadBool(IntSave).ReadBool(RecSave).ReadBool(AskCloseWave).ReadBool(AskWave).ReadBool(AskMIDI);
  s.ReadBool(AskGS).ReadBool(MakeGS).ReadBool(MakeGSOnly).ReadBool(Animation).ReadBool(BigIcons);
  s.ReadString(MidiOutDevice).ReadString(WaveOutDevice).ReadString(WaveInDevice);
  s.ReadBool(RecToTemp).ReadBool(CDToTemp).ReadBool(CompressedToTemp);
  s.ReadString(TempDir);
}

// The function-local static is built on the first call and every later call returns the same
// object.
wGenData* GetGenData() {
  static wGenData options;
  return &options;
}
