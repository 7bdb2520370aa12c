// The note editor's arithmetic on one note's fields: comparing and restoring a note for the journal, the
// velocity code the editor shows and edits, and the values of the note dialog read from a note and written
// back to it.
#pragma once

#include <cstdint>

#include "core/TNote.h"

// Times, key, volume, program, track, channel and flags equal. The playing mark is left out: playback sets
// and clears it on its own thread, and it is not part of what the user edits.
bool SameNote(const TNote& a, const TNote& b);

// Gives the note exactly the span [start, end) (start < end), whatever span it has now: moving the start
// first would stop at the old end, moving the end first at the old start.
void SetNoteSpan(TNote& note, int32_t start, int32_t end);

// The note takes the times, key, volume, program, track, channel and flags of `from`, keeping its own
// playing mark. The note must lie in its notes object; `from` need not lie in any.
void RestoreNote(TNote& note, const TNote& from);

// The velocity code the editor shows for a volume: 0 below -2772, else ((volume x 30 + 30) / 693 + 120)
// modulo 256.
int VelocityCodeOfVolume(int32_t volume);
// The volume of a velocity code: the quotient (code x 693 - 83160) / 30, truncated toward zero and held
// within 32 bits. Below code 120 that volume shows one code louder; there, for codes 0..119, it steps down
// to the loudest volume that shows the code itself, so a velocity written and read back is the same.
int32_t VolumeOfVelocityCode(int64_t code);

// The values of the note dialog, as its fields hold them (numbers of spin fields are floating point and are
// truncated where an integer is stored).
struct TNoteDialogFields {
  double time = 0;      // start, seconds
  int keyIndex = 0;     // 0..11: C, C#, D, D#, E, F, F#, G, G#, A, A#, H
  double octave = 0;    // 0..6
  double velocity = 0;  // the velocity code
  double duration = 0;  // seconds
  double channel = 1;
  double track = 1;
  int program = 0;      // the program list's index; -1 when the typed text names no program
};

TNoteDialogFields ReadNoteDialogFields(const TNote& note);
// Writes the fields back in the dialog's order: the start (the length kept), the key, the volume, the
// length, channel, track, program. Seconds become samples truncated; a time, velocity or duration equal to
// what ReadNoteDialogFields gives leaves the note's value as it is. The note must lie in its notes object.
void WriteNoteDialogFields(TNote& note, const TNoteDialogFields& fields);
