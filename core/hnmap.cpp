#include "core/hnmap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "core/TBaseStream.h"

hnmap::hnmap() { ResetLevels(); }

hnmap::hnmap(const hguess& row) { std::copy(std::begin(row.level), std::end(row.level), level); }

void hnmap::ResetLevels() { std::fill(std::begin(level), std::end(level), kEmptyLevel); }

void hnmap::ClearStats() {
  maxBand = 0;
  energy = 0;
  mean = 0;
}

int hnmap::FindMaxBand() {
  maxBand = static_cast<int32_t>(std::max_element(std::begin(level), std::end(level)) - std::begin(level));
  return maxBand;
}

void hfnmap::Init() {
  maxLevel = 0;
  maxEnergy = 0;
  method = 0;
  maxMean = 0;
}

void hfnmap::Resize(int count) {
  rows.clear();
  ClearMarks();
  rows.resize(count);
}

namespace {

struct TChangeRow {
  template <class Change>
  bool operator()(int32_t row, const Change& c) const { return row < c.row; }
  template <class Change>
  bool operator()(const Change& c, int32_t row) const { return c.row < row; }
};

}  // namespace

int16_t hfnmap::Mark(int row, int band) const {
  if (band < 0 || band >= kBands || row < 0 || row >= static_cast<int64_t>(rows.size())) return 0;
  const auto& changes = marks_[band];
  const auto after = std::upper_bound(changes.begin(), changes.end(), row, TChangeRow());
  return after == changes.begin() ? int16_t{0} : std::prev(after)->value;
}

void hfnmap::SetMarks(int band, int from, int to, int16_t value) {
  from = std::max(from, 0);
  to = static_cast<int>(std::min<int64_t>(to, static_cast<int64_t>(rows.size())));
  if (band < 0 || band >= kBands || from >= to) return;
  auto& changes = marks_[band];
  const int16_t before = Mark(from - 1, band);
  const int16_t resumed = Mark(to, band);  // what row `to` holds and keeps
  // The changes inside [from, to] give way to at most two: the run's own and the return to `resumed`.
  const auto first = std::lower_bound(changes.begin(), changes.end(), from, TChangeRow());
  const auto last = std::upper_bound(first, changes.end(), to, TChangeRow());
  TMarkChange made[2];
  int count = 0;
  if (value != before) made[count++] = {from, value};
  if (resumed != value) made[count++] = {to, resumed};
  const auto at = changes.erase(first, last);
  changes.insert(at, made, made + count);
}

void hfnmap::ClearMarks() {
  for (auto& changes : marks_) changes.clear();
}

namespace {

// exp(v / 500) in extended precision for every 16-bit level, the terms of a row's energy: the direct
// computation's very values, taken from a table instead of a long-double exp per level of every row.
const long double* LevelPowers() {
  static const std::vector<long double> table = [] {
    std::vector<long double> t(65536);
    for (int v = -32768; v <= 32767; ++v) t[static_cast<size_t>(v + 32768)] = std::exp(static_cast<long double>(v) * 2.0L * 0.001L);
    return t;
  }();
  return table.data() + 32768;
}

}  // namespace

void hfnmap::UpdateStats() {
  const long double* power = LevelPowers();
  maxLevel = kEmptyLevel;
  maxEnergy = -10000.0f;
  maxMean = -1e15f;
  for (hnmap& row : rows) {
    row.FindMaxBand();
    float sum = 0;
    // Each term in extended precision, the running sum rounded to single precision after every addition.
    for (int16_t v : row.level) sum = static_cast<float>(sum + power[v]);
    row.energy = static_cast<float>(std::log(static_cast<long double>(sum)) * 0.5L * 1000.0L);
    if (row.level[row.maxBand] > maxLevel) maxLevel = row.level[row.maxBand];
    if (row.energy > maxEnergy) maxEnergy = row.energy;
    float total = 0;
    for (int16_t v : row.level) total += static_cast<float>(v);
    row.mean = static_cast<float>(total * 0.011904761904761904762L);
    if (row.mean > maxMean) maxMean = row.mean;
  }
}

void hfnmap::Normalize() {
  UpdateStats();
  const int32_t top = maxLevel;
  for (hnmap& row : rows) {
    for (int16_t& v : row.level) v = static_cast<int16_t>(std::max<int32_t>(v - top, kNormalFloor));
    row.energy -= static_cast<float>(top);
    row.mean -= static_cast<float>(top);
  }
  maxMean -= static_cast<float>(top);
  maxLevel = 0;
}

TNote* hfnmap::AddNote(int32_t start, int32_t end, uint8_t key, int32_t volume, int8_t program, uint8_t track,
                       uint8_t channel) {
  if (!notes) notes = TPtr<TNotes>::New();
  TNote* note = notes->NewNote(start, end, key, volume, program, track, channel);
  note->flags |= nfProvisional;
  DrawNote(*note);
  return note;
}

void hfnmap::DrawNote(const TNote& note) {
  if (note.key >= kBands || rows.empty()) return;
  const double firstRow = std::trunc(note.start.time / step);
  const double lastRow = std::trunc(firstRow + (static_cast<double>(note.end.time) - note.start.time) / step);
  int16_t value;
  if (note.flags.load(std::memory_order_relaxed) & (nfProvisional | nfExcluded)) {
    value = kMarkProvisional;
  } else {
    const int v = ((VolumeToVelocity(note.volume) % 256) + 256) % 256;
    value = static_cast<int16_t>(kMarkConfirmed + v);
  }
  // Only rows of the map are written, whatever times the note carries.
  const double rowCount = static_cast<double>(rows.size());
  const double from = std::max(firstRow, 0.0), to = std::min(lastRow, rowCount);
  if (from < to) SetMarks(note.key, static_cast<int>(from), static_cast<int>(to), value);
  // The first row's bit is set, not added, so that drawing a note twice keeps the mark value.
  if (firstRow >= 0 && firstRow < rowCount) {
    const int row = static_cast<int>(firstRow);
    SetMarks(note.key, row, row + 1, static_cast<int16_t>(Mark(row, note.key) | kMarkFirstRow));
  }
}

void hfnmap::Save(TBaseStream& s) {
  WriteSerialId(s, "hfnmap");
  WriteSerialVersion(s, 0);
  WriteAnalysisHeader(s, method, step, rows.size());
  // Every cell's mark, the bands' changes walked along with the rows.
  size_t next[kBands] = {};
  int16_t mark[kBands] = {};
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int16_t v : rows[r].level) s.WriteInt16(v);
    for (int k = 0; k < kBands; ++k) {
      const auto& changes = marks_[k];
      while (next[k] < changes.size() && changes[next[k]].row <= static_cast<int64_t>(r)) mark[k] = changes[next[k]++].value;
      s.WriteInt16(mark[k]);
    }
  }
  s.WritePtr(notes, "TNotes");
}

void hfnmap::Load(TBaseStream& s) {
  CheckSerialId(s, "hfnmap");
  CheckSerialVersion(s, 0);
  const TAnalysisHeader header = ReadAnalysisHeader(s);
  method = header.method;
  step = header.step;
  ReadRows(s, header.rows, header.bandCount, header.firstBand);
  s.ReadPtr(notes, "TNotes");
  Init();
  Normalize();
}

void hfnmap::ReadRows(TBaseStream& s, int count, int bandCount, int firstBand) {
  s.CheckAvailable(static_cast<uint64_t>(count) * static_cast<uint64_t>(bandCount), 4);
  rows.resize(count);
  ClearMarks();
  int16_t mark[kBands] = {};
  for (int r = 0; r < count; ++r) {
    hnmap& row = rows[static_cast<size_t>(r)];
    row.ResetLevels();
    row.ClearStats();
    for (int j = 0; j < bandCount; ++j) {
      int16_t v;
      s.ReadInt16(v);
      const int band = firstBand + j;
      if (band >= 0 && band < kBands) row.level[band] = v;
    }
    for (int j = 0; j < bandCount; ++j) {
      int16_t v;
      s.ReadInt16(v);
      const int band = firstBand + j;
      if (band >= 0 && band < kBands && v != mark[band]) {
        marks_[band].push_back({r, v});
        mark[band] = v;
      }
    }
  }
}
