// The GS window: a semitone analysis. Its picture and its transcription come with later work; it already
// saves, closes and asks.
#pragma once

#include "app/iMDIchld.h"

inline constexpr const char* kGSWriteErrorCaption = "Ошибка записи файла GS";

class TGSChild : public TMDIChild {
public:
  explicit TGSChild(const TPtr<TWinData>& document);

  bool CanTranscribe() override { return true; }
  bool WriteTo(const std::string& path) override;
  bool AskToSave() override;
};

TGSChild* OpenGsWindow(const TPtr<TWinData>& document);
