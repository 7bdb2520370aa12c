/*
 * Saves and loads the real-time note network's delay as a record of its own, and keeps one
 * process-wide settings object.
 */
#include "core/LiveNetworkSettings.h"

#include "core/TBaseStream.h"

void TLiveNetworkSettings::Save(TBaseStream& stream) {
  WriteSerialId(stream, "hlivnet");
  WriteSerialVersion(stream, 0);
  stream.WriteUInt32(delayMs);
}

void TLiveNetworkSettings::Load(TBaseStream& stream) {
  delayMs = kLiveNetworkDefaultDelayMs;
  CheckSerialId(stream, "hlivnet");
  CheckSerialVersion(stream, 0);
  uint32_t value = 0;
  stream.ReadUInt32(value);
  // A stored 100 or 2000 leaves the default of 1000; values from 250 through 1500 are kept as
  // read.
  if (value >= kLiveNetworkMinDelayMs && value <= kLiveNetworkMaxDelayMs) delayMs = value;
}

TLiveNetworkSettings* GetLiveNetworkSettings() {
  static TLiveNetworkSettings settings;
  return &settings;
}
