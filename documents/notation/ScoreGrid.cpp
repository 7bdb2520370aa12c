#include "documents/notation/ScoreGrid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "documents/notation/NoteValues.h"

namespace notation {

namespace {

constexpr int kQuarterSpan = kDivisionsPerQuarter;

// A straight grid of sixteenths; thirty-seconds where a quarter note lasts over a second (under 60 a
// minute), sixty-fourths over two.
int StraightStep(double quarterSeconds) { return quarterSeconds > 2.0 ? 3 : quarterSeconds > 1.0 ? 6 : 12; }

// The distance of a position to the nearest multiple of the step.
double OffGrid(double x, int step) {
  const double r = std::fmod(x, step);
  return std::min(r, step - r);
}

// The middle of the tempi of bars [from, to).
double MedianTempo(const std::vector<TimedBar>& bars, size_t from, size_t to) {
  std::vector<double> tempi;
  for (size_t i = from; i < to; ++i) tempi.push_back(bars[i].tempo);
  std::sort(tempi.begin(), tempi.end());
  const size_t n = tempi.size();
  return n % 2 ? tempi[n / 2] : (tempi[n / 2 - 1] + tempi[n / 2]) / 2;
}

}  // namespace

void MarkFoundTempi(std::vector<ScoreMeasure>& measures, const std::vector<TimedBar>& bars, double step) {
  if (measures.empty() || bars.empty()) return;
  // A found map's beats wobble bar to bar: each mark is the middle tempo of the bars it begins, so one
  // hurried bar neither sets the first mark nor gets one of its own.
  constexpr size_t kWindow = 4;
  double marked = MedianTempo(bars, 0, std::min(kWindow, bars.size()));
  measures.front().tempo = marked;
  bool endMarked = false;  // the last few bars (a ritardando) get one mark at most
  for (size_t i = 1; i < bars.size(); ++i) {
    const bool end = i + kWindow >= bars.size();  // the window reaches the last bar
    if (end && endMarked) break;
    const double ahead = MedianTempo(bars, i, std::min(i + kWindow, bars.size()));
    const double moved = ahead / marked - 1.0, own = bars[i].tempo / marked - 1.0;
    // The mark goes where the bar itself has moved as far as the bars it begins: at the change, not
    // a bar or two before it.
    if (std::abs(moved) <= step || std::abs(own) <= step || (moved > 0) != (own > 0)) continue;
    measures[bars[i].measure].tempo = marked = ahead;
    endMarked = end;
  }
}

ScoreGrid::ScoreGrid(const TempoMap& map, std::optional<GridDivision> grid, double tempoMarkChange, bool marksAtChanges)
    : map_(map), grid_(grid && grid->Valid() ? grid : std::nullopt), tempoMarkChange_(tempoMarkChange),
      marksAtChanges_(marksAtChanges) {
  if (grid_) finest_ = GridStep(*grid_);
  Add();
}

void ScoreGrid::Add() {
  if (bars_.size() >= kMostScoreBars) throw std::length_error(kScoreTooLongText.Shown());
  double from = bars_.empty() ? 0.0 : bars_.back().startQuarter + bars_.back().lengthQuarters;
  // A start a rounding error before its bar's start belongs to that bar.
  const BarSpan span = map_.BarAtQuarter(from + 1e-7);
  if (std::abs(from - span.startQuarter) < 1e-6) from = span.startQuarter;
  Bar bar;
  ScoreMeasure& m = bar.measure;
  m.number = map_.WrittenBarNumber(span);
  m.start = bars_.empty() ? 0 : bars_.back().measure.start + bars_.back().measure.length;
  m.meter = span.meter;
  m.pickup = m.number == 0;
  const double length = span.startQuarter + span.lengthQuarters - from;
  // A MIDI file's first bar of a shorter meter that the next bar's meter follows is a pickup of that meter
  // (notation programs write a pickup so when they have no other way).
  if (bars_.empty() && map_.FirstBarIsFilePickup()) m.meter = map_.BarAtQuarter(span.startQuarter + span.lengthQuarters).meter;
  const int whole = m.meter.numerator * 4 * kDivisionsPerQuarter / m.meter.denominator;
  const int rounding = grid_ ? GridStep(*grid_) : 12;
  if (std::abs(length - m.meter.BarQuarters()) < 1e-6) {
    m.length = whole;
  } else {
    m.length = static_cast<int>(std::llround(length * kDivisionsPerQuarter / rounding)) * rounding;
    m.length = std::min(m.length, whole);
  }
  bar.startQuarter = from;
  bar.lengthQuarters = length;
  bar.first = m.pickup ? whole - m.length : 0;
  bar.steps.assign(static_cast<size_t>(std::max(0, m.length)) / kQuarterSpan + 1, 0);
  bars_.push_back(std::move(bar));
}

size_t ScoreGrid::BarOf(double quarter) {
  while (quarter >= bars_.back().startQuarter + bars_.back().lengthQuarters) Add();
  const auto at = std::upper_bound(bars_.begin(), bars_.end(), quarter,
                                   [](double q, const Bar& b) { return q < b.startQuarter; });
  return at == bars_.begin() ? 0 : static_cast<size_t>(at - bars_.begin()) - 1;
}

double ScoreGrid::BeatSeconds(const Bar& bar) const {
  const double to = bar.startQuarter + std::max(bar.lengthQuarters, 1e-6);
  return (map_.SecondsAt(to) - map_.SecondsAt(bar.startQuarter)) / (to - bar.startQuarter);
}

double ScoreGrid::BarTempo(size_t i) const {
  const double from = bars_[i].startQuarter, to = from + bars_[i].lengthQuarters;
  const double seconds = map_.SecondsAt(to) - map_.SecondsAt(from);
  const double tempo = seconds > 0 ? (to - from) * 60.0 / seconds : 0.0;
  return std::isfinite(tempo) ? tempo : 0.0;
}

int ScoreGrid::StepOf(const Bar& bar, int span) const {
  if (grid_) return GridStep(*grid_);
  const int chosen = span >= 0 && static_cast<size_t>(span) < bar.steps.size() ? bar.steps[span] : 0;
  return chosen > 0 ? chosen : StraightStep(BeatSeconds(bar));
}

void ScoreGrid::ChooseGrids(const std::vector<double>& onsetQuarters) {
  if (grid_) return;
  // The onsets of each quarter span, in divisions from the span's start.
  std::map<std::pair<size_t, int>, std::vector<double>> spans;
  for (double q : onsetQuarters) {
    if (!std::isfinite(q)) continue;
    const size_t i = BarOf(std::max(0.0, q));
    const double offset = std::max(0.0, q - bars_[i].startQuarter) * kDivisionsPerQuarter;
    const int span = static_cast<int>(offset / kQuarterSpan);
    spans[{i, span}].push_back(offset - span * kQuarterSpan);
  }
  // Each span's best grid; triplets and sextuplets where they fit clearly better: a straight line is what a
  // reader expects, and a played onset lies off its line by chance.
  struct Choice {
    Bar* bar;
    int span, step, thirds;
  };
  std::vector<Choice> tuplets;
  size_t moving = 0;  // spans with an onset inside them
  for (auto& [where, offsets] : spans) {
    // The notes of a chord are one onset.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end(), [](double a, double b) { return b - a < 1.0; }),
                  offsets.end());
    Bar& bar = bars_[where.first];
    const int span = where.second;
    if (static_cast<size_t>(span) >= bar.steps.size()) continue;
    const int straight = StraightStep(BeatSeconds(bar));
    finest_ = std::min(finest_, straight);
    bar.steps[span] = straight;
    bool inside = false;
    for (double x : offsets) inside = inside || (x > 1.5 && x < kQuarterSpan - 1.5);
    moving += inside ? 1 : 0;
    // Triplets only in simple meters and in a whole span of the bar.
    if (bar.measure.meter.Compound() || (span + 1) * kQuarterSpan > bar.measure.length) continue;
    const int triplet = straight * 4 / 3, sextuplet = straight * 2 / 3;
    double offStraight = 0, offTriplet = 0, offSextuplet = 0;
    int thirds = 0;  // onsets near a line of thirds that no straight line holds
    for (double x : offsets) {
      offStraight += OffGrid(x, straight);
      offTriplet += OffGrid(x, triplet);
      offSextuplet += OffGrid(x, sextuplet);
      const long line = std::lround(x / sextuplet);
      const int at = static_cast<int>(line * sextuplet);
      if (at % straight != 0 && at % (straight / 2) != 0 && std::abs(x - at) <= straight / 4.0) ++thirds;
    }
    if (thirds == 0) continue;
    const double penalty = straight / 4.0;
    double best = offStraight;
    int step = straight;
    if (offTriplet + penalty < best) {
      step = triplet;
      best = offTriplet + penalty;
    }
    if (sextuplet >= 3 && offSextuplet + 2 * penalty < best) step = sextuplet;
    if (step != straight) tuplets.push_back({&bar, span, step, thirds});
  }
  // Triplets of one onset each only in music that moves in them (a shuffle, a jig written in 2/4): in a
  // fifth of its moving spans or more; elsewhere a span needs two onsets on thirds.
  const bool movesInThirds = tuplets.size() * 5 >= moving;
  for (const Choice& c : tuplets)
    if (movesInThirds || c.thirds >= 2) c.bar->steps[c.span] = c.step;
}

int64_t ScoreGrid::Position(double quarter) {
  const size_t i = BarOf(quarter);
  const Bar& bar = bars_[i];
  const int length = bar.measure.length;
  const double offset = std::max(0.0, quarter - bar.startQuarter) * kDivisionsPerQuarter;
  const int span = std::min(static_cast<int>(offset / kQuarterSpan), std::max(0, (length - 1) / kQuarterSpan));
  // The nearest line of the span's grid, or the start of the span after it (another grid's line).
  const int spanStart = span * kQuarterSpan;
  const int step = StepOf(bar, span);
  const int spanEnd = std::min(length, spanStart + kQuarterSpan);
  int snapped = spanStart + static_cast<int>(std::llround((offset - spanStart) / step)) * step;
  if (snapped > spanEnd || std::abs(offset - spanEnd) < std::abs(offset - snapped)) snapped = spanEnd;
  if (spanStart > 0 && std::abs(offset - spanStart) <= std::abs(offset - snapped)) snapped = spanStart;
  if (snapped < length) return bar.measure.start + snapped;
  if (i + 1 >= bars_.size()) Add();
  return bars_[i + 1].measure.start;
}

std::vector<ScoreMeasure> ScoreGrid::Measures(int64_t first, int64_t end) {
  while (bars_.back().measure.start + bars_.back().measure.length < end) Add();
  if (bars_.size() < 2) Add();
  std::vector<ScoreMeasure> kept;
  std::vector<TimedBar> timed;  // the whole bars of a found map, with their tempi
  double marked = 0;
  // A MIDI file's tempo changes, each marked at its own place.
  const std::vector<TempoChange> changes = marksAtChanges_ ? map_.TempoChanges() : std::vector<TempoChange>{};
  size_t nextChange = 0;
  for (size_t i = 0; i < bars_.size(); ++i) {
    ScoreMeasure m = bars_[i].measure;
    const double from = bars_[i].startQuarter, to = from + bars_[i].lengthQuarters;
    if (m.length <= 0 || (m.pickup && m.start + m.length <= first)) {
      while (nextChange < changes.size() && changes[nextChange].quarter < to - 1e-9) ++nextChange;
      continue;
    }
    if (!kept.empty() && m.start >= end) break;
    m.startQuarter = from;
    m.lengthQuarters = to - from;
    for (int span = 0; span * kQuarterSpan < m.length; ++span) m.spanSteps.push_back(StepOf(bars_[i], span));
    if (marksAtChanges_) {
      if (kept.empty()) {
        m.tempo = marked = map_.TempoAt(map_.SecondsAt(from) + 1e-9);
        while (nextChange < changes.size() && changes[nextChange].quarter <= from + 1e-9) ++nextChange;
      }
      for (; nextChange < changes.size() && changes[nextChange].quarter < to - 1e-9; ++nextChange) {
        const double tempo = changes[nextChange].quartersPerMinute;
        if (std::abs(tempo / marked - 1.0) <= tempoMarkChange_) continue;
        marked = tempo;
        const int offset = static_cast<int>(std::llround((changes[nextChange].quarter - from) * kDivisionsPerQuarter));
        if (offset <= 0) m.tempo = tempo;
        else if (offset < m.length) m.laterTempos.push_back({offset, tempo});
      }
    } else if (!m.pickup || i + 1 >= bars_.size() || bars_[i + 1].measure.start >= end) {
      // A pickup's few beats (a beat tracker's first one may be a few milliseconds long) say little of the
      // music's tempo: it takes the mark of the bars after it, or of the one after it alone.
      const double tempo = BarTempo(m.pickup && i + 1 < bars_.size() ? i + 1 : i);
      if (tempo > 0) timed.push_back({kept.size(), tempo});
    }
    kept.push_back(m);
  }
  if (!marksAtChanges_) MarkFoundTempi(kept, timed, tempoMarkChange_);
  return kept;
}

}  // namespace notation
