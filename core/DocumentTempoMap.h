// The note document's time grid, by which the note editor, quantising and sheet music count its bars: the
// map it holds (found in its recording, read from its file or set by hand), else a steady grid of its
// header's tempo and meter.
#pragma once

#include "core/TempoMap.h"
#include "platform/base/Translation.h"

class TNotes;

// The header's tempo is taken within music's (kSlowestMusicTempo..kFastestMusicTempo; 120 when it is no
// positive number) and a meter it cannot hold as 4/4: a MIDI file's tempo of a microsecond a quarter note
// keeps its sound, but its bars are counted at 1000 a minute.
TempoMap DocumentTempoMap(const TNotes& notes);

// What the readers of MIDI and note editor files say when the file's tempo over some bar lies outside
// music's: the notes open, the file's bars and beats are not taken. %1 is the file.
inline constexpr platform::TText kTempoOutsideMusicText =
    RZ_TEXT("core", "Темп файла <%1> выходит за пределы от 1 до 1000 четвертей в минуту на такт: такты и доли "
                    "файла не прочитаны, ноты открыты без них.");
