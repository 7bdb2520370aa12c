// The parts of a score: one per instrument. A transcription of a recording is one instrument whatever
// tracks its note search made; a MIDI file's instruments are its tracks, and the channels of a track that
// plays on several (a format 0 file holds every instrument in one track); channel 10 is the drums.
#pragma once

#include <string>
#include <vector>

#include "documents/notation/ScoreLayout.h"

namespace notation {

// The MIDI channel of the drums (1..16).
constexpr int kDrumChannel = 10;

struct PartNotes {
  int track = 0;
  int channel = 1;
  int program = 0;        // 0..127
  bool percussion = false;
  std::string name;
  std::vector<size_t> notes;  // indexes into the notes grouped
};

// The notes grouped into parts, in the order of their tracks and channels, each named by its track (when
// it is the track's only part) or else by its instrument; parts of one name are numbered ("Violin 1").
std::vector<PartNotes> GroupIntoParts(const std::vector<NotationNote>& notes, const NotationOptions& options);

}  // namespace notation
