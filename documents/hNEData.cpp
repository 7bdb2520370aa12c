#include "documents/hNEData.h"

#include <stdexcept>

#include "core/ObjectFile.h"
#include "core/TBaseStream.h"
#include "documents/NotesRecord.h"
#include "documents/TGSData.h"

hNEData::hNEData() = default;
hNEData::~hNEData() = default;

void hNEData::Load(TBaseStream& stream) { LoadNotesRecord(stream, "hNEData", *this, source, notes); }

void hNEData::Save(TBaseStream& stream) { SaveNotesRecord(stream, "hNEData", *this, source, notes); }

void hNEData::WriteFile(const std::string& target) {
  std::string detail;
  if (!SaveObjectToFile(target.c_str(), *this, detail))
    throw std::runtime_error(kNoteEditorWriteErrorText + detail);
}

TPtr<hNEData> MakeNoteEditorData(const TPtr<TGSData>& source, const TPtr<TNotes>& notes, const std::string& name) {
  TPtr<hNEData> document = TPtr<hNEData>::New();
  document->source = source;
  document->notes = notes;
  document->baseName = name;
  return document;
}

TPtr<hNEData> LoadNoteEditorFile(const std::string& path) {
  TPtr<hNEData> document = TPtr<hNEData>::New();
  std::string detail;
  if (!LoadObjectFromFile(path.c_str(), *document, detail))
    throw std::runtime_error(kNoteEditorReadErrorText + detail);
  if (!document->notes) document->notes = TPtr<TNotes>::New();
  document->SetFileName(path);
  return document;
}
