// The general options: prompts, what recognition produces, the main window's looks, devices, temporary
// files, and what is saved at exit.
#pragma once

#include <string>

#include "core/TSerial.h"

class wGenData : public TSerial {
public:
  bool IntSave = true;       // at exit save the options and the plugin states
  bool RecSave = false;      // at exit save the recognition settings
  bool AskCloseWave = true;  // ask before replacing the open audio document
  bool AskWave = true;       // offer to save an unsaved audio document on close
  bool AskMIDI = true;
  bool AskGS = true;
  bool MakeGS = false;       // open the GS document that recognition produced
  bool MakeGSOnly = false;   // recognition stops at the GS analysis
  bool Animation = true;     // animated logo
  bool BigIcons = true;      // large tool bar
  std::string MidiOutDevice = "MIDI Mapper";
  std::string WaveOutDevice = "WAVE Mapper";
  std::string WaveInDevice = "WAVE Mapper";
  bool RecToTemp = true;         // record into a temporary file
  bool CDToTemp = true;          // copy an audio-CD track into a temporary WAV file
  bool CompressedToTemp = true;  // expand compressed audio into a temporary WAV file
  std::string TempDir;           // empty: the per-user cache directory ($XDG_CACHE_HOME/ro-zaru)

  // Overwrites the fields one by one as they are read.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
};

// The process-wide general options, built with the defaults at the first call.
wGenData* GetGenData();
