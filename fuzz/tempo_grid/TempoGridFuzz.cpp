// The bar grid over arbitrary tempo maps and views, as the note editor and the GS window ask for it. The
// input is a little-endian stream: a first byte that picks how the map is made (its parts as a stored map
// holds them, a MIDI file's tempo and meter changes, or a tracker's beats), counts and doubles as their
// bits for the parts, then the view (from and to in seconds as doubles, a width in pixels, a grid). Every
// answer holds no more than asked for, bars and beats come in order, and each call ends at once whatever
// the map holds (a million million quarters a second, a meter change at quarter 1e300, knots of no finite
// tempo are no map's).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/TempoMap.h"

namespace {

class GridInput {
public:
  GridInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return v;
  }
  double F64() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(Byte()) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  Meter AnyMeter() { return Meter{Byte(), 1 << (Byte() % 8)}; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::optional<TempoMap> MapOf(GridInput& in) {
  const uint8_t kind = in.Byte() % 3;
  const size_t knots = 2 + in.Byte() % 32, meters = 1 + in.Byte() % 8;
  if (kind == 0) {
    std::vector<TempoKnot> parts(knots);
    for (TempoKnot& knot : parts) knot = {in.F64(), in.F64()};
    parts.front() = {0.0, 0.0};
    std::vector<MeterChange> changes(meters);
    for (MeterChange& change : changes) change = {in.F64(), in.AnyMeter()};
    changes.front().quarter = 0.0;
    return TempoMap::FromParts(parts, changes, in.F64());
  }
  if (kind == 1) {
    std::vector<TempoChange> tempos(knots);
    for (TempoChange& change : tempos) change = {in.F64(), in.F64()};
    std::vector<MeterChange> changes(meters);
    for (MeterChange& change : changes) change = {in.F64(), in.AnyMeter()};
    return TempoMap::FromTempoChanges(tempos, changes);
  }
  std::vector<double> beats(knots);
  for (double& beat : beats) beat = in.F64();
  const Meter meter = in.AnyMeter();
  return TempoMap::FromBeats(beats, meter, in.Byte(), in.F64());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GridInput in(data, size);
  const std::optional<TempoMap> map = MapOf(in);
  if (!map) return 0;
  const double from = in.F64(), to = in.F64();
  const int width = 1 + static_cast<int>(in.U32() % 4096);
  const GridDivision grid{1 << (in.Byte() % 7), (in.Byte() & 1) != 0};
  (void)map->WithinMusic();
  (void)map->WithinMusic(in.F64());

  // As the note editor's lines ask: no more than stand 4 px apart.
  const size_t most = static_cast<size_t>(width) / 4 + 1;
  const std::vector<BarSpan> bars = map->Bars(from, to, most + 1);
  const std::vector<BeatPoint> beats = map->Beats(from, to, most);
  const std::vector<double> lines = map->GridLines(grid, from, to, static_cast<size_t>(width));
  if (bars.size() > most + 1 || beats.size() > most || lines.size() > static_cast<size_t>(width)) std::abort();
  for (size_t i = 1; i < bars.size(); ++i)
    if (bars[i].number < bars[i - 1].number) std::abort();
  for (const BeatPoint& beat : beats)
    if (beat.beatInBar < 1 || !(beat.seconds >= from && beat.seconds < to)) std::abort();
  for (size_t i = 1; i < lines.size(); ++i)
    if (!(lines[i] >= lines[i - 1])) std::abort();
  // As the editor's bar numbers ask: one bar a pixel's column at most, each starting in the view.
  const std::vector<BarSpan> columns = map->BarsOfColumns(from, to, width + 1);
  if (columns.size() > static_cast<size_t>(width) + 1) std::abort();
  for (const BarSpan& bar : columns)
    if (!(bar.startSeconds >= from && bar.startSeconds < to)) std::abort();

  // Single questions at the view's edges and beyond.
  for (const double seconds : {from, to, in.F64()}) {
    (void)map->BeatNear(seconds);
    (void)map->SnapSeconds(seconds, grid);
    (void)map->TickAt(seconds, 1 + static_cast<int>(in.U32() % 0x7FFF));
    (void)map->BarAtQuarter(map->QuarterAt(seconds));
  }
  // A map within music has finite seconds for every quarter it may be asked.
  if (map->WithinMusic())
    for (const double quarter : {0.0, 1.5, 1e6})
      if (!std::isfinite(map->SecondsAt(quarter))) std::abort();
  return 0;
}
