// The hands of a grand staff: which notes the upper staff takes. The split moves with the texture: at each
// onset it lies in the widest clear gap among the notes that start within a beat of it, else in the widest
// gap of its bar's notes, else where the bar before's lay.
#pragma once

#include <vector>

#include "documents/notation/ScoreLayout.h"
#include "documents/notation/ScoreVoices.h"

namespace notation {

// For each note, whether it goes on the upper staff. `window`: a beat in divisions.
std::vector<bool> OnUpperStaff(const std::vector<PlacedNote>& notes, const std::vector<ScoreMeasure>& measures,
                               int window);

}  // namespace notation
