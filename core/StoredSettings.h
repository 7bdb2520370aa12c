// What the main window keeps in the registry across runs: the general options ("Options"), the
// recognition settings ("Settings") and the dialogs' plugin states.
#pragma once

#include "core/Iregistry.h"
#include "core/TAllPluginData.h"

inline constexpr const char* kOptionsValueName = "Options";
inline constexpr const char* kSettingsValueName = "Settings";
// The language the user chose in the options (0 as the system, 1 Russian, 2 English), read at start before
// any window and written when the options dialog is closed with OK: it takes effect at the next start.
inline constexpr const char* kLanguageValueName = "Language";
// The note network's three settings, which "Settings" has no room for; read and written with it.
inline constexpr const char* kNetworkSettingsValueName = "Network Settings";
inline constexpr const char* kNetworkNotesValueName = "Network Notes";
// The beat tracker's two switches, likewise.
inline constexpr const char* kBeatSettingsValueName = "Beat Settings";
inline constexpr const char* kNetworkBendsValueName = "Network Bends";

// Start-up: reads "Options" into a fresh record and, when the stored options ask for it, "Settings" into
// the process-wide recognition settings (their defaults when the value is missing or damaged), and then
// "Network Settings" into their network parameters (the network's defaults when missing or damaged), and "Beat
// Settings" into the beat tracker's switches likewise. The stored
// options are taken over whole when they carry IntSave; their IntSave and RecSave always are.
// Returns false when "Options" could not be read or a registry access failed: the options then keep their
// defaults, and the caller treats the run as a first run (no plugin states are loaded).
bool LoadStoredSettings(TZuziReg& reg);

// With IntSave, also "Live Network" (LiveNetworkSettings.h; its default when missing or damaged).
//
// Exit: "Settings", "Network Settings" and "Beat Settings" when RecSave is set, the plugin states and "Live
// Network" when IntSave is set (plugins may be null), then
// "Options" (the whole record with IntSave, otherwise defaults carrying IntSave and RecSave). Every value
// that can be written is written, each with its size in the same save; a false result of the store is
// ignored, and the first failure (a registry exception or the plugin states' error) is raised at the end.
void SaveStoredSettings(TZuziReg& reg, TAllPluginDataIface* plugins);
