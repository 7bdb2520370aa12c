// What an analysis that decides its notes itself (the note network) knows of them beyond the GS's 84
// bands: notes of keys no band holds (MIDI 21 to 23 and 108) and each note's pitch bend. It goes with the
// GS in memory to the note search, which makes the notes; a stored GS does not keep it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/NoteBend.h"

struct TGsNoteExtras {
  // A note outside the bands: rows [first, end) of the analysis, its key as a note's key (MIDI note minus
  // 24, modulo 256), its level in the rows' unit.
  struct TNote {
    int32_t first = 0;
    int32_t end = 0;
    uint8_t key = 0;
    int16_t level = 0;
    TNoteBendPtr bend;
  };
  // The bend of the note of a band that starts at a row.
  struct TBandBend {
    int32_t first = 0;
    uint8_t band = 0;
    TNoteBendPtr bend;
  };
  // A note as the network held it, before its end moved to where its sound falls or a second strike was
  // split off: samples from the analysis's start, its MIDI key. The beat tracker reads a note's length as
  // how long the player held it (long notes and bass notes mark strong beats), which a decaying sound
  // does not tell.
  struct THeldNote {
    int64_t start = 0;
    int64_t end = 0;
    uint8_t key = 0;
  };
  // A note whose start moved back to where its slow attack's sound came in: the written start of the moved
  // note and the one it had where the network heard it begin (samples from the analysis's start, each the
  // start of the row holding it), its MIDI key. The beat tracker reads a note where the network heard it
  // begin: its weights were found on those onsets, and a bowed note's written start now lies a row or two
  // before its beat.
  struct TEarlyStart {
    int64_t written = 0;
    int64_t heard = 0;
    uint8_t key = 0;
  };
  std::vector<TNote> notes;
  std::vector<TBandBend> bends;
  std::vector<THeldNote> held;
  std::vector<TEarlyStart> early;

  bool empty() const { return notes.empty() && bends.empty() && held.empty() && early.empty(); }
};
