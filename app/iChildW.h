// The audio window: the source audio of recognition. Its view (waveform, selection, playback) is drawn by
// later work; the window already saves, closes and asks like every document window.
#pragma once

#include "app/iMDIchld.h"

inline constexpr const char* kAudioWriteErrorCaption = "Ошибка записи аудио-файла";

class TWaveChild : public TMDIChild {
public:
  explicit TWaveChild(const TPtr<TWinData>& document);

  bool CanSave() override { return true; }
  bool CanSaveInPlace() override { return false; }
  bool CanTranscribe() override { return true; }
  // The sample file's directory and name with ".wav".
  std::string GetDefaultFileName() override;
  bool WriteTo(const std::string& path) override;
  bool AskToSave() override;
};

TWaveChild* OpenWaveWindow(const TPtr<TWinData>& document);
