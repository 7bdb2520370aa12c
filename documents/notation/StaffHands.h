// The hands of a grand staff: which notes the upper staff takes. The split between the hands moves from onset
// to onset along the path of least cost: each hand spans at most about a tenth at once (the keys it holds
// count), a chord one hand holds stays in it, each hand moves little from where it played, the top line stays
// in the right hand and the accompaniment under it goes to the left hand where it reaches, few notes cross
// middle C, a line goes on in the hand that played its last note (the left hand's broken chord too, far under
// melody notes heard short, or an Alberti figure running on under them), and the split moves little. A hand's first notes lie where they are; a lone line
// before the other hand plays is read by middle C.
#pragma once

#include <vector>

#include "documents/notation/ScoreVoices.h"

namespace notation {

// For each note, whether it goes on the upper staff. The hands meet at `middle`: middle C for a grand staff;
// lower for two staves of a part that plays low (the same hands, keys and costs moved with it).
std::vector<bool> OnUpperStaff(const std::vector<PlacedNote>& notes, int middle = 60);

}  // namespace notation
