// MIDI export of a note document, and the empty note document that recognition fills.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/TPtr.h"

class TBaseStream;
class TNote;
class TNotes;
class halgdat;
class hmid;

// Writes the notes as a Standard MIDI File (format 1, 120 ticks per quarter note; 480 and the tempo and
// meter events of their tempo map when they have one) to the sink.
void ExportMidi(const TNotes& notes, TBaseStream& sink);
// Fills the builder with the notes' header and the events of their playable notes.
void ExportNotesToMid(const TNotes& notes, hmid& out);
// The channel (1..16) each note is written on in the MIDI file: its own, unless notes with pitch bends moved
// it to a channel of its own. Notes the file leaves out are not in the map.
std::unordered_map<const TNote*, uint8_t> WrittenMidiChannels(const TNotes& notes);

// out := a new empty note document with the copyright line "Created with " and the product string, and the
// tempo, meter, key and mode of the settings.
void NewRecognitionNotes(const halgdat& settings, TPtr<TNotes>& out);
