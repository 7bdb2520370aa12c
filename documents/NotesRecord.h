// The record shared by the two documents over a set of notes and the GS document they were recognised
// from (the MIDI document and the note editor's): its identifier, version 0, the base record, the GS
// source, the notes.
#pragma once

#include "core/TNotes.h"
#include "core/TPtr.h"
#include "documents/TGSData.h"
#include "documents/TWinData.h"

void LoadNotesRecord(TBaseStream& stream, const char* id, TWinData& document, TPtr<TGSData>& source,
                     TPtr<TNotes>& notes);
void SaveNotesRecord(TBaseStream& stream, const char* id, TWinData& document, const TPtr<TGSData>& source,
                     const TPtr<TNotes>& notes);
