// Ornaments the grid cannot hold. A grace note: a short note that the grid puts on the line of the next
// note of its part, ending before that note sounds, which an engraver writes small before the note (the
// note keeps its place on the beat). A rolled chord: notes of one line played one after another from the
// lowest up (or from the highest down), written as one chord with an arpeggio sign.
#pragma once

#include <utility>
#include <vector>

#include "documents/notation/ScoreLayout.h"
#include "documents/notation/ScoreVoices.h"

namespace notation {

// Marks one part's notes, placed on the grid, given each one's played start and end in seconds: a grace
// note takes the start of its main note as start and end, with `grace` and `mainKey` set; every other note
// the time it was played after the first note of its line (`late`).
void MarkOrnaments(std::vector<PlacedNote>& notes, const std::vector<std::pair<double, double>>& played);

// For each note, the note whose start it is written at: the first-played note of the rolled chord it belongs
// to (notes of one instrument played upwards, or else downwards, one after another, each at most 50 ms after
// the one before, that end together), else itself. A roll can last longer than a grid step: its notes must
// not fall on the next line.
std::vector<size_t> RolledChordStarts(const std::vector<NotationNote>& notes, bool oneInstrument);

}  // namespace notation
