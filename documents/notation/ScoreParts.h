// The parts of a score: one per instrument. A transcription of a recording is one instrument whatever
// tracks its note search made; a MIDI file's instruments are its tracks, and the channels of a track that
// plays on several (a format 0 file holds every instrument in one track); channel 10 is the drums. The only
// two tracks of a channel, of one keyboard instrument, are its hands (a notation program writes a piano's
// staves so): one part, a staff a track.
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
  // The staff of each of `notes` where the file gives the hands (0 the upper, 1 the lower); empty where the
  // layout chooses the staves.
  std::vector<int> staffOf = {};
};

// Instruments written on a grand staff: pianos, organs and the harp; other instruments read one staff
// whatever their range.
bool KeyboardProgram(int program);

// The notes grouped into parts, in the order of their tracks and channels, each named by its track (when
// it is the track's only part) or else by its instrument; parts of one name are numbered ("Violin 1").
std::vector<PartNotes> GroupIntoParts(const std::vector<NotationNote>& notes, const NotationOptions& options);

}  // namespace notation
