// Small note documents for the playback tests, written in milliseconds at 22050 units per second.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/TNotes.h"
#include "core/TPtr.h"

namespace miditest {

constexpr uint32_t kRate = 22050;

// Units of a time in milliseconds (exact for multiples of 20 ms).
constexpr int32_t U(int64_t ms) { return static_cast<int32_t>(ms * kRate / 1000); }
// The player's milliseconds of a time in units at a clock: units x 1000 / clock, truncated.
constexpr int64_t Ms(int64_t units, int64_t clock = kRate) { return units * 1000 / clock; }

struct NoteSpec {
  int64_t startMs, endMs;
  uint8_t key;            // MIDI note minus 24
  int32_t volume = 0;     // velocity 120
  int8_t program = -1;    // no program change
  uint8_t channel = 1;
  uint32_t flags = nfAudible;
};

// A document of the notes; the returned pointers follow the order of the specs.
inline TPtr<TNotes> Doc(std::initializer_list<NoteSpec> specs, std::vector<TNote*>* made = nullptr) {
  TPtr<TNotes> notes = TPtr<TNotes>::New();
  for (const NoteSpec& s : specs) {
    TNote* n = notes->NewNote(U(s.startMs), U(s.endMs), s.key, s.volume, s.program, 1, s.channel);
    n->flags.store(s.flags);
    if (made) made->push_back(n);
  }
  return notes;
}

inline bool IsMarked(const TNote* n) { return (n->flags.load() & nfPlaying) != 0; }

}  // namespace miditest
