// rz-midi's --quantize GRID [--strength P] [--swing P] [--ends]: the notes of the file moved towards the
// lines of a grid of its own tempo map (the map it was read with, or else its tempo and meter from time 0),
// as the note editor's Quantise command moves them.
#pragma once

#include <optional>
#include <string>

#include "core/Quantize.h"

class TNotes;

// "1/1" ... "1/32", a "t" after it for triplets (1/8t); none for anything else.
std::optional<GridDivision> GridNamed(const std::string& text);
// A percentage within [least, most] (a number, a "%" after it allowed); none for anything else.
std::optional<double> PercentNamed(const std::string& text, double least, double most);

// Quantises every note of the document against the map; the notes keep their order and the document's
// indexes stay in step. Whether a note moved.
bool QuantizeDocument(TNotes& notes, const TempoMap& map, const QuantizeSettings& settings);

// The notes of a file, quantised: against their own map, which they keep at the file's division (`division`
// ticks a quarter note, from the file's header) when a note moved, so that the grid's lines lie on the
// file's ticks (written at the 120 ticks of a file without a map, half and third steps fell between
// ticks). Notes that did not move are written as a copy of the file.
void QuantizeFileNotes(TNotes& notes, const QuantizeSettings& settings, int division);
// The ticks per quarter note of a Standard MIDI File's header; 0 for SMPTE timing or no such header.
int MidiFileDivision(const std::string& path);
