// What a note document says when beat tracking found no steady beat in its recording: one text, shown in
// the tools and the windows and written into the MIDI file as a marker at its start (the conductor track's
// FF 06), which the import reads back.
#pragma once

#include <string_view>

#include "platform/base/Translation.h"

inline constexpr platform::TText kNoSteadyBeatText = RZ_TEXT("core", "Устойчивая доля не найдена");

// Whether a marker's text is that one, in the language in use, in Russian or in English (a file made under
// either language).
bool IsNoSteadyBeatMarker(std::string_view text);
