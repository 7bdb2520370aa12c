/*
 * Keeps the note map's levels band by band and its marks as per-band change lists, and derives
 * per-row statistics from both. A TLevelColumn is sparse (a usual level plus the differing rows in
 * rising order, in two parallel stores) until listing them would cost more bytes than a level per
 * row; then it turns dense and stays so until Reset. TWriter fills a column in row order, and
 * TCursor reads one by stepping from where it last stopped. hfnmap reads whole rows through a
 * TRowReader, one cursor per band, for its statistics, normalisation and saving. Load reads the
 * rows and then normalises them, so a loaded map's loudest level is 0.
 */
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
  // The offset of the element found from the start of the array is the band index, which is both
  // stored and returned.
  maxBand = static_cast<int32_t>(std::max_element(std::begin(level), std::end(level)) - std::begin(level));
  return maxBand;
}

int16_t TLevelColumn::At(int row) const {
  // Dense: the row indexes the store directly, so it must lie in 0..Rows() - 1.
  if (dense_) return levels_[static_cast<size_t>(row)];
  const size_t i = SparseIndex(row);
  // The lower bound is the first listed row >= row, and only an exact hit has its own level.
  // Listed rows 3 and 7 with row 5: index 1 points at 7, so the usual level is returned.
  return i < at_.size() && at_[i] == row ? levels_[i] : usual_;
}

size_t TLevelColumn::SparseIndex(int row) const { return at_.LowerBound(row); }

namespace {

// A differing row costs its row and its level; past that share of the rows a level per row is smaller.
constexpr size_t kSparseBytes = 2 + sizeof(int16_t);

}  // namespace

// Negative row counts become 0, and both stores give back their memory.
void TLevelColumn::Reset(int rows, int16_t level) {
  rows_ = std::max(rows, 0);
  dense_ = false;
  usual_ = level;
  at_.Clear();
  at_.ShrinkToFit();
  levels_.clear();
  levels_.shrink_to_fit();
}

void TLevelColumn::Set(int row, int16_t level) {
  if (dense_) {
    levels_[static_cast<size_t>(row)] = level;
    return;
  }
  const size_t i = SparseIndex(row);
  const bool listed = i < at_.size() && at_[i] == row;
  // Removing from both stores at the same index keeps at_ and levels_ aligned entry for entry.
  if (level == usual_) {
    if (listed) {
      at_.Erase(i);
      levels_.erase(levels_.begin() + static_cast<ptrdiff_t>(i));
    }
  } else if (listed) {
    levels_[i] = level;
  } else {
    // With 100 rows a dense column costs 200 bytes and a sparse one 4 bytes per listed row, so the
    // 51st listed row (204 > 200) turns the column dense.
    at_.Insert(i, row);
    levels_.insert(levels_.begin() + static_cast<ptrdiff_t>(i), level);
    // A column written cell by cell turns dense as soon as that is smaller.
    if (at_.size() * kSparseBytes > static_cast<size_t>(rows_) * sizeof(int16_t)) MakeDense();
  }
}

void TLevelColumn::Settle() {
  if (dense_) return;
  // The predicate reads levels_ at the original indexes, so at_ must be filtered before levels_ is
  // compacted below with the same test.
  at_.KeepIf([this](size_t i) { return levels_[i] != usual_; });
  size_t kept = 0;
  for (size_t i = 0; i < levels_.size(); ++i)
    if (levels_[i] != usual_) levels_[kept++] = levels_[i];
  levels_.resize(kept);
  if (kept * kSparseBytes > static_cast<size_t>(rows_) * sizeof(int16_t)) {
    MakeDense();
  } else {
    at_.ShrinkToFit();
    levels_.shrink_to_fit();
  }
}

// Every row starts at usual_, and then each listed row's level is written into its place.
void TLevelColumn::MakeDense() {
  if (dense_) return;
  std::vector<int16_t> all(static_cast<size_t>(rows_), usual_);
  for (size_t i = 0; i < at_.size(); ++i) all[static_cast<size_t>(at_[i])] = levels_[i];
  at_.Clear();
  at_.ShrinkToFit();
  levels_ = std::move(all);
  dense_ = true;
}

// Resetting the column discards whatever it held; appends then fill rows 0, 1, 2 and so on.
TLevelColumn::TWriter::TWriter(TLevelColumn& column, int rows, int16_t usual) : column_(column) {
  column_.Reset(rows, usual);
}

// Append stops listing at half the rows (50 of 100), so reserving more than rows / 2 + 1 would
// never be used.
void TLevelColumn::TWriter::Reserve(size_t differing) {
  // Beyond half the rows the column turns dense.
  differing = std::min(differing, static_cast<size_t>(column_.rows_) / 2 + 1);
  if (column_.dense_) return;
  column_.at_.Reserve(differing);
  column_.levels_.reserve(differing);
}

// In a sparse column a usual level only advances next_, because unlisted rows read as usual. With
// 100 rows, 50 listed rows cost 200 bytes, which is not below 200, so the 51st differing level
// turns the column dense.
void TLevelColumn::TWriter::Append(int16_t level) {
  TLevelColumn& c = column_;
  if (!c.dense_ && level != c.usual_) {
    // Past half the rows the differing rows cost more than a level per row.
    if (c.at_.size() * kSparseBytes < static_cast<size_t>(c.rows_) * sizeof(int16_t)) {
      c.at_.PushBack(next_);
      c.levels_.push_back(level);
      ++next_;
      return;
    }
    c.MakeDense();
  }
  // Once the column has turned dense, in this call or an earlier one, the level is stored at its
  // own row.
  if (c.dense_) c.levels_[static_cast<size_t>(next_)] = level;
  ++next_;
}

// Only the sparse lists can carry spare capacity; MakeDense sizes the dense store exactly.
void TLevelColumn::TWriter::Finish() {
  if (!column_.dense_) {
    column_.at_.ShrinkToFit();
    column_.levels_.shrink_to_fit();
  }
}

// next_ survives between calls. After at most 8 steps in total the cursor falls back to a binary
// search, and either way next_ ends at the first listed row >= row.
int16_t TLevelColumn::TCursor::At(int row) {
  const TLevelColumn& c = *column_;
  if (c.dense_) return c.levels_[static_cast<size_t>(row)];
  const auto& at = c.at_;
  // A few steps either way, a binary search beyond them.
  int steps = 0;
  while (next_ < at.size() && at[next_] < row && ++steps < 8) ++next_;
  while (next_ > 0 && at[next_ - 1] >= row && ++steps < 8) --next_;
  if (steps >= 8) next_ = c.SparseIndex(row);
  return next_ < at.size() && at[next_] == row ? c.levels_[next_] : c.usual_;
}

// Only the map-wide values are cleared; rows, levels and marks are left unchanged.
void hfnmap::Init() {
  maxLevel = 0;
  maxEnergy = 0;
  method = 0;
  maxMean = 0;
  extras.reset();
}

// RowCount() is the size of energy_, so assigning that vector is what sets the row count.
void hfnmap::Resize(int count) {
  count = std::max(count, 0);
  ClearMarks();
  for (TLevelColumn& column : columns_) column.Reset(count, kEmptyLevel);
  // Sized exactly: a map lives as long as its document.
  maxBand_.assign(static_cast<size_t>(count), 0);
  maxBand_.shrink_to_fit();
  energy_.assign(static_cast<size_t>(count), 0.0f);
  energy_.shrink_to_fit();
  mean_.assign(static_cast<size_t>(count), 0.0f);
  mean_.shrink_to_fit();
}

// The statistics are the stored ones, which go stale after level changes until UpdateStats or
// FindMaxBands runs again.
hnmap hfnmap::Row(int row) const {
  hnmap out;
  for (int k = 0; k < kBands; ++k) out.level[k] = columns_[k].At(row);
  out.maxBand = MaxBand(row);
  out.energy = Energy(row);
  out.mean = Mean(row);
  return out;
}

hfnmap::TRowReader::TRowReader(const hfnmap& map) {
  cursors_.reserve(kBands);
  for (const TLevelColumn& column : map.columns_) cursors_.emplace_back(column);
}

const int16_t* hfnmap::TRowReader::Levels(int row) {
  for (int k = 0; k < kBands; ++k) levels_[k] = cursors_[static_cast<size_t>(k)].At(row);
  return levels_;
}

namespace {

// Both argument orders are given, so one comparator serves upper_bound and lower_bound against a
// plain row number.
struct TChangeRow {
  template <class Change>
  bool operator()(int32_t row, const Change& c) const { return row < c.row; }
  template <class Change>
  bool operator()(const Change& c, int32_t row) const { return c.row < row; }
};

}  // namespace

int16_t hfnmap::Mark(int row, int band) const {
  if (band < 0 || band >= kBands || row < 0 || row >= RowCount()) return 0;
  const auto& changes = marks_[band];
  // The change before the first one past the row is the mark in force; when none comes before, the
  // mark is 0.
  const auto after = std::upper_bound(changes.begin(), changes.end(), row, TChangeRow());
  return after == changes.begin() ? int16_t{0} : std::prev(after)->value;
}

// Example: the band's changes are {(0,5)}, and SetMarks(b,3,6,7) is called. Then before = 5 and
// resumed = 5, nothing lies in [3,6] to erase, and the result is {(0,5),(3,7),(6,5)}.
void hfnmap::SetMarks(int band, int from, int to, int16_t value) {
  from = std::max(from, 0);
  to = std::min(to, RowCount());
  if (band < 0 || band >= kBands || from >= to) return;
  auto& changes = marks_[band];
  // When from is 0, Mark(-1) is outside the map and gives 0.
  const int16_t before = Mark(from - 1, band);
  const int16_t resumed = Mark(to, band);  // what row `to` holds and keeps
  // The changes inside [from, to] give way to at most two: the run's own and the return to `resumed`.
  const auto first = std::lower_bound(changes.begin(), changes.end(), from, TChangeRow());
  const auto last = std::upper_bound(first, changes.end(), to, TChangeRow());
  TMarkChange made[2];
  int count = 0;
  // Skipping a change equal to the mark already in force keeps the list free of entries that
  // change nothing.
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
  // The table is built once on first use. Entry v + 32768 holds exp(v / 500), and the returned
  // pointer is offset by 32768 so that power[v] takes negative levels.
  static const std::vector<long double> table = [] {
    std::vector<long double> t(65536);
    for (int v = -32768; v <= 32767; ++v) t[static_cast<size_t>(v + 32768)] = std::exp(static_cast<long double>(v) * 2.0L * 0.001L);
    return t;
  }();
  return table.data() + 32768;
}

}  // namespace

// Only the loudest bands are updated; energies and means keep their old values.
void hfnmap::FindMaxBands() {
  TRowReader reader(*this);
  hnmap row;
  for (int r = 0; r < RowCount(); ++r) {
    std::copy_n(reader.Levels(r), kBands, row.level);
    maxBand_[static_cast<size_t>(r)] = static_cast<uint8_t>(row.FindMaxBand());
  }
}

// If all 84 levels are 0, the sum is 84 and the energy is 500 ln 84, about 2215.4. The starting
// maxima lie below any value a row can reach.
void hfnmap::UpdateStats() {
  const long double* power = LevelPowers();
  maxLevel = kEmptyLevel;
  maxEnergy = -10000.0f;
  maxMean = -1e15f;
  TRowReader reader(*this);
  hnmap row;
  for (int r = 0; r < RowCount(); ++r) {
    std::copy_n(reader.Levels(r), kBands, row.level);
    row.FindMaxBand();
    float sum = 0;
    // Each term in extended precision, the running sum rounded to single precision after every addition.
    for (int16_t v : row.level) sum = static_cast<float>(sum + power[v]);
    row.energy = static_cast<float>(std::log(static_cast<long double>(sum)) * 0.5L * 1000.0L);
    if (row.level[row.maxBand] > maxLevel) maxLevel = row.level[row.maxBand];
    if (row.energy > maxEnergy) maxEnergy = row.energy;
    float total = 0;
    for (int16_t v : row.level) total += static_cast<float>(v);
    // The constant is 1/84, which makes the total the mean of the 84 bands.
    row.mean = static_cast<float>(total * 0.011904761904761904762L);
    if (row.mean > maxMean) maxMean = row.mean;
    const size_t i = static_cast<size_t>(r);
    maxBand_[i] = static_cast<uint8_t>(row.maxBand);
    energy_[i] = row.energy;
    mean_[i] = row.mean;
  }
}

// With a loudest level of 1200, a level of 500 becomes -700, and -5000 becomes -6000 because of
// the floor. Energies and means are shifted by the same amount rather than recomputed.
void hfnmap::Normalize() {
  UpdateStats();
  const int32_t top = maxLevel;
  for (TLevelColumn& column : columns_)
    column.Transform([top](int16_t v) { return static_cast<int16_t>(std::max<int32_t>(v - top, kNormalFloor)); });
  for (float& e : energy_) e -= static_cast<float>(top);
  for (float& m : mean_) m -= static_cast<float>(top);
  maxMean -= static_cast<float>(top);
  maxLevel = 0;
}

// The note container is made on the first note, and the note is flagged provisional before it is
// drawn, so it gets the provisional mark.
TNote* hfnmap::AddNote(int32_t start, int32_t end, uint8_t key, int32_t volume, int8_t program, uint8_t track,
                       uint8_t channel) {
  if (!notes) notes = TPtr<TNotes>::New();
  TNote* note = notes->NewNote(start, end, key, volume, program, track, channel);
  note->flags |= nfProvisional;
  DrawNote(*note);
  return note;
}

// With start 1000, end 3000 and step 512, firstRow = 1 and lastRow = trunc(1 + 3.906) = 4, so rows
// 1 to 3 are marked. The velocity is wrapped into 0..255, so -1 becomes 255.
void hfnmap::DrawNote(const TNote& note) {
  if (note.key >= kBands || RowCount() == 0) return;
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
  const double rowCount = static_cast<double>(RowCount());
  const double from = std::max(firstRow, 0.0), to = std::min(lastRow, rowCount);
  if (from < to) SetMarks(note.key, static_cast<int>(from), static_cast<int>(to), value);
  // The first row's bit is set, not added, so that drawing a note twice keeps the mark value.
  if (firstRow >= 0 && firstRow < rowCount) {
    const int row = static_cast<int>(firstRow);
    SetMarks(note.key, row, row + 1, static_cast<int16_t>(Mark(row, note.key) | kMarkFirstRow));
  }
}

// For each row, the 84 levels are written, then the 84 marks. Each band's change list is consumed
// once as the rows rise, and the notes follow all the rows.
void hfnmap::Save(TBaseStream& s) {
  WriteSerialId(s, "hfnmap");
  WriteSerialVersion(s, 0);
  WriteAnalysisHeader(s, method, step, static_cast<size_t>(RowCount()));
  // Every cell's level and mark, the bands' changes walked along with the rows.
  TRowReader reader(*this);
  size_t next[kBands] = {};
  int16_t mark[kBands] = {};
  for (int r = 0; r < RowCount(); ++r) {
    const int16_t* levels = reader.Levels(r);
    for (int k = 0; k < kBands; ++k) s.WriteInt16(levels[k]);
    for (int k = 0; k < kBands; ++k) {
      const auto& changes = marks_[k];
      while (next[k] < changes.size() && changes[next[k]].row <= r) mark[k] = changes[next[k]++].value;
      s.WriteInt16(mark[k]);
    }
  }
  s.WritePtr(notes, "TNotes");
}

// Init clears the map-wide values, and Normalize then recomputes every statistic and shifts the
// levels. The extras are not stored, so they are dropped.
void hfnmap::Load(TBaseStream& s) {
  CheckSerialId(s, "hfnmap");
  CheckSerialVersion(s, 0);
  const TAnalysisHeader header = ReadAnalysisHeader(s);
  extras.reset();
  method = header.method;
  step = header.step;
  ReadRows(s, header.rows, header.bandCount, header.firstBand);
  s.ReadPtr(notes, "TNotes");
  Init();
  Normalize();
}

// Each cell's record holds two int16 values, a level and a mark, which gives 4 bytes. Bands
// outside 0..83 are still read, keeping the stream in step, but are then dropped. A mark is
// appended only where it differs from the band's previous row, which builds the change lists in
// rising order.
void hfnmap::ReadRows(TBaseStream& s, int count, int bandCount, int firstBand) {
  s.CheckAvailable(static_cast<uint64_t>(count) * static_cast<uint64_t>(bandCount), 4);
  Resize(count);
  // Bands that the record does not hold stay empty.
  std::vector<TLevelColumn::TWriter> writers;
  writers.reserve(kBands);
  for (TLevelColumn& column : columns_) writers.emplace_back(column, count, kEmptyLevel);
  int16_t mark[kBands] = {};
  int16_t levels[kBands];
  for (int r = 0; r < count; ++r) {
    std::fill(std::begin(levels), std::end(levels), kEmptyLevel);
    for (int j = 0; j < bandCount; ++j) {
      int16_t v;
      s.ReadInt16(v);
      const int band = firstBand + j;
      if (band >= 0 && band < kBands) levels[band] = v;
    }
    for (int k = 0; k < kBands; ++k) writers[static_cast<size_t>(k)].Append(levels[k]);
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
  for (TLevelColumn::TWriter& writer : writers) writer.Finish();
}
