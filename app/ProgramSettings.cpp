/*
 * Loads, applies and saves the options and stores the language choice through the shared registry
 * object. Loading and both language calls select the product key before they touch the registry.
 */
#include "app/ProgramSettings.h"

#include "app/DocumentShell.h"
#include "app/Ierrors.h"
#include "app/iChildW.h"
#include "audio/ZuziMidiOut.h"
#include "core/Iregistry.h"
#include "core/StoredSettings.h"
#include "core/TAllPluginData.h"
#include "core/hfile.h"
#include "core/wGenData.h"
#include "recognition/FftTables.h"

TStartupFlags& StartupFlags() {
  // This static is built on the first call and shared by every caller for the rest of the run.
  static TStartupFlags flags;
  return flags;
}

void LoadSettings() {
  InitAnalysisTables();
  TZuziReg& reg = GetZuziReg();
  reg.SetProductKey();
  // If the stored options cannot be read, plugin states are not loaded and the run counts as a
  // first run.
  if (!LoadStoredSettings(reg)) {
    StartupFlags().loadPluginStates = false;
    StartupFlags().firstRun = true;
  }
}

int ApplyOptions() {
  // RunReported shows the error itself and returns false, which becomes the result 1.
  const bool ok = RunReported(kApplyOptionsErrorCaption.Shown(), [] {
    const wGenData& options = *GetGenData();
    DocumentShell().ApplyToolBarOptions(options.Animation, options.BigIcons);
    // The global MIDI player and the open audio window take their new output devices at once. An empty
    // directory is the per-user cache directory (the program's own is not writable).
    GetZuziMidiOut().SetDevice(options.MidiOutDevice);
    SetTempDirectory(options.TempDir);
    // Only audio windows take the wave device; other windows fail the dynamic cast and are
    // skipped.
    for (TMDIChild* window : DocumentShell().DocumentWindows())
      if (auto* audio = dynamic_cast<TWaveChild*>(window)) audio->SetWaveOutDevice(options.WaveOutDevice);
  });
  return ok ? 0 : 1;
}

void CollectPluginStates() { GetAllPluginData()->CollectAll(); }

void SaveSettings() {
  // Plugin states are collected first, so the save writes their current values.
  CollectPluginStates();
  SaveStoredSettings(GetZuziReg(), GetAllPluginData());
}

translations::TLanguageChoice StoredLanguageChoice() {
  TZuziReg& reg = GetZuziReg();
  reg.SetProductKey();
  // A missing value reads as 0.
  return translations::LanguageChoiceOf(reg.ReadInteger(kLanguageValueName, 0));
}

void StoreLanguageChoice(translations::TLanguageChoice choice) {
  TZuziReg& reg = GetZuziReg();
  reg.SetProductKey();
  reg.WriteInteger(kLanguageValueName, static_cast<int32_t>(choice));
}
