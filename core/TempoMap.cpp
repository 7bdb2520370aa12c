#include "core/TempoMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

constexpr double kDefaultTempo = 120.0;
// Beats closer than this are one beat; a first beat this close to 0 lies at 0.
constexpr double kLeastBeatGap = 0.001;
// A quarter this close to a bar's or a line's start lies on it: positions are sums of doubles.
constexpr double kOnLine = 1e-9;

bool PowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

double ValidTempo(double quartersPerMinute) {
  return std::isfinite(quartersPerMinute) && quartersPerMinute > 0 ? quartersPerMinute : kDefaultTempo;
}

Meter ValidMeter(Meter meter) { return meter.Valid() ? meter : Meter{}; }

// Quarter notes a second of the stretch between two knots.
double Slope(const TempoKnot& a, const TempoKnot& b) { return (b.quarter - a.quarter) / (b.seconds - a.seconds); }

// A whole number held in 64 bits: counts of bars and ticks far out on a map (a meter change at quarter
// 1e20) stop at the ends of the range, and one that is not a number is 0.
int64_t Whole64(double value) {
  constexpr double kLargest = 9.2e18;  // below 2^63, and exactly a double
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, -kLargest, kLargest));
}

int64_t Add64(int64_t a, int64_t b) {
  int64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? (b > 0 ? INT64_MAX : INT64_MIN) : sum;
}

// Knots a map can be made of: at least two, the first at 0,0, increasing in both, finite, with a tempo
// between each two (and seconds of each quarter) that a double holds.
bool KnotsHold(const std::vector<TempoKnot>& knots) {
  if (knots.size() < 2 || knots.front().quarter != 0.0 || knots.front().seconds != 0.0) return false;
  for (size_t i = 1; i < knots.size(); ++i) {
    const TempoKnot& a = knots[i - 1];
    const TempoKnot& b = knots[i];
    if (!std::isfinite(b.quarter) || !std::isfinite(b.seconds) || !(b.quarter > a.quarter) || !(b.seconds > a.seconds))
      return false;
    // A stretch of 1e300 quarters in 1e-300 s has a tempo, and seconds of its quarters, beyond any number.
    const double slope = Slope(a, b);
    if (!std::isfinite(slope) || !(slope > 0) || !std::isfinite(1.0 / slope)) return false;
  }
  return true;
}

// The number of beats in a bar of this length: a bar holds at most 255 x 16 of them.
int BeatsIn(double barQuarters, double beatQuarters) {
  const double count = std::ceil(barQuarters / beatQuarters - kOnLine);
  return count > 0 && count < 1e6 ? static_cast<int>(count) : 0;
}

// Where a pickup bar's first beat lies after its start: the part of a beat it begins with (0 for a pickup of
// whole beats).
double PickupOffset(double barQuarters, double beatQuarters) {
  const double part = std::fmod(barQuarters, beatQuarters);
  return part > kOnLine && part < beatQuarters - kOnLine ? part : 0.0;
}

}  // namespace

bool Meter::Valid() const { return numerator >= 1 && numerator <= 255 && PowerOfTwo(denominator) && denominator <= 64; }

bool GridDivision::Valid() const { return PowerOfTwo(noteValue) && noteValue <= 32; }

TempoMap::TempoMap() : knots_{{0.0, 0.0}, {1.0, 60.0 / kDefaultTempo}}, meters_{{0.0, Meter{}}} { MakeRuns(); }

TempoMap TempoMap::Steady(double quartersPerMinute, Meter meter, double firstDownbeatSeconds) {
  meter = ValidMeter(meter);
  const double beatSeconds = meter.BeatQuarters() * 60.0 / ValidTempo(quartersPerMinute);
  double downbeat = std::isfinite(firstDownbeatSeconds) && firstDownbeatSeconds > 0 ? firstDownbeatSeconds : 0.0;
  return FromBeats({downbeat, downbeat + beatSeconds}, meter, 0, quartersPerMinute);
}

TempoMap TempoMap::FromBeats(const std::vector<double>& beats, Meter meter, size_t firstDownbeat,
                             double fallbackQuartersPerMinute, double leadBeats) {
  meter = ValidMeter(meter);
  const double beatQuarters = meter.BeatQuarters();
  const double fallbackBeatSeconds = beatQuarters * 60.0 / ValidTempo(fallbackQuartersPerMinute);

  std::vector<double> kept;
  kept.reserve(beats.size());
  for (double beat : beats) {
    if (!std::isfinite(beat) || beat < 0) continue;
    if (!kept.empty() && !(beat >= kept.back() + kLeastBeatGap)) continue;
    kept.push_back(beat);
  }
  if (!kept.empty() && kept.front() < kLeastBeatGap) kept.front() = 0.0;

  // The downbeat given, among the beats kept: the first kept beat at or after it.
  size_t downbeat = 0;
  if (firstDownbeat < beats.size() && std::isfinite(beats[firstDownbeat])) {
    const double at = beats[firstDownbeat];
    downbeat = static_cast<size_t>(std::lower_bound(kept.begin(), kept.end(), at - kLeastBeatGap / 2) - kept.begin());
    if (downbeat >= kept.size()) downbeat = kept.empty() ? 0 : kept.size() - 1;
  }

  TempoMap map;
  map.knots_.clear();
  map.meters_ = {{0.0, meter}};
  map.pickupQuarters_ = 0.0;
  map.knots_.push_back({0.0, 0.0});
  if (kept.empty()) {
    map.knots_.push_back({beatQuarters, fallbackBeatSeconds});
    map.MakeRuns();
    return map;
  }
  const double firstBeatSeconds = kept.size() >= 2 ? kept[1] - kept[0] : fallbackBeatSeconds;
  // What lies before the first beat: whole beats of about the first beat's length, the nearest whole number
  // of them; under half a beat none, the first beat then lying at 0 (a part of a beat would make a bar of
  // sixteenths and move every later beat off the file's beats; a tracker's first beat a few milliseconds in
  // is no beat of thousands a minute).
  // A part of a beat given (a tune's pickup, measured where its notes are) holds instead.
  double lead = 0;  // in beats
  if (kept.front() > 0) {
    lead = leadBeats > 0 && leadBeats < 1 ? leadBeats : std::floor(kept.front() / firstBeatSeconds + 0.5);
    if (lead == 0) kept.front() = 0.0;
  }
  for (size_t j = 0; j < kept.size(); ++j) {
    if (kept[j] == 0.0) continue;  // the knot at 0 is there
    map.knots_.push_back({(lead + static_cast<double>(j)) * beatQuarters, kept[j]});
  }
  if (kept.size() == 1) map.knots_.push_back({(lead + 1) * beatQuarters, kept.front() + firstBeatSeconds});

  const double downbeatBeat = lead + static_cast<double>(downbeat);
  const double pickupBeats = std::fmod(downbeatBeat, static_cast<double>(meter.BeatsPerBar()));
  map.pickupQuarters_ = pickupBeats * beatQuarters;
  map.MakeRuns();
  return map;
}

TempoMap TempoMap::FromTempoChanges(const std::vector<TempoChange>& tempos, const std::vector<MeterChange>& meters) {
  std::vector<TempoChange> kept;
  for (const TempoChange& change : tempos) {
    if (!std::isfinite(change.quarter) || change.quarter < 0) continue;
    if (!std::isfinite(change.quartersPerMinute) || change.quartersPerMinute <= 0) continue;
    if (!kept.empty() && change.quarter < kept.back().quarter) continue;
    if (!kept.empty() && change.quarter == kept.back().quarter) {
      kept.back() = change;
      continue;
    }
    kept.push_back(change);
  }
  if (kept.empty() || kept.front().quarter > 0) kept.insert(kept.begin(), {0.0, kDefaultTempo});

  TempoMap map;
  map.knots_ = {{0.0, 0.0}};
  for (size_t i = 1; i < kept.size(); ++i) {
    const TempoKnot& last = map.knots_.back();
    map.knots_.push_back({kept[i].quarter, last.seconds + (kept[i].quarter - last.quarter) * 60.0 / kept[i - 1].quartersPerMinute});
  }
  const TempoKnot& last = map.knots_.back();
  map.knots_.push_back({last.quarter + 1.0, last.seconds + 60.0 / kept.back().quartersPerMinute});
  // Tempi whose stretches no double holds (a tempo of 1e-314 a minute, changes 1e-322 quarters apart, a
  // change at quarter 1e300) give the steady grid.
  if (!KnotsHold(map.knots_)) map.knots_ = {{0.0, 0.0}, {1.0, 60.0 / kDefaultTempo}};

  map.meters_.clear();
  for (const MeterChange& change : meters) {
    if (!std::isfinite(change.quarter) || change.quarter < 0 || !change.meter.Valid()) continue;
    if (!map.meters_.empty() && change.quarter < map.meters_.back().quarter) continue;
    if (!map.meters_.empty() && change.quarter == map.meters_.back().quarter) {
      map.meters_.back() = change;
      continue;
    }
    map.meters_.push_back(change);
  }
  if (map.meters_.empty() || map.meters_.front().quarter > 0) map.meters_.insert(map.meters_.begin(), {0.0, Meter{}});
  map.pickupQuarters_ = 0.0;
  map.MakeRuns();
  return map;
}

std::optional<TempoMap> TempoMap::FromParts(const std::vector<TempoKnot>& knots, const std::vector<MeterChange>& meters,
                                            double pickupQuarters) {
  if (!KnotsHold(knots)) return std::nullopt;
  if (meters.empty() || meters.front().quarter != 0.0) return std::nullopt;
  for (size_t i = 0; i < meters.size(); ++i) {
    if (!meters[i].meter.Valid() || !std::isfinite(meters[i].quarter)) return std::nullopt;
    if (i > 0 && !(meters[i].quarter > meters[i - 1].quarter)) return std::nullopt;
  }
  if (!std::isfinite(pickupQuarters) || pickupQuarters < 0 || pickupQuarters >= meters.front().meter.BarQuarters())
    return std::nullopt;
  TempoMap map;
  map.knots_ = knots;
  map.meters_ = meters;
  map.knots_.front() = {0.0, 0.0};  // not -0.0
  map.meters_.front().quarter = 0.0;
  map.pickupQuarters_ = pickupQuarters + 0.0;
  map.MakeRuns();
  return map;
}

void TempoMap::MakeRuns() {
  runs_.clear();
  constexpr double kEndless = std::numeric_limits<double>::infinity();
  int64_t number = 1;
  double start = 0.0;
  if (pickupQuarters_ > kOnLine) {
    const Meter meter = meters_.front().meter;
    runs_.push_back({0.0, pickupQuarters_, pickupQuarters_, 0, meter});
    start = pickupQuarters_;
  }
  for (size_t i = 0; i < meters_.size(); ++i) {
    const double end = i + 1 < meters_.size() ? meters_[i + 1].quarter : kEndless;
    if (end <= start + kOnLine) continue;  // a meter change inside the pickup bar
    const Meter meter = meters_[i].meter;
    runs_.push_back({start, end, meter.BarQuarters(), number, meter});
    if (end == kEndless) break;
    number = Add64(number, Whole64(std::ceil((end - start) / meter.BarQuarters() - kOnLine)));
    start = end;
  }
}

bool TempoMap::FirstBarIsFilePickup() const {
  return pickupQuarters_ <= kOnLine && meters_.size() > 1 &&
         meters_[1].quarter <= meters_[0].meter.BarQuarters() + kOnLine &&
         meters_[1].meter.BarQuarters() > meters_[0].meter.BarQuarters() + kOnLine;
}

int64_t TempoMap::WrittenBarNumber(const BarSpan& bar) const {
  return FirstBarIsFilePickup() && bar.number > 0 ? bar.number - 1 : bar.number;
}

size_t TempoMap::KnotBeforeQuarter(double quarter) const {
  const auto after = std::upper_bound(knots_.begin(), knots_.end(), quarter,
                                      [](double q, const TempoKnot& knot) { return q < knot.quarter; });
  const size_t i = after == knots_.begin() ? 0 : static_cast<size_t>(after - knots_.begin()) - 1;
  return std::min(i, knots_.size() - 2);
}

size_t TempoMap::KnotBeforeSeconds(double seconds) const {
  const auto after = std::upper_bound(knots_.begin(), knots_.end(), seconds,
                                      [](double s, const TempoKnot& knot) { return s < knot.seconds; });
  const size_t i = after == knots_.begin() ? 0 : static_cast<size_t>(after - knots_.begin()) - 1;
  return std::min(i, knots_.size() - 2);
}

double TempoMap::QuarterAt(double seconds) const {
  const size_t i = KnotBeforeSeconds(seconds);
  const TempoKnot& a = knots_[i];
  const TempoKnot& b = knots_[i + 1];
  const double quarter = a.quarter + (seconds - a.seconds) * Slope(a, b);
  // Within a stretch the result stays between its knots, so that no rounding makes the map step back.
  if (seconds >= a.seconds && seconds <= b.seconds) return std::clamp(quarter, a.quarter, b.quarter);
  return quarter;
}

size_t TempoMap::KnotBeforeQuarterFrom(double quarter, size_t from) const {
  if (!(quarter >= knots_[from].quarter)) return KnotBeforeQuarter(quarter);
  // Steps of 1, 2, 4... knots, then a search within the last one: a few steps for a window a few knots on.
  size_t step = 1, at = from;
  while (at + step < knots_.size() && knots_[at + step].quarter <= quarter) {
    at += step;
    step *= 2;
  }
  const auto end = knots_.begin() + static_cast<ptrdiff_t>(std::min(at + step, knots_.size()));
  const auto after = std::upper_bound(knots_.begin() + static_cast<ptrdiff_t>(at), end, quarter,
                                      [](double q, const TempoKnot& knot) { return q < knot.quarter; });
  return std::min(static_cast<size_t>(after - knots_.begin()) - 1, knots_.size() - 2);
}

double TempoMap::SecondsAt(double quarter) const { return SecondsInStretch(KnotBeforeQuarter(quarter), quarter); }

double TempoMap::SecondsInStretch(size_t i, double quarter) const {
  const TempoKnot& a = knots_[i];
  const TempoKnot& b = knots_[i + 1];
  const double seconds = a.seconds + (quarter - a.quarter) / Slope(a, b);
  if (quarter >= a.quarter && quarter <= b.quarter) return std::clamp(seconds, a.seconds, b.seconds);
  return seconds;
}

int64_t TempoMap::TickAt(double seconds, int division) const {
  return Whole64(std::floor(QuarterAt(seconds) * std::max(division, 1) + 0.5));
}

double TempoMap::SecondsAtTick(int64_t tick, int division) const {
  return SecondsAt(static_cast<double>(tick) / std::max(division, 1));
}

double TempoMap::TempoAt(double seconds) const {
  const size_t i = KnotBeforeSeconds(seconds);
  return 60.0 * Slope(knots_[i], knots_[i + 1]);
}

double TempoMap::MainTempo() const {
  std::vector<std::pair<double, double>> stretches;  // tempo, length in quarters
  for (size_t i = 0; i + 1 < knots_.size(); ++i)
    stretches.push_back({60.0 * Slope(knots_[i], knots_[i + 1]), knots_[i + 1].quarter - knots_[i].quarter});
  std::sort(stretches.begin(), stretches.end());
  double total = 0;
  for (const auto& stretch : stretches) total += stretch.second;
  double sum = 0;
  for (const auto& stretch : stretches) {
    sum += stretch.second;
    if (sum >= total / 2) return stretch.first;
  }
  return stretches.back().first;
}

std::vector<TempoChange> TempoMap::TempoChanges() const {
  std::vector<TempoChange> changes;
  for (size_t i = 0; i + 1 < knots_.size(); ++i) {
    const double tempo = 60.0 * Slope(knots_[i], knots_[i + 1]);
    if (!changes.empty() && std::abs(changes.back().quartersPerMinute - tempo) <= 1e-12 * tempo) continue;
    changes.push_back({knots_[i].quarter, tempo});
  }
  return changes;
}

size_t TempoMap::RunOf(double quarter) const {
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), quarter + kOnLine,
                                      [](double q, const BarRun& run) { return q < run.start; });
  return after == runs_.begin() ? 0 : static_cast<size_t>(after - runs_.begin()) - 1;
}

bool TempoMap::WithinMusic(double endQuarter) const {
  // The tempo over a stretch of one bar is slowest or fastest where the stretch starts or ends at a knot
  // (between knots it changes steadily), so those stretches are all there is to check; the music starts
  // at 0.
  // The windows move forward with the knots: each end is looked for from where the last one was found.
  size_t before = 0, after = 0;
  for (const TempoKnot& knot : knots_) {
    const double bar = BarAtQuarter(knot.quarter).meter.BarQuarters();
    for (const bool ending : {false, true}) {
      const double from = ending ? knot.quarter - bar : knot.quarter;
      if (from < 0 || !(from < endQuarter)) continue;
      size_t& hint = ending ? before : after;
      hint = KnotBeforeQuarterFrom(from, hint);
      const size_t last = KnotBeforeQuarterFrom(from + bar, hint);
      const double tempo = bar * 60.0 / (SecondsInStretch(last, from + bar) - SecondsInStretch(hint, from));
      if (!(tempo >= kSlowestMusicTempo && tempo <= kFastestMusicTempo)) return false;
    }
  }
  return true;
}

BarSpan TempoMap::BarAtQuarter(double quarter) const {
  if (std::isnan(quarter)) quarter = 0.0;
  const BarRun& run = runs_[RunOf(quarter)];
  double index = std::floor((quarter - run.start) / run.barQuarters + kOnLine);
  if (index < 0) index = 0;
  const double lastIndex = std::isfinite(run.end) ? std::ceil((run.end - run.start) / run.barQuarters - kOnLine) - 1 : index;
  index = std::min(index, lastIndex);
  const double start = run.start + index * run.barQuarters;
  const double length = std::min(run.barQuarters, run.end - start);
  return {Add64(run.firstNumber, Whole64(index)), start, length, SecondsAt(start), run.meter};
}

std::vector<BarSpan> TempoMap::Bars(double fromSeconds, double toSeconds, size_t limit) const {
  std::vector<BarSpan> bars;
  const double end = QuarterAt(toSeconds);
  BarSpan bar = BarAtQuarter(QuarterAt(fromSeconds));
  while (bar.startQuarter < end && bars.size() < limit) {
    bars.push_back(bar);
    const BarSpan next = BarAtQuarter(bar.startQuarter + bar.lengthQuarters);
    if (next.number <= bar.number) break;
    bar = next;
  }
  return bars;
}

std::vector<BarSpan> TempoMap::BarsOfColumns(double fromSeconds, double toSeconds, int columns) const {
  std::vector<BarSpan> bars;
  if (!(toSeconds > fromSeconds) || columns <= 0) return bars;
  const double column = (toSeconds - fromSeconds) / columns;
  double at = fromSeconds;
  for (int i = 0; i < columns && at < toSeconds; ++i) {
    // The bar that holds `at` when it starts there, else the next one.
    const std::vector<BarSpan> near = Bars(at, toSeconds, 2);
    const BarSpan* bar = !near.empty() && near[0].startSeconds >= at ? &near[0] : near.size() > 1 ? &near[1] : nullptr;
    if (!bar || !(bar->startSeconds < toSeconds)) break;
    if (bar->startSeconds >= fromSeconds) bars.push_back(*bar);  // (the next bar may round to before it)
    // On from the next column's start (a bar a rounding error before a column's start is that column's),
    // and past this bar's start whatever rounding does.
    at = std::max(fromSeconds + (std::floor((bar->startSeconds - fromSeconds) / column + kOnLine) + 1) * column,
                  std::nextafter(bar->startSeconds, std::numeric_limits<double>::infinity()));
  }
  return bars;
}

std::vector<BeatPoint> TempoMap::Beats(double fromSeconds, double toSeconds, size_t limit) const {
  std::vector<BeatPoint> beats;
  // Every bar but the first starts with a beat inside the range.
  for (const BarSpan& bar : Bars(fromSeconds, toSeconds, limit == SIZE_MAX ? limit : limit + 1)) {
    const double beatQuarters = bar.meter.BeatQuarters();
    // A pickup bar holds the last beats of a bar: its beats lie whole beats before the bar line, and the part
    // of a beat before them (a pickup of an eighth in 6/8) is no beat.
    const double offset = bar.number == 0 ? PickupOffset(bar.lengthQuarters, beatQuarters) : 0.0;
    const int count = BeatsIn(bar.lengthQuarters - offset, beatQuarters);
    const int first = bar.number == 0 ? std::max(0, bar.meter.BeatsPerBar() - count) : 0;
    for (int j = 0; j < count && beats.size() < limit; ++j) {
      const double quarter = bar.startQuarter + offset + j * beatQuarters;
      const double seconds = SecondsAt(quarter);
      if (seconds >= fromSeconds && seconds < toSeconds) beats.push_back({seconds, quarter, bar.number, first + j + 1});
    }
  }
  return beats;
}

BeatPoint TempoMap::BeatNear(double seconds) const {
  const double quarter = QuarterAt(seconds);
  BarSpan bar = BarAtQuarter(quarter);
  const double beatQuarters = bar.meter.BeatQuarters();
  const double offset = bar.number == 0 ? PickupOffset(bar.lengthQuarters, beatQuarters) : 0.0;
  const int count = BeatsIn(bar.lengthQuarters - offset, beatQuarters);
  double j = std::max(0.0, std::floor((quarter - bar.startQuarter - offset) / beatQuarters + 0.5));
  double at = bar.startQuarter + offset + j * beatQuarters;
  // The next bar's downbeat is nearer than a short last beat's start.
  if (j >= count || std::abs(bar.startQuarter + bar.lengthQuarters - quarter) < std::abs(at - quarter)) {
    bar = BarAtQuarter(bar.startQuarter + bar.lengthQuarters);
    j = 0;
    at = bar.startQuarter;
  }
  const int first = bar.number == 0 ? std::max(0, bar.meter.BeatsPerBar() - count) : 0;
  return {SecondsAt(at), at, bar.number, first + static_cast<int>(j) + 1};
}

std::vector<double> TempoMap::GridLines(GridDivision grid, double fromSeconds, double toSeconds, size_t limit) const {
  std::vector<double> lines;
  if (!grid.Valid()) return lines;
  const double step = grid.StepQuarters();
  // Every bar but the first starts with a line inside the range.
  for (const BarSpan& bar : Bars(fromSeconds, toSeconds, limit == SIZE_MAX ? limit : limit + 1)) {
    for (double k = 0;; ++k) {
      const double quarter = bar.startQuarter + k * step;
      if (quarter >= bar.startQuarter + bar.lengthQuarters - kOnLine) break;
      const double seconds = SecondsAt(quarter);
      if (seconds >= toSeconds) break;
      if (seconds < fromSeconds) continue;
      if (lines.size() >= limit) return lines;
      lines.push_back(seconds);
    }
  }
  return lines;
}

double TempoMap::SnapQuarter(double quarter, GridDivision grid) const {
  if (!grid.Valid()) return quarter;
  const BarSpan bar = BarAtQuarter(quarter);
  const double step = grid.StepQuarters();
  const double end = bar.startQuarter + bar.lengthQuarters;
  const double k = std::max(0.0, std::floor((quarter - bar.startQuarter) / step));
  const double before = std::min(bar.startQuarter + k * step, end);
  const double after = std::min(bar.startQuarter + (k + 1) * step, end);
  return quarter - before <= after - quarter ? before : after;
}

double TempoMap::SnapSeconds(double seconds, GridDivision grid) const {
  return SecondsAt(SnapQuarter(QuarterAt(seconds), grid));
}
