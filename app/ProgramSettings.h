// The program's options and recognition settings over a run: loaded at start (a failure makes a first
// run), applied to the main window, the devices and the open audio windows whenever they change, and saved
// at exit with the plugins' states.
#pragma once

#include "platform/base/Translation.h"
#include "translations/Language.h"

inline constexpr platform::TText kApplyOptionsErrorCaption = RZ_TEXT("app", "Ошибка установки опций");

// Start-up flags of the run.
struct TStartupFlags {
  bool loadPluginStates = true;  // false when the stored options could not be read
  bool firstRun = false;         // true then
  bool welcomePending = true;    // cleared when the welcome message is shown
};
TStartupFlags& StartupFlags();

// Start-up load of the options and the recognition settings; a failure makes a first run.
void LoadSettings();
// Applies the process-wide options to the main window and the devices: 0, or 1 after an error was shown.
int ApplyOptions();
void CollectPluginStates();
// Exit save of the settings, the plugin states and the options.
void SaveSettings();

// The language the user chose in the options, as stored with them ("as the system" when none is stored),
// and its storing: read at start, a new choice takes effect at the next one. Storing raises
// platform::ERegistryException when the store cannot be written.
translations::TLanguageChoice StoredLanguageChoice();
void StoreLanguageChoice(translations::TLanguageChoice choice);
