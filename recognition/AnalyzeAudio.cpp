#include "recognition/AnalyzeAudio.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "core/halgdat.h"
#include "core/hguess.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/FftOctaves.h"
#include "recognition/FilterBankAnalysis.h"
#include "recognition/NetworkAnalysis.h"

namespace {

// Rows are asked for in row order and each is written before the next is asked for, as Edit needs.
int16_t* RowOf(hfguess& gs, int row) { return gs.rows.Edit(static_cast<size_t>(row)).level; }

// A method that makes note events: the GS's events start empty on its step, run(rows, addEvent) writes the
// rows and appends the events in row order, and the events then stay with the GS without the room the list
// grew into.
template <class Run>
int AnalyzeWithEvents(hfguess& gs, Run run) {
  gs.selSpec.items.clear();
  gs.selSpec.step = gs.step;
  run([&](int row) { return RowOf(gs, row); },
      [&](int row, int band, int16_t level) {
        gs.selSpec.items.push_back({row, static_cast<uint8_t>(band), level});
      });
  gs.selSpec.items.shrink_to_fit();
  return 0;
}

}  // namespace

TAnalysisGrid GridOfAnalysis(const hfguess& gs, int from) {
  return MakeRowGrid(from, gs.step, static_cast<int>(gs.rows.size()));
}

int AnalyzeAudio(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to) {
  TAnalysisGrid grid;
  const bool accepted = MakeAnalysisGrid(settings.Value(apTimeTick), from, to, samples.GetLength(), grid);
  gs.step = grid.step;
  if (!accepted) return 1;
  gs.Resize(grid.rows);
  // Only the detector methods make events; a GS analysed again keeps none of an earlier analysis.
  gs.selSpec.items.clear();
  gs.extras.reset();
  StartAnalysisProgress(grid);
  const int method = settings.Value(apPitchMethod);
  gs.method = static_cast<uint32_t>(method);
  switch (method) {
    case pmFFT: return AnalyzeFftOctaves(gs, samples, settings, grid.from, grid.to);
    case pmSensors: return AnalyzeFilterBank(gs, samples, settings, grid.from, grid.to);
    case pmImprovedSensors: return AnalyzeDetectorKV107(gs, samples, settings, grid.from, grid.to);
    case pmNone: return AnalyzeNothing(gs, samples, settings, grid.from, grid.to);
    case pmCorrelators: return AnalyzeDetectorCorr1(gs, samples, settings, grid.from, grid.to);
    case pmNetwork: return AnalyzeNetwork(gs, samples, settings, grid.from, grid.to);
    default: throw std::invalid_argument(kUnknownPitchMethodText);
  }
}

int AnalyzeFftOctaves(hfguess& gs, IAnalysisSamples& samples, const halgdat&, int from, int) {
  RunFftOctaves(samples, GridOfAnalysis(gs, from), [&](int row) { return RowOf(gs, row); });
  return 0;
}

int AnalyzeFilterBank(hfguess& gs, IAnalysisSamples& samples, const halgdat&, int from, int) {
  RunFilterBank(samples, GridOfAnalysis(gs, from), [&](int row) { return RowOf(gs, row); });
  return 0;
}

int AnalyzeDetectorKV107(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int) {
  TSensorAnalysisOptions options;
  options.autoTune = settings.Value(apAdvSensATune) != 0;
  options.harmonicFilter = settings.Value(apAdvSensHarm) != 0;
  options.mono = settings.Value(apAdvSensMono) != 0;
  return AnalyzeWithEvents(gs, [&](const auto& rows, const auto& addEvent) {
    RunDetectorKV107(samples, GridOfAnalysis(gs, from), options, rows, addEvent);
  });
}

int AnalyzeDetectorCorr1(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int) {
  return AnalyzeWithEvents(gs, [&](const auto& rows, const auto& addEvent) {
    RunDetectorCorr1(samples, GridOfAnalysis(gs, from), settings.Value(apCorrATune) != 0, rows, addEvent);
  });
}

int AnalyzeNetwork(hfguess& gs, IAnalysisSamples& samples, const halgdat& settings, int from, int to) {
  // The network hears the selection to its last sample: the rows' grid ends at a whole row, which may
  // fall short of the selection's end or past it.
  TAnalysisGrid grid = GridOfAnalysis(gs, from);
  grid.to = to;
  TGsNoteExtras extras;
  AnalyzeWithEvents(gs, [&](const auto& rows, const auto& addEvent) {
    extras = RunNetworkAnalysis(samples, grid, NetworkNoteSettingsOf(settings), rows, addEvent);
  });
  if (!extras.empty()) gs.extras = std::make_shared<const TGsNoteExtras>(std::move(extras));
  return 0;
}

int AnalyzeNothing(hfguess&, IAnalysisSamples&, const halgdat&, int, int) { return 0; }
