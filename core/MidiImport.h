// MIDI import: the events of a Standard MIDI File become a note document.
#pragma once

#include <string>

#include "core/MIDIParser.h"

class TNotes;

// What the import has to tell beside its code.
struct MidiImportReport {
  // Why the file was refused (mpBadFormat), in the user's language, when there is more to say than that it
  // is no Standard MIDI File: a tempo event of another length, a time signature no document holds, a note
  // past the longest document. Empty otherwise.
  std::string refusal;
  // The file's tempo over some bar before its end lies outside music's (kSlowestMusicTempo..
  // kFastestMusicTempo; kTempoOutsideMusicText): the notes keep the times the file gives them, but its tempo
  // map is not taken.
  bool tempoOutsideMusic = false;
};

// Fills the notes from a parsed file: note on and off pairs become notes with times in samples at 22050 Hz;
// the first copyright notice, the track names, the first time and key signatures and the tempo at tick 0
// become the header. Returns the parser's code (mpNoMemory when the notes could not be held; mpBadFormat for
// a first time signature whose beat is no power of two the document can hold, or a note past the last
// sample a document holds).
MIDIParser::TMidiParserResult ImportMidiNotes(TNotes& notes, MIDIParser::TMidiParser& parser,
                                              MidiImportReport* report = nullptr);

// Reads the file (a Standard MIDI File or a RIFF "RMID" file) and imports it.
MIDIParser::TMidiParserResult ImportMidiFile(TNotes& notes, const std::string& path,
                                             MidiImportReport* report = nullptr);
