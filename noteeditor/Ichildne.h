// The note editor's window. Its view and its editing come with the editor's own work; the window already
// opens ".wne" documents and notes from the MIDI window, and saves, closes and always asks while unsaved.
#pragma once

#include "app/iMDIchld.h"

inline constexpr const char* kNoteEditorWriteErrorCaption = "Ошибка записи файла Редактор Radedeza";

class TNoteEditor : public TMDIChild {
public:
  explicit TNoteEditor(const TPtr<TWinData>& document);

  bool WriteTo(const std::string& path) override;
  bool AskToSave() override { return true; }
};

TNoteEditor* OpenNoteEditorWindow(const TPtr<TWinData>& document);

// Makes the shell open note-editor documents in this window.
void InstallNoteEditor();
