// A time or key signature event as a MIDI file held it. The note document holds a meter as two numbers
// (numerator and the power of two of the beat) and a key as sharps and a mode flag; the event's other
// bytes (MIDI clocks per click, 32nd notes per quarter note, a mode byte other than 0 or 1, a key outside
// -7..7, a length other than the usual) have no place there. The import keeps the event's data bytes with
// the document's values they gave, and the export writes the event as it was read while the document's
// values are still those: a file opened and saved keeps it byte for byte, a meter or key changed since is
// written as the program writes it.
#pragma once

#include <cstdint>
#include <vector>

struct TSignatureAsRead {
  bool present = false;
  std::vector<uint8_t> data;  // the event's data bytes, of any length
  int32_t first = 0;          // the document's meter numerator, or key, when it was read
  int32_t second = 0;         // the document's beat power, or minor flag, when it was read

  bool Matches(int32_t documentFirst, int32_t documentSecond) const {
    return present && first == documentFirst && second == documentSecond;
  }
};
