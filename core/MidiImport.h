// MIDI import: the events of a Standard MIDI File become a note document.
#pragma once

#include <string>

#include "core/MIDIParser.h"

class TNotes;

// Fills the notes from a parsed file: note on and off pairs become notes with times in samples at 22050 Hz;
// the first copyright notice, the track names, the first time and key signatures and the tempo at tick 0
// become the header. Returns the parser's code (mpNoMemory when the notes could not be held; mpBadFormat for
// a first time signature whose beat is no power of two the document can hold).
MIDIParser::TMidiParserResult ImportMidiNotes(TNotes& notes, MIDIParser::TMidiParser& parser);

// Reads the file (a Standard MIDI File or a RIFF "RMID" file) and imports it.
MIDIParser::TMidiParserResult ImportMidiFile(TNotes& notes, const std::string& path);
