// A document's file written but not yet put in place, for a run that saves several files together: each
// is written into its own save output first, and only when all were written is each put in place
// (CommitObjectFile), so that a failure of one leaves none of them written.
#pragma once

#include <string>

#include "platform/base/SaveOutput.h"

class TGSData;
class TMidData;
class hNEData;

// The Standard MIDI File of WriteFile, written into output; throws as TMidData::WriteFile does.
void PrepareMidiFile(TMidData& document, const std::string& path, platform::SaveOutput& output);
// The ".gs" file of WriteFile, written into output; throws as TGSData::WriteFile does.
void PrepareGSFile(TGSData& document, const std::string& path, platform::SaveOutput& output);
// The note editor's ".wne" file of WriteFile (the record and its addition), written into output; throws as
// hNEData::WriteFile does.
void PrepareNoteEditorFile(hNEData& document, const std::string& path, platform::SaveOutput& output);
