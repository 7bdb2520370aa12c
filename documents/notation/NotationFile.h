// A note document saved as sheet music: MusicXML (.musicxml) or compressed MusicXML (.mxl), chosen by the
// file's extension, through the program's one road of saves.
#pragma once

#include <string>

#include "core/TempoMap.h"
#include "platform/base/SaveOutput.h"
#include "documents/notation/ScoreLayout.h"

class TNotes;

namespace notation {

enum class NotationFormat { None, MusicXml, CompressedMusicXml };

// The format a path's extension names (any case): ".musicxml" or ".mxl"; None for any other.
NotationFormat NotationFormatOf(const std::string& path);

// The file's bytes: the notes laid out on the map (see LayOutScore), the title of the options, the
// program's name as the software that wrote it and today's date. The key is the options' when they name
// one, else the document's own (DocumentKeyOf) at concert pitch (ConcertKey), else the key found from the notes.
std::string NotationFileBytes(const TNotes& notes, const TempoMap& map, const NotationOptions& options,
                              NotationFormat format);

// The key the document names: the key signature of its MIDI file properties (what the user set there, or
// what the MIDI file it was read from carries) when it is not C major, which is every document's default;
// C major only as its MIDI file carried it, none otherwise.
std::optional<ScoreKey> DocumentKeyOf(const TNotes& notes);

// The document's tempo map: the beats found in its recording, or else its tempo (within music's) and meter,
// steady from time 0 (DocumentTempoMap).
TempoMap DocumentMapOf(const TNotes& notes);

// Whether the document's map was made here (found in its recording, or tapped), not read from a file.
bool FoundInRecording(const TNotes& notes);

// Writes the file as every save is written (SaveObjectToFile): a new file replaces the target only when
// complete. False with the save's error text (a second line gives the system's reason).
bool SaveNotationFile(const std::string& path, const TNotes& notes, const TempoMap& map,
                      const NotationOptions& options, std::string& error);

// The first half of SaveNotationFile, for a run that saves several files together: the file written into
// the output, to be put in place by CommitObjectFile. False with the error text; the output is then
// abandoned.
bool WriteNotationToOutput(const std::string& path, const TNotes& notes, const TempoMap& map,
                           const NotationOptions& options, platform::SaveOutput& output, std::string& error);

}  // namespace notation
