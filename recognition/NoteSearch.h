// The note search: finds the notes in a note map and keeps them in the map's notes.
//
// Two methods: the Local search follows the loudest bands from row to row; the Peak search traces every
// local peak forwards and backwards in time and then numbers the notes' voices by loudness. Both end with
// the polyphony limit, which keeps the provisional notes whose voice (track) is within the limit and
// deletes the rest. The search draws its notes into the map's marks, and the Peak search reads them so
// that no cell belongs to two of its notes.
#pragma once

#include <cstdint>
#include "platform/base/Translation.h"

class hfnmap;
class halgdat;

// The values of apNoteMethod.
enum TNoteMethod : int {
  nmLocal = 1,
  nmPeak = 2,
};

inline constexpr platform::TText kUnknownNoteMethodText = RZ_TEXT("recognition", "Установлен неизвестный метод поиска нот");

// The whole search: new notes with the recognition header, Normalize, the method of apNoteMethod, the
// polyphony limit and, with apSingleTrack, every note on track 1. The map of the note network (method 6)
// is not searched: each run of a band's events of one level is a note, every one kept (NetworkAnalysis.h).
// A method other than 1 or 2 raises invalid_argument kUnknownNoteMethodText.
void SearchNotes(hfnmap& map, const halgdat& settings);

// The steps of the search, each usable on its own. Notes that start together are taken in the order they
// were made when one SearchNotes call made them, and in the document's order otherwise.
void SearchNotesLocal(hfnmap& map, const halgdat& settings);
// Ends with AssignVoices.
void SearchNotesPeak(hfnmap& map, const halgdat& settings);
void AssignVoices(hfnmap& map, const halgdat& settings);
void LimitPolyphony(hfnmap& map, const halgdat& settings);
void ForceSingleTrack(hfnmap& map);

// The minimum note length of the settings in samples: apMinDuration * 22050 / 1000.
int MinimumNoteLength(const halgdat& settings);
// The MIDI velocity of a level as the search compares it: VolumeToVelocity taken as an unsigned byte.
uint8_t VelocityOfLevel(int level);
// trunc(t) as a sample time, held within the int32 range (a stored step can make row times overflow).
int32_t SampleTime(double t);
