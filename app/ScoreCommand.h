// "Ноты и партитура" ("Notes and score"): the one way from a recording to a score. The audio window's
// selection is recognised by the note network with the beat tracker, whatever method the recognition
// settings choose (they stay as the user left them: the run's own settings are put back after it), and the
// notes open in the note editor with the bars shown and snapping on, ready to be saved as MusicXML sheet
// music or as a MIDI file. Without the network's model the command says which file is missing, as the
// method does.
#pragma once

#include "core/TPtr.h"
#include "platform/base/Translation.h"

class TWinData;
class TMidData;

inline constexpr platform::TText kScoreCommandText = RZ_TEXT("app", "Ноты и партитура");
inline constexpr platform::TText kScoreCommandHint =
    RZ_TEXT("app", "Распознать нейросетью с тактами и темпом и открыть ноты в нотном редакторе (сохранить: MusicXML или MIDI)");

// Runs the command on an audio document; failures are shown under "Ошибка при распознавании".
void TranscribeToScore(const TPtr<TWinData>& audio);

// The note editor lives above the shell: it installs how a transcription opens as a score (bars shown,
// snapping on). Without one the notes open in a MIDI window.
using TScoreEditorOpener = void (*)(const TPtr<TMidData>& transcription);
void SetScoreEditorOpener(TScoreEditorOpener opener);
