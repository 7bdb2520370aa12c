// A MIDI file's notes as a player or a sequencer leaves them: each released a little before the next note
// or beat (a gate of 80 to 99 % of its value). On the grid that is a shorter value and a rest: a whole note
// held for 95 % of its length a dotted half tied to a dotted eighth and a sixteenth rest, a half held for
// 80 % a dotted quarter and an eighth rest. A reader expects the value alone, as MuseScore's import writes it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "documents/notation/ScoreLayout.h"
#include "documents/notation/ScoreVoices.h"

namespace notation {

// Holds each note of one part, placed on the grid, that was released less than a quarter of its played
// length (and no more than a beat) before the part's next onset or the next beat of its bar, whichever comes
// first, to that place: `position` gives the place on the grid of a quarter of the map. `played` holds each
// note's start and end in quarters of the map the measures lie on. A rest of a quarter of the note's value
// or more (a dotted eighth and a sixteenth rest, a half and an eighth rest), and a note that ends on a line
// of the grid, are the file's own and stay. Grace notes keep their places and are no onsets.
void HoldNotesReleasedEarly(std::vector<PlacedNote>& notes, const std::vector<std::pair<double, double>>& played,
                            const std::vector<ScoreMeasure>& measures, const std::function<int64_t(double)>& position);

}  // namespace notation
