/*
 * Holds the twelve translatable note names and picks one by a key's place in its octave.
 */
#include "core/NoteNames.h"

constexpr platform::TText kNoteNames[12] = {RZ_TEXT("notes", "C"),  RZ_TEXT("notes", "C#"), RZ_TEXT("notes", "D"),
                                            RZ_TEXT("notes", "D#"), RZ_TEXT("notes", "E"),  RZ_TEXT("notes", "F"),
                                            RZ_TEXT("notes", "F#"), RZ_TEXT("notes", "G"),  RZ_TEXT("notes", "G#"),
                                            RZ_TEXT("notes", "A"),  RZ_TEXT("notes", "B"),  RZ_TEXT("notes", "H")};

// The double remainder keeps negative keys in 0..11: key -1 gives -1, then 11, the last name.
const char* NoteNameInOctave(int key) { return kNoteNames[((key % 12) + 12) % 12].Shown(); }
