#include "recognition/NoteMap.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/halgdat.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/NoteMapBands.h"
#include "recognition/SemitoneFrequency.h"

namespace {

constexpr int16_t kShiftedInLevel = -6000;  // a cell whose shifted source lies outside the map

// The methods whose map is made of their note events.
bool IsEventMethod(uint32_t method) {
  return method == pmImprovedSensors || method == pmCorrelators || method == pmNetwork;
}

// Whether some band of some row rises above the level its method gives silence.
bool HoldsSound(const hfguess& gs) {
  int silence[kBandCount];
  for (int k = 0; k < kBandCount; ++k) silence[k] = SilenceLevel(gs.method, k);
  TGsRows::TReader reader(gs.rows);
  for (size_t r = 0; r < gs.rows.size(); ++r) {
    const hguess& row = reader.Row(r);
    for (int k = 0; k < kBandCount; ++k)
      if (row.level[k] > silence[k]) return true;
  }
  return false;
}

}  // namespace

void BuildNoteMap(hfnmap& map, const hfguess& gs) {
  map.method = gs.method;
  map.extras = gs.extras;
  if (IsEventMethod(gs.method)) {
    // The detector decided where notes sound: only its events enter the map, sized by the last event row.
    // Events name rows of their own analysis; one outside it (which no analysis or stored GS holds) is
    // left out rather than allowed to size the map.
    map.step = gs.selSpec.step;
    const int64_t gsRows = static_cast<int64_t>(gs.rows.size());
    int64_t last = -1;
    for (const auto& item : gs.selSpec.items) {
      if (item.row >= 0 && item.row < gsRows) last = std::max<int64_t>(last, item.row);
    }
    const int rows = static_cast<int>(last + 1);
    map.Resize(rows);
    // Row 0 has seen no whole frame of a detector: its events are not entered (the network's notes are,
    // so that a note at the very start is kept). Every other row of a band keeps the empty level, so a
    // band holds its events alone.
    const int firstRow = gs.method == pmNetwork ? 0 : 1;
    auto entered = [&](const TSelSpec::TSelSpecItem& item) {
      return item.row >= firstRow && item.row <= last && item.band < kBandCount;
    };
    bool inOrder = true;
    size_t counts[kBandCount] = {};
    int32_t lastRow[kBandCount];
    std::fill(std::begin(lastRow), std::end(lastRow), -1);
    for (const auto& item : gs.selSpec.items) {
      if (!entered(item)) continue;
      ++counts[item.band];
      if (item.row <= lastRow[item.band]) inOrder = false;
      lastRow[item.band] = item.row;
    }
    // Each band is written once, from the first row up. Events out of row order (a stored GS may hold them
    // so) are put in order first, the later of two at one cell kept.
    std::vector<TSelSpec::TSelSpecItem> sorted;
    if (!inOrder) {
      for (const auto& item : gs.selSpec.items)
        if (entered(item)) sorted.push_back(item);
      std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.band != b.band ? a.band < b.band : a.row < b.row;
      });
    }
    std::vector<TLevelColumn::TWriter> writers;
    writers.reserve(kBandCount);
    for (int k = 0; k < kBandCount; ++k) {
      writers.emplace_back(map.Column(k), rows, kEmptyLevel);
      writers.back().Reserve(counts[k]);
    }
    int written[kBandCount] = {};
    // Of two events at one cell, next to each other, the later is kept.
    auto write = [&](const auto& events) {
      for (auto it = events.begin(), end = events.end(); it != end;) {
        const TSelSpec::TSelSpecItem item = *it;
        ++it;
        if (!entered(item)) continue;
        if (it != end) {
          const TSelSpec::TSelSpecItem next = *it;
          if (next.band == item.band && next.row == item.row) continue;
        }
        TLevelColumn::TWriter& writer = writers[item.band];
        for (; written[item.band] < item.row; ++written[item.band]) writer.Append(kEmptyLevel);
        writer.Append(item.level);
        ++written[item.band];
      }
    };
    if (inOrder)
      write(gs.selSpec.items);
    else
      write(sorted);
    for (int k = 0; k < kBandCount; ++k) {
      for (; written[k] < rows; ++written[k]) writers[k].Append(kEmptyLevel);
      writers[k].Finish();
    }
    return;
  }
  map.step = gs.step;
  map.Resize(0);
  // Levels are searched relative to the loudest cell of the map, so a GS that heard nothing would have its
  // silence raised to the loudest level and searched as a full-scale sound. Like the detector methods'
  // map of silence, its map has no rows.
  if (!HoldsSound(gs)) return;
  const int rows = static_cast<int>(gs.rows.size());
  map.Resize(rows);
  if (rows == 0) return;
  // The resonators of method 2 overlap their neighbours; method 4 goes the same way so that its empty rows
  // become the floor of a real analysis.
  const bool leaks = gs.method == pmSensors || gs.method == pmNone;
  std::vector<TLevelColumn::TWriter> writers;
  writers.reserve(kBandCount);
  TGsRows::TReader reader(gs.rows);
  for (int k = 0; k < kBandCount; ++k) writers.emplace_back(map.Column(k), rows, reader.Row(0).level[k]);
  int16_t levels[kBandCount];
  for (size_t r = 0; r < gs.rows.size(); ++r) {
    const hguess& row = reader.Row(r);
    std::copy(std::begin(row.level), std::end(row.level), levels);
    if (leaks) SubtractNeighbourLeakage(levels);
    for (int k = 0; k < kBandCount; ++k) writers[k].Append(levels[k]);
  }
  for (TLevelColumn::TWriter& writer : writers) writer.Finish();
}

void ApplySemitoneGains(hfnmap& map, const halgdat& settings) {
  int gains[kBandCount];
  settings.GetEqualizer(gains);
  for (int k = 0; k < kBandCount; ++k) {
    const int offset = SemitoneGainOffset(gains[k]);
    map.Column(k).Transform(
        [offset](int16_t v) { return static_cast<int16_t>(std::clamp(v + offset, -32000, 32767)); });
  }
  map.FindMaxBands();
}

void AlignSemitoneDelays(hfnmap& map, const halgdat& settings) {
  const int rows = map.RowCount();
  const double step = map.step;
  if (map.method == pmFFT) {
    // Each octave's FFT block is half as long as the one below it: the delay halves from group to group.
    // The map moves later in time: each row reads the band as it was before the move.
    int delay[kBandCount];
    FftBandDelays(settings.Value(apFFTBass), delay);
    for (int k = 0; k < kBandCount; ++k) {
      if (delay[k] == 0) continue;
      map.Column(k).Remap(
          [&](int n) {
            // Never above n, also when a stored step so large that n * step overflows makes it infinite.
            const double source = std::min<double>((n * step - delay[k]) / step, n);
            return source >= 0 ? static_cast<int>(source) : -1;
          },
          kShiftedInLevel);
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
  // earlier in time: each row reads the band as it was before the move.
  for (int k = 0; k < kBandCount; ++k) {
    const int advance = ResonatorBandAdvance(value, k);
    if (advance == 0) continue;
    map.Column(k).Remap(
        [&](int i) {
          const double source = (i * step + advance) / step;
          return source < rows ? static_cast<int>(source) : -1;
        },
        kShiftedInLevel);
  }
}
