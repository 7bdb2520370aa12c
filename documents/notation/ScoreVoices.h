// The voices of one staff as an engraver writes them: notes that start together and end together (or
// nearly) make one chord, at most two voices where the notes overlap otherwise (the main voice, and a
// second one that holds what sounds over it), and each chord held to the next one in its voice where the
// gap is small: a played note ends before its written value does, and a reader expects the held value, not
// a short note and a rest.
#pragma once

#include <cstdint>
#include <vector>

#include "documents/notation/ScoreLayout.h"

namespace notation {

// A note on the grid: positions in divisions from the score's start.
struct PlacedNote {
  int64_t start, end;
  int key;
  // A grace note of the chord that starts at `start` and holds `mainKey` (its end is its start).
  bool grace = false;
  int mainKey = -1;
  // The note was played this long after the first one of its chord's start (a rolled chord), in seconds.
  double late = 0;
};

struct VoiceSettings {
  int step = 12;  // the grid's step: a legato overlap of up to one step is cut, a gap of one step is held
  int beat = 48;  // the meter's beat: no gap longer than two beats is held over
  bool holdValues = true;  // chords held to the next onset of their voice over small gaps
  bool tieHeldKeys = true;  // a note that outlasts its chord goes on, tied, into the voice's next chords
  bool ringsOn = false;     // notes end where their sound died away: a line's note may sound on over the next
  // A line that passes to the other voice goes on there: a chord is held only up to the other voice's next
  // chord where that voice fell silent before this chord did and the line plainly goes on there (a chord as
  // near as the own voice's next, or nearer this chord than the other voice's own, or after this chord
  // sounded alone).
  bool lineCrossesVoices = false;
};

// The staff's voices, the higher first; at least one.
std::vector<ScoreVoice> MakeStaffVoices(std::vector<PlacedNote> notes, const VoiceSettings& settings);

}  // namespace notation
