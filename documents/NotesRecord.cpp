/*
 * Reads and writes the record that the MIDI and note-editor documents share, under the identifier
 * each caller passes.
 */
#include "documents/NotesRecord.h"

#include "core/TBaseStream.h"

void LoadNotesRecord(TBaseStream& stream, const char* id, TWinData& document, TPtr<TGSData>& source,
                     TPtr<TNotes>& notes) {
  CheckSerialId(stream, id);
  CheckSerialVersion(stream, 0);
  // Qualified so the base record is read even when the document overrides Load.
  document.TWinData::Load(stream);
  stream.ReadPtr(source, "TGSData");
  stream.ReadPtr(notes, "TNotes");
}

void SaveNotesRecord(TBaseStream& stream, const char* id, TWinData& document, const TPtr<TGSData>& source,
                     const TPtr<TNotes>& notes) {
  WriteSerialId(stream, id);
  WriteSerialVersion(stream, 0);
  document.TWinData::Save(stream);
  stream.WritePtr(source, "TGSData");
  stream.WritePtr(notes, "TNotes");
}
