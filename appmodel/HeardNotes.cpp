#include "appmodel/HeardNotes.h"

#include "core/NoteNames.h"

std::string KeyNameWithOctave(int key) {
  // Octaves from C1 (key 24) as the windows' rows count them; the keys under it (A0 to B0) in octave -1.
  const int fromC1 = key - 24;
  const int octave = fromC1 >= 0 ? fromC1 / 12 : -((11 - fromC1) / 12);
  return std::string(NoteNameInOctave(key)) + "-" + std::to_string(octave);
}

void THeardNotes::On(int key) {
  entries_.push_back({key, true});
  while (entries_.size() > kShown) entries_.pop_front();
}

void THeardNotes::Off(int key) {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->key == key && it->sounding) {
      it->sounding = false;
      return;
    }
}
