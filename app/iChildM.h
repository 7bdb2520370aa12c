// The MIDI window: a note document from recognition, from a MIDI file or from the real-time recognizer.
// Its player and its controls come with later work; it already saves, closes and asks.
#pragma once

#include "app/iMDIchld.h"

inline constexpr const char* kMidiWriteErrorCaption = "Ошибка записи MIDI-файла";

class TMIDIChild : public TMDIChild {
public:
  explicit TMIDIChild(const TPtr<TWinData>& document);

  bool WriteTo(const std::string& path) override;
  bool AskToSave() override;
};

TMIDIChild* OpenMidiWindow(const TPtr<TWinData>& document);
