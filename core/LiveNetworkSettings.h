// The real-time dialog's note network: how long after a note began it may be decided. A record of its own
// ("hlivnet", version 0: the delay in milliseconds as unsigned 32-bit) in the registry value "Live
// Network" beside the plugin states, so that the dialog's own record stays as it was. Load sets the default
// first and keeps it for a value outside the range.
#pragma once

#include <cstdint>

#include "core/TSerial.h"

inline constexpr const char* kLiveNetworkValueName = "Live Network";
inline constexpr uint32_t kLiveNetworkMinDelayMs = 250;
inline constexpr uint32_t kLiveNetworkMaxDelayMs = 1500;
inline constexpr uint32_t kLiveNetworkDefaultDelayMs = 1000;

class TLiveNetworkSettings : public TSerial {
public:
  uint32_t delayMs = kLiveNetworkDefaultDelayMs;

  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

// The process-wide one, read and written with the plugin states (StoredSettings.h).
TLiveNetworkSettings* GetLiveNetworkSettings();
