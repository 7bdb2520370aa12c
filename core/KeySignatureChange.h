// A key signature where a MIDI file changes key: the document holds one key (its header's), and a file
// that modulates keeps its later keys beside it, for the score written from the notes.
#pragma once

#include <cstdint>

struct TKeySignatureChange {
  int32_t time = 0;     // samples at the analysis rate, as the notes' times
  int8_t fifths = 0;    // sharps (positive) or flats (negative), -7..7
  uint8_t minor = 0;    // 1 minor, 0 major
  bool operator==(const TKeySignatureChange&) const = default;
};
