// The note editor's quantising of the selected notes as one undo step of the journal: each note's start
// (and its end, when asked) moved towards the lines of a grid of the document's tempo map, with the
// strength and swing of the settings. Times are samples at 22050 a second; notes already on the grid stay
// where they are.
#pragma once

#include <vector>

#include "core/Quantize.h"
#include "noteeditor/journal/NoteEditing.h"

// True when a note changed. Nothing happens while a drag holds the journal or without notes.
bool QuantizeSelected(TNoteEditing& editing, const std::vector<TNote*>& notes, const TempoMap& map,
                      const QuantizeSettings& settings);
