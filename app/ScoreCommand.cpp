#include "app/ScoreCommand.h"

#include "app/Ierrors.h"
#include "app/OpenDocument.h"
#include "app/iChildW.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "documents/TMidData.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/TProcessorPlugin.h"

namespace {

TScoreEditorOpener gScoreEditorOpener = nullptr;

}  // namespace

void SetScoreEditorOpener(TScoreEditorOpener opener) { gScoreEditorOpener = opener; }

void TranscribeToScore(const TPtr<TWinData>& audio) {
  RunReported(kTranscribeErrorCaption.Shown(), [&] {
    // The model's files first, with the words the method's own run would give, before any analysis.
    RequireNetworkModel();
    TRecognitionRun run;
    run.settings = {{apPitchMethod, pmNetwork}, {apNetBeats, 1}};
    run.midiWindow = gScoreEditorOpener == nullptr;
    // The notes are made whatever the general options say of MIDI files; a GS window as they say.
    wGenData options = *GetGenData();
    options.MakeGSOnly = false;
    const TRecognitionResult result = GetProcessorPlugin()->ProcessDocument(audio, &options, run);
    if (result.midi && gScoreEditorOpener) gScoreEditorOpener(result.midi);
  });
}
