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
// indexes stay in step.
void QuantizeDocument(TNotes& notes, const TempoMap& map, const QuantizeSettings& settings);
