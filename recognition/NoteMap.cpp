#include "recognition/NoteMap.h"

#include <algorithm>
#include <cstdint>

#include "core/halgdat.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/NoteMapBands.h"
#include "recognition/SemitoneFrequency.h"

namespace {

constexpr int16_t kShiftedInLevel = -6000;  // a cell whose shifted source lies outside the map

bool IsDetectorMethod(uint32_t method) { return method == pmImprovedSensors || method == pmCorrelators; }

// Whether some band of some row rises above the level its method gives silence.
bool HoldsSound(const hfguess& gs) {
  int silence[kBandCount];
  for (int k = 0; k < kBandCount; ++k) silence[k] = SilenceLevel(gs.method, k);
  for (const hguess& row : gs.rows)
    for (int k = 0; k < kBandCount; ++k)
      if (row.level[k] > silence[k]) return true;
  return false;
}

}  // namespace

void BuildNoteMap(hfnmap& map, const hfguess& gs) {
  map.method = gs.method;
  if (IsDetectorMethod(gs.method)) {
    // The detector decided where notes sound: only its events enter the map, sized by the last event row.
    // Events name rows of their own analysis; one outside it (which no analysis or stored GS holds) is
    // left out rather than allowed to size the map.
    map.step = gs.selSpec.step;
    const int64_t gsRows = static_cast<int64_t>(gs.rows.size());
    int64_t last = -1;
    for (const auto& item : gs.selSpec.items) {
      if (item.row >= 0 && item.row < gsRows) last = std::max<int64_t>(last, item.row);
    }
    map.Resize(static_cast<int>(last + 1));
    // Row 0 has seen no whole frame of the detector: its events are not entered.
    for (const auto& item : gs.selSpec.items) {
      if (item.row >= 1 && item.row <= last && item.band < kBandCount) map.rows[item.row].level[item.band] = item.level;
    }
    return;
  }
  map.step = gs.step;
  map.rows.clear();
  map.ClearMarks();
  // Levels are searched relative to the loudest cell of the map, so a GS that heard nothing would have its
  // silence raised to the loudest level and searched as a full-scale sound. Like the detector methods'
  // map of silence, its map has no rows.
  if (!HoldsSound(gs)) return;
  map.rows.reserve(gs.rows.size());
  for (const hguess& row : gs.rows) map.rows.emplace_back(row);
  // The resonators of method 2 overlap their neighbours; method 4 goes the same way so that its empty rows
  // become the floor of a real analysis.
  if (gs.method == pmSensors || gs.method == pmNone) {
    for (hnmap& row : map.rows) SubtractNeighbourLeakage(row.level);
  }
}

void ApplySemitoneGains(hfnmap& map, const halgdat& settings) {
  int gains[kBandCount];
  settings.GetEqualizer(gains);
  int offset[kBandCount];
  for (int k = 0; k < kBandCount; ++k) offset[k] = SemitoneGainOffset(gains[k]);
  for (hnmap& row : map.rows) {
    for (int k = 0; k < kBandCount; ++k) {
      row.level[k] = static_cast<int16_t>(std::clamp(row.level[k] + offset[k], -32000, 32767));
    }
    row.FindMaxBand();
  }
}

void AlignSemitoneDelays(hfnmap& map, const halgdat& settings) {
  const int rows = static_cast<int>(map.rows.size());
  const double step = map.step;
  if (map.method == pmFFT) {
    // Each octave's FFT block is half as long as the one below it: the delay halves from group to group.
    // The map moves later in time, so the rows are rewritten from the last one down.
    int delay[kBandCount];
    FftBandDelays(settings.Value(apFFTBass), delay);
    for (int k = 0; k < kBandCount; ++k) {
      if (delay[k] == 0) continue;
      for (int n = rows - 1; n >= 0; --n) {
        // Never above n, also when a stored step so large that n * step overflows makes it infinite.
        const double source = std::min<double>((n * step - delay[k]) / step, n);
        map.rows[n].level[k] = source >= 0 ? map.rows[static_cast<int>(source)].level[k] : kShiftedInLevel;
      }
    }
    return;
  }
  int value;
  switch (map.method) {
    case pmSensors: value = settings.Value(apSensBass); break;
    case pmImprovedSensors: value = settings.Value(apAdvSensBass); break;
    case pmCorrelators: value = settings.Value(apCorrBass); break;
    default: return;
  }
  // A resonator whose bandwidth follows its frequency answers later the lower it is tuned. The map moves
  // earlier in time, so the rows are rewritten from row 0 up.
  for (int k = 0; k < kBandCount; ++k) {
    const int advance = ResonatorBandAdvance(value, k);
    if (advance == 0) continue;
    for (int i = 0; i < rows; ++i) {
      const double source = (i * step + advance) / step;
      map.rows[i].level[k] = source < rows ? map.rows[static_cast<int>(source)].level[k] : kShiftedInLevel;
    }
  }
}
