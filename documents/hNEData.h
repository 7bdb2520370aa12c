// The note editor's document: the edited notes together with the GS document they were recognised from,
// so that they can be corrected over their spectral background. A ".wne" file is its record, then, when the
// notes hold what the record has no room for (a tempo map), the addition of documents/NoteFileAddition.h.
#pragma once

#include <string>
#include <vector>

#include "core/TNotes.h"
#include "core/TPtr.h"
#include "documents/NoteFileAddition.h"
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
  // Set by LoadNoteEditorFile when the file's addition was damaged: the notes opened without what it held.
  bool additionDamaged = false;
  // Set likewise when the file's tempo map lies outside music's: the notes opened without it
  // (kTempoOutsideMusicText).
  bool tempoOutsideMusic = false;
  // The addition as the file held it, so that a save writes back, byte for byte and in its place, what
  // this program does not read there: chunks of tags it does not know, and chunks of its own tags in a
  // later version (or a second one of a tag). Such a chunk of a known tag stands beside what the notes
  // hold of that tag (a later program's tempo map beside the notes' tempo and meter): it is kept while
  // that is as it was read, and gives way when the user changes it (a tempo map set in the editor, a
  // bend), so that no later reader takes it over the user's change. Empty for notes not read from a file.
  struct TAdditionAsRead {
    NoteFileAddition chunks;
    std::vector<bool> taken;            // each chunk: read into the notes (or found damaged), not kept
    std::vector<uint8_t> tempo, bends;  // what the notes held of the tempo and the bends when read
  } additionAsRead;

  hNEData();
  ~hNEData() override;

  // "hNEData", version 0, the base record, the GS source, the notes (the record alone: never an addition,
  // which only the file has).
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;
  TDocKind GetKind() const override { return dkNoteEditor; }
  const char* GetDefaultExt() const override { return "wne"; }
  // Writes the ".wne" file, its addition after the record when there is one; throws "Ошибка записи файла Редактор Radedeza. " + the writer's detail.
  void WriteFile(const std::string& path) override;
};

// A new untitled document over both references, named name.
TPtr<hNEData> MakeNoteEditorData(const TPtr<TGSData>& source, const TPtr<TNotes>& notes, const std::string& name);
// Reads a ".wne" file into a new document that takes the path, with its addition. A file that stores no
// notes gives an empty note document, since the editor edits its notes in place. A damaged addition loses
// only itself (additionDamaged). Throws
// "Ошибка чтения файла Редактор Radedeza. " + the reader's detail.
TPtr<hNEData> LoadNoteEditorFile(const std::string& path);

// "Дополнение файла <path> повреждено и не прочитано: ноты открыты без него.": what the user is told when a
// file opened with a damaged addition.
std::string DamagedAdditionText(const std::string& path);
