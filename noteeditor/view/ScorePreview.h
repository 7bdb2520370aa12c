// What the score of the editor's notes will be, for the editor to draw over them: each note as the score
// writes it (on the grid, held, in a chord) with the staff and voice it takes, and the grid lines and bar
// lines the score's notes lie on. The score is the one "Save as" writes as MusicXML.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/TempoMap.h"

class TNotes;

namespace noteview {

struct TScorePreviewNote {
  int32_t start, end;  // samples at 22050 per second, as written (a grace note ends where it starts)
  int key;             // MIDI
  int staff;           // 1 upper (or the only one), 2 lower
  int voice;           // 1 the staff's first voice, 2 its second
  bool grace;
};

struct TScorePreview {
  std::vector<TScorePreviewNote> notes;
  std::vector<int32_t> gridLines;  // samples, ascending: every line of the grid
  std::vector<int32_t> barLines;   // samples, ascending
};

// The score of the notes on the document's tempo map: on `grid` when given (the editor's own), else on the
// grid the score chooses; one instrument when the notes are a transcription. Empty for a score that cannot
// be laid out (too many bars).
TScorePreview MakeScorePreview(const TNotes& notes, std::optional<GridDivision> grid, bool transcription);

}  // namespace noteview
