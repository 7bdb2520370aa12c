// The note editor's document: the edited notes together with the GS document they were recognised from,
// so that they can be corrected over their spectral background. A ".wne" file is exactly its record.
#pragma once

#include <string>

#include "core/TNotes.h"
#include "core/TPtr.h"
#include "documents/TGSData.h"
#include "documents/TWinData.h"
#include "platform/base/Translation.h"

inline constexpr platform::TText kNoteEditorReadErrorText = RZ_TEXT("documents", "Ошибка чтения файла Редактор Radedeza. ");
inline constexpr platform::TText kNoteEditorWriteErrorText = RZ_TEXT("documents", "Ошибка записи файла Редактор Radedeza. ");

class hNEData : public TWinData {
public:
  // The spectral background, shared with the MIDI document the notes came from; empty for notes without
  // an analysis. The editor never changes it.
  TPtr<TGSData> source;
  // The edited notes; the editor window edits this object in place.
  TPtr<TNotes> notes;

  hNEData();
  ~hNEData() override;

  // "hNEData", version 0, the base record, the GS source, the notes.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  TDocKind GetKind() const override { return dkNoteEditor; }
  const char* GetDefaultExt() const override { return "wne"; }
  // Writes the ".wne" file; throws "Ошибка записи файла Редактор Radedeza. " + the writer's detail.
  void WriteFile(const std::string& path) override;
};

// A new untitled document over both references, named name.
TPtr<hNEData> MakeNoteEditorData(const TPtr<TGSData>& source, const TPtr<TNotes>& notes, const std::string& name);
// Reads a ".wne" file into a new document that takes the path. A file that stores no notes gives an empty
// note document, since the editor edits its notes in place. Throws
// "Ошибка чтения файла Редактор Radedeza. " + the reader's detail.
TPtr<hNEData> LoadNoteEditorFile(const std::string& path);
