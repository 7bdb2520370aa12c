// Where a score changes key: at the bar lines nearest a MIDI file's key changes, or where the notes move to
// another key for a long stretch (the key found in a window of bars, held until another key fits clearly
// better for a long stretch: a passing modulation or a chromatic bar keeps the signature).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "documents/notation/KeyFinding.h"
#include "documents/notation/ScoreLayout.h"
#include "documents/notation/ScoreVoices.h"

namespace notation {

// The key of each stretch of bars: (the index of its first bar, its key), the first from bar 0, each of
// another signature than the one before. One entry, `whole`, where the notes keep one key. Music in one key
// may end in another after a shorter stretch, where its last bars clearly leave `whole` to stay. `notes` are
// those the key counts (no drums).
std::vector<std::pair<size_t, ScoreKey>> FindKeyChanges(const std::vector<PlacedNote>& notes,
                                                        const std::vector<ScoreMeasure>& measures, ScoreKey whole);

// Where each note stops counting for the key: a quarter after its start at most. Notes weigh by their
// onsets more than by their held lengths, which a transcription's note ends make uncertain: a long tonic or
// a remnant still sounding tipped keys into their relatives and modes. A note that follows one of its own
// key after a gap of a sixteenth or less goes on that note's run and counts up to a quarter after the run's
// first onset: a recording's held chord comes out as runs of short notes of one key, which had outweighed
// the tune (a D major air over held chords read A major).
std::vector<int64_t> KeyCountedEnds(const std::vector<PlacedNote>& notes);

// The index of the bar whose start lies nearest the position (divisions from the score's start).
size_t NearestBarLine(const std::vector<ScoreMeasure>& measures, int64_t position);

}  // namespace notation
