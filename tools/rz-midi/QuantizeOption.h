// --quantize GRID [--strength P] [--swing P] [--ends] of rz-midi and rz-transcribe: the notes moved towards
// the lines of a grid of their own tempo map (the map a file was read with or the recognition found, or else
// the tempo and meter from time 0), as the note editor's Quantise command moves them.
#pragma once

#include <optional>
#include <string>

#include "core/Quantize.h"

class TNotes;

// "1/1" ... "1/32", a "t" after it for triplets (1/8t); none for anything else.
std::optional<GridDivision> GridNamed(const std::string& text);
// A percentage within [least, most] (a number, a "%" after it allowed); none for anything else.
std::optional<double> PercentNamed(const std::string& text, double least, double most);

// The four options as a tool's command line gives them.
class TQuantizeOptions {
public:
  // argv[i], with its value after it, when it is one of the four: 1 (i then at the value), 0 for another
  // argument, -1 for a value the option cannot take (error says which, in the user's language).
  int Take(int argc, char** argv, int& i, std::string& error);
  // After the whole command line: false (error set) for a strength, swing or --ends without --quantize.
  bool Finish(std::string& error);
  // The settings, when --quantize was given.
  const std::optional<QuantizeSettings>& Settings() const { return quantize_; }

private:
  std::optional<QuantizeSettings> quantize_;
  std::optional<double> strength_, swing_;
  bool ends_ = false;
};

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
