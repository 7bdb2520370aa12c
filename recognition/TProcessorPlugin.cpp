#include "recognition/TProcessorPlugin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "core/ProductInfo.h"
#include "core/ShellServices.h"
#include "core/TAllPluginData.h"
#include "core/halgdat.h"
#include "core/wGenData.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TWavData.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/HwavSamples.h"
#include "recognition/SampleBeats.h"
#include "platform/base/Translation.h"

namespace {

constexpr int kDescriptionLength = 55;
constexpr platform::TText kUnknownErrorBoxText = RZ_TEXT("recognition", "Неизвестная ошибка");

std::atomic<IResultWindowOpener*> g_opener{nullptr};
std::atomic<bool> g_built{false};

// Opens one window; every failure becomes a message box under the caption.
template <class Open>
void OpenReporting(const char* caption, Open&& open) {
  try {
    open();
  } catch (const std::exception& e) {
    ShowErrorText(caption, e.what());
  } catch (...) {
    ShowErrorText(caption, kUnknownErrorBoxText.Shown());
  }
}

}  // namespace

void SetResultWindowOpener(IResultWindowOpener* opener) { g_opener = opener; }

TProcessorPlugin::TProcessorPlugin() { AnalysisCancelHook = CheckCancel; }

TProcessorPlugin* GetProcessorPlugin() {
  static TProcessorPlugin plugin;
  g_built = true;
  return &plugin;
}

void DestroyProcessorPlugin() {
  if (g_built) GetProcessorPlugin()->FreeStages();
}

namespace {

// The beats of the audio's selection, when found, go with the notes as their tempo map: times from the
// selection's start, as the notes' are.
void AttachBeats(hhand& audio, hhand& midi, const TGsNoteExtras* extras, bool notesLead) {
  if (!audio.samples || !midi.notes) return;
  THwavSamples samples(*audio.samples);
  const int last = audio.selEnd < 0 ? samples.GetLength() - 1 : audio.selEnd;
  TNotes& notes = *midi.notes;
  // The network's notes lead the beat (their starts, bass and harmony); the other methods' only tell
  // whether anything starts often enough to make a pulse.
  const std::vector<BeatNote> found = TrackedBeatNotes(notes, extras);
  const BeatTrack track = TrackSampleBeats(samples, audio.selStart, last, &found, notesLead);
  // No steady beat: the settings' tempo and meter stay, and the document says they were not found.
  notes.noSteadyBeat = !track.found;
  if (!track.found) return;
  notes.tempoMap = track.Map();
  // The header shows the music's own tempo and meter (the file's first events are the map's).
  notes.tempo = std::clamp(std::round(track.tempo), 30.0, 250.0);
  notes.meterNumerator = static_cast<uint8_t>(track.meter.numerator);
  uint8_t power = 0;
  while ((1 << power) < track.meter.denominator) ++power;
  notes.meterDenominator = power;
}

}  // namespace

void TProcessorPlugin::RunStages() {
  const halgdat& settings = *GetAlgData();
  switch (mode) {
    case 0: hconv().Convert(source, midiSlot, settings); break;
    case 1: hconv().Convert(source, gsSlot, settings); break;
    case 2:
      hconv().Convert(source, gsSlot, settings);
      hconv().Convert(gsSlot, midiSlot, settings);
      if (FindsBeats(settings))
        AttachBeats(source, midiSlot, gsSlot.gs ? gsSlot.gs->extras.get() : nullptr,
                    settings.Value(apPitchMethod) == pmNetwork);
      break;
    default: break;
  }
}

void TProcessorPlugin::FreeStages() {
  source.Clear();
  gsSlot.Clear();
  midiSlot.Clear();
}

void TProcessorPlugin::ShowGSWindow(const TPtr<TGSData>& document) {
  OpenReporting(kGSWindowErrorCaption, [&] {
    if (IResultWindowOpener* opener = g_opener.load()) opener->OpenGSWindow(document);
  });
}

void TProcessorPlugin::ShowMidiWindow(const TPtr<TMidData>& document) {
  OpenReporting(kMidiWindowErrorCaption, [&] {
    if (IResultWindowOpener* opener = g_opener.load()) opener->OpenMidiWindow(document);
  });
}

TRecognitionResult::TRecognitionResult() = default;
TRecognitionResult::TRecognitionResult(const TRecognitionResult& other) = default;
TRecognitionResult::TRecognitionResult(TRecognitionResult&& other) noexcept = default;
TRecognitionResult& TRecognitionResult::operator=(const TRecognitionResult& other) = default;
TRecognitionResult& TRecognitionResult::operator=(TRecognitionResult&& other) noexcept = default;
TRecognitionResult::~TRecognitionResult() = default;

namespace {

// The settings of one run, put back as they were when it ends.
class TRunSettings {
public:
  explicit TRunSettings(const std::vector<std::pair<int, int>>& settings) {
    halgdat& all = *GetAlgData();
    for (const auto& [id, value] : settings) {
      DataItem& item = all.Item(static_cast<TAlgParam>(id));
      kept_.emplace_back(id, item.value);
      item.SetValue(value);
    }
  }
  ~TRunSettings() {
    halgdat& all = *GetAlgData();
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) all.Item(static_cast<TAlgParam>(it->first)).value = it->second;
  }
  TRunSettings(const TRunSettings&) = delete;
  TRunSettings& operator=(const TRunSettings&) = delete;

private:
  std::vector<std::pair<int, int>> kept_;
};

}  // namespace

TRecognitionResult TProcessorPlugin::ProcessDocument(const TPtr<TWinData>& document, wGenData* givenOptions) {
  return ProcessDocument(document, givenOptions, TRecognitionRun{});
}

TRecognitionResult TProcessorPlugin::ProcessDocument(const TPtr<TWinData>& document, wGenData* givenOptions,
                                                     const TRecognitionRun& run) {
  const wGenData defaults;
  const wGenData& options = givenOptions ? *givenOptions : defaults;
  TRecognitionResult result;
  TConversionTask task;
  // The settings of open dialogs (the equalizer among them) become current.
  GetAllPluginData()->CollectAll();
  const TPtr<TWavData> wave = document.DynamicCast<TWavData>();
  const TPtr<TGSData> gsDocument = document.DynamicCast<TGSData>();
  if (!wave && !gsDocument) return result;
  // Stage data an earlier failure left behind is let go here at the latest.
  FreeStages();
  gsSlot.type = stGS;
  midiSlot.type = stMid;
  if (wave) {
    source.type = stAudio;
    source.samples = wave->samples;
    source.loaded = 1;
    source.selStart = wave->selBegin;
    source.selEnd = wave->selEnd;
    mode = options.MakeGSOnly ? 1 : 2;
  } else {
    source.type = stGS;
    source.gs = gsDocument->spectrum;
    source.loaded = 1;
    mode = 0;
  }
  // The run's own settings hold until its documents are made (they copy the settings they were made with).
  TRunSettings runSettings(run.settings);
  RunLongTask(&task, kRecognitionCaption.Shown(), ShortenMiddle(document->GetTitle(), kDescriptionLength));

  if (gsDocument) {
    result.gs = gsDocument;
  } else if (gsSlot.gs) {
    MakeGSData(gsSlot.gs, wave, wave->baseName, wave->selBegin, wave->selEnd, result.gs);
    if (options.MakeGS) ShowGSWindow(result.gs);
  }
  // A recognition that found nothing still gives a MIDI document, over empty notes with the header.
  if (midiSlot.notes) {
    MakeMidiData(result.gs, midiSlot.notes, document->baseName, result.midi);
    if (run.midiWindow) ShowMidiWindow(result.midi);
  }
  FreeStages();
  return result;
}

void TConversionTask::Run() { GetProcessorPlugin()->RunStages(); }

void TConversionTask::Finish() {
  if (HasError()) GetProcessorPlugin()->FreeStages();
}

int TConversionTask::GetMax() { return AnalysisProgressTotal.load(std::memory_order_relaxed); }

int TConversionTask::GetPosition() { return AnalysisProgressCount.load(std::memory_order_relaxed); }
