#include "core/hguess.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/TBaseStream.h"

namespace {

constexpr uint32_t kRate = 22050;
constexpr int kFirstNote = 24;
constexpr double kLongestTime = INT32_MAX;  // samples

}  // namespace

double RescaledStep(double step, uint32_t rate) {
  // At the analysis rate the step is taken as stored: step * 22050 / 22050 is not always step in floating
  // point, and a record saved and read again must keep its step exactly.
  const double rescaled = rate == kRate ? step : step * kRate / rate;
  // Rows are found by dividing times by the step: it must stay a usable positive number, and no longer
  // than the time a signed 32-bit count of samples reaches (about 27 hours), the range of every time.
  if (!(rescaled > 0.0) || !(rescaled <= kLongestTime)) throw std::runtime_error(kBadDataFormatText);
  return rescaled;
}

void WriteAnalysisHeader(TBaseStream& s, uint32_t method, double step, size_t rows) {
  s.WriteUInt32(method).WriteUInt32(kRate).WriteInt16(kFirstNote).WriteInt16(kBands);
  s.WriteDouble(step).WriteUInt32(static_cast<uint32_t>(rows));
}

TAnalysisHeader ReadAnalysisHeader(TBaseStream& s) {
  TAnalysisHeader h;
  uint32_t rate, count;
  int16_t first, bandCount;
  s.ReadUInt32(h.method).ReadUInt32(rate).ReadInt16(first).ReadInt16(bandCount).ReadDouble(h.step).ReadUInt32(count);
  if (rate == 0 || first < 0 || static_cast<int32_t>(count) < 0 || !(h.step > 0.0) || bandCount <= 0)
    throw std::runtime_error(kBadDataFormatText);
  h.step = RescaledStep(h.step, rate);
  // The rows end at rows x step, a time like any other.
  if (double(count) * h.step > kLongestTime) throw std::runtime_error(kBadDataFormatText);
  h.rows = static_cast<int>(count);
  h.bandCount = bandCount;
  h.firstBand = first - kFirstNote;
  return h;
}

void TSelSpec::Save(TBaseStream& s) {
  WriteSerialId(s, "TSelSpec");
  WriteSerialVersion(s, 0);
  s.WriteUInt32(kRate).WriteDouble(step).WriteUInt32(static_cast<uint32_t>(items.size()));
  for (const TSelSpecItem& item : items) {
    s.WriteInt32(item.row).WriteChar(static_cast<char>(item.band + kFirstNote)).WriteInt16(item.level);
  }
}

void TSelSpec::Load(TBaseStream& s) {
  CheckSerialId(s, "TSelSpec");
  CheckSerialVersion(s, 0);
  uint32_t rate, count;
  s.ReadUInt32(rate).ReadDouble(step).ReadUInt32(count);
  if (rate == 0 || static_cast<int32_t>(count) < 0 || !(step > 0.0)) throw std::runtime_error(kBadDataFormatText);
  step = RescaledStep(step, rate);
  ReadItems(s, static_cast<int>(count));
}

void TSelSpec::ReadItems(TBaseStream& s, int count) {
  s.CheckAvailable(static_cast<uint64_t>(count), 4 + 1 + 2);
  items.clear();
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TSelSpecItem item;
    char band;
    s.ReadInt32(item.row).ReadChar(band).ReadInt16(item.level);
    item.band = static_cast<uint8_t>(band - kFirstNote);
    items.push_back(item);
  }
  items.shrink_to_fit();
}

TSelSpec::TSelSpecItem TSelSpec::TItems::operator[](size_t index) const {
  // The last run that begins at or before the event.
  const auto run = std::upper_bound(runs_.begin(), runs_.end(), index,
                                    [](size_t i, const TRun& r) { return i < r.first; }) - 1;
  return {run->row, bands_[index], levels_[index]};
}

int hfguess::UpdateMax() {
  int16_t best = kEmptyLevel;
  TGsRows::TReader reader(rows);
  for (size_t r = 0; r < rows.size(); ++r) {
    const hguess& row = reader.Row(r);
    best = std::max(best, *std::max_element(std::begin(row.level), std::end(row.level)));
  }
  maxLevel = best;
  return maxLevel;
}

void hfguess::Resize(int count) { rows.Resize(static_cast<size_t>(count)); }

void hfguess::Save(TBaseStream& s) {
  WriteSerialId(s, "hfguess");
  WriteSerialVersion(s, 0);
  WriteAnalysisHeader(s, method, step, rows.size());
  TGsRows::TReader reader(rows);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int16_t v : reader.Row(r).level) s.WriteInt16(v);
  selSpec.Save(s);
}

void hfguess::Load(TBaseStream& s) {
  CheckSerialId(s, "hfguess");
  CheckSerialVersion(s, 0);
  const TAnalysisHeader header = ReadAnalysisHeader(s);
  extras.reset();
  method = header.method;
  step = header.step;
  ReadRows(s, header.rows, header.bandCount, header.firstBand);
  selSpec.Load(s);
  // Every event must name a band and a row of this analysis: the note search writes at those places.
  for (const TSelSpec::TSelSpecItem& item : selSpec.items)
    if (item.band >= kBands || item.row < 0 || static_cast<size_t>(item.row) >= rows.size())
      throw std::runtime_error(kBadDataFormatText);
  UpdateMax();
}

void hfguess::ReadRows(TBaseStream& s, int count, int bandCount, int firstBand) {
  s.CheckAvailable(static_cast<uint64_t>(count) * static_cast<uint64_t>(bandCount), 2);
  rows.Resize(static_cast<size_t>(count));
  for (size_t r = 0; r < rows.size(); ++r) {
    hguess& row = rows.Edit(r);
    std::fill(std::begin(row.level), std::end(row.level), int16_t{0});
    for (int j = 0; j < bandCount; ++j) {
      int16_t v;
      s.ReadInt16(v);
      const int band = firstBand + j;
      if (band >= 0 && band < kBands) row.level[band] = v;
    }
  }
}
