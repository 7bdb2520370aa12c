// The note editor that the note editor's pictures draw.
#pragma once

#include "tools/rz-shot/ShotRegistry.h"

class TNoteEditor;

namespace rzshot {

// The editor of the open .wne file, or a new one on the notes of the MIDI window (with the GS window's
// analysis as its background when there is one). Raises a runtime_error when neither is open.
TNoteEditor* FindOrMakeEditor(TShotContext& c);

}  // namespace rzshot
