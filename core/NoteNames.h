// The names of the twelve notes of an octave, shown in the equalizer and the note editor's status line.
#pragma once

#include "platform/base/Translation.h"

// C, C#, D, D#, E, F, F#, G, G#, A, B, H: in the Russian way B is B flat and H is B (the English catalogue
// says A# and B).
extern const platform::TText kNoteNames[12];

// The name of a key's place in its octave (any key, negative ones too), in the language in use.
const char* NoteNameInOctave(int key);
