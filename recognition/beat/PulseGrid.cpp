/*
 * Lays a grid of kPulseSteps points over each period of the tracked pulse, carried past both ends
 * to cover the envelope, and marks on every point what starts there: the notes' keys, longest and
 * loudest lengths and strengths, and event flags for any start, a bass start, a long start and
 * strong audio or low onsets. Notes are sorted by start, and those within kGridStartSeconds of a
 * group's first note become one start, whose bass StrokeBasses picks. MakePulseGrid must fill the
 * grid before Repetition and RhythmRepetition read its keys between firstNote and lastNote.
 */
#include "recognition/beat/PulseGrid.h"

#include <algorithm>
#include <cmath>

#include "recognition/beat/BeatSeries.h"

namespace {

// Notes starting this close together make one start.
constexpr double kGridStartSeconds = 0.05;
// A note this many times the notes' median distance between starts is a long one.
constexpr double kLongSteps = 2.0;
// The audio's onset at a point: its strength this many spreads above its mean.
constexpr double kAudioSpreads = 1.0;

// Takes its values by copy because nth_element reorders them; for an even count it gives the upper
// middle value ({3,1,2,4} gives 3), and 0 for none.
double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// The pulse carried on at its period before its first beat and after its last, to cover the envelope.
std::vector<double> CoveringPulse(const std::vector<double>& pulse, double lastFrame) {
  std::vector<double> steps;
  for (size_t i = 1; i < pulse.size(); ++i) steps.push_back(pulse[i] - pulse[i - 1]);
  // The medians of up to four steps at each end set the period carried back and forward, so that a
  // single odd step at an edge does not set it.
  const double head = MedianOf(std::vector<double>(steps.begin(), steps.begin() + static_cast<long>(std::min<size_t>(4, steps.size()))));
  const double tail = MedianOf(std::vector<double>(steps.end() - static_cast<long>(std::min<size_t>(4, steps.size())), steps.end()));
  std::vector<double> before;
  // Stops once a beat would lie half a period or more before frame 0: front 25 and head 10 add 15
  // and 5, not -5.
  for (double at = pulse.front() - head; at > -0.5 * head; at -= head) before.push_back(at);
  std::vector<double> out(before.rbegin(), before.rend());
  out.insert(out.end(), pulse.begin(), pulse.end());
  while (out.back() < lastFrame) out.push_back(out.back() + tail);
  return out;
}

// The threshold of a series' onsets: its mean and kAudioSpreads spreads.
double OnsetThreshold(const std::vector<float>& series) {
  if (series.empty()) return 0;
  double sum = 0, squares = 0;
  for (float v : series) sum += v, squares += static_cast<double>(v) * v;
  const double mean = sum / static_cast<double>(series.size());
  return mean + kAudioSpreads * std::sqrt(std::max(0.0, squares / static_cast<double>(series.size()) - mean * mean));
}

}  // namespace

PulseGrid MakePulseGrid(const OnsetEnvelope& envelope, const std::vector<double>& pulseFrames,
                        const std::vector<BeatNote>& notes) {
  PulseGrid grid;
  if (pulseFrames.size() < 2) return grid;
  const double lastFrame = static_cast<double>(envelope.strength.size());
  const std::vector<double> pulse = CoveringPulse(pulseFrames, lastFrame);
  for (size_t i = 0; i + 1 < pulse.size(); ++i)
    for (int k = 0; k < kPulseSteps; ++k) grid.frames.push_back(pulse[i] + (pulse[i + 1] - pulse[i]) * k / kPulseSteps);
  grid.frames.push_back(pulse.back());
  std::vector<double> steps;
  for (size_t i = 1; i < pulseFrames.size(); ++i) steps.push_back(pulseFrames[i] - pulseFrames[i - 1]);
  // Taken from the tracked pulse alone, not the carried-on beats.
  grid.pulseSeconds = MedianOf(steps) / envelope.framesPerSecond;
  const size_t points = grid.frames.size();
  grid.events.assign(points * kGridEvents, 0);
  grid.keys.assign(points, {});
  grid.bassLength.assign(points, 0.0f);
  grid.longest.assign(points, 0.0f);
  grid.loudest.assign(points, 0.0f);
  // A frame halfway between two points goes to the later one; frames outside the grid go to its
  // first or last point.
  auto nearest = [&](double frame) {
    const size_t at = static_cast<size_t>(std::lower_bound(grid.frames.begin(), grid.frames.end(), frame) - grid.frames.begin());
    if (at == 0) return size_t{0};
    if (at >= points) return points - 1;
    return frame - grid.frames[at - 1] < grid.frames[at] - frame ? at - 1 : at;
  };

  // The notes' starts, a start of several notes at a time.
  std::vector<const BeatNote*> order;
  const double lastSecond = envelope.SecondsOf(lastFrame);
  for (const BeatNote& note : notes)
    if (std::isfinite(note.start) && std::isfinite(note.end) && note.end > note.start && note.start >= 0 && note.start <= lastSecond)
      order.push_back(&note);
  std::sort(order.begin(), order.end(), [](const BeatNote* a, const BeatNote* b) { return a->start < b->start; });
  for (const BeatNote* note : order) {
    const size_t at = nearest(envelope.FrameOf(note->start));
    // A key outside 0–127 still counts toward the point's longest and loudest, but sets no key.
    if (note->key >= 0 && note->key < 128) grid.keys[at].set(static_cast<size_t>(note->key));
    const float length = static_cast<float>(note->end - note->start);
    grid.longest[at] = std::max(grid.longest[at], length);
    grid.loudest[at] = std::max(grid.loudest[at], std::clamp(note->strength, 0.0f, 1.0f));
  }
  struct Start {
    double seconds;
    double longest;
    size_t first, last;  // its notes in `order`
  };
  std::vector<Start> starts;
  std::vector<NoteStroke> strokes;
  for (size_t i = 0; i < order.size();) {
    Start s{order[i]->start, 0, i, i};
    NoteStroke stroke{order[i]->start, {}};
    // Each note is measured against the group's first note, not the previous one: notes at 0, 0.03
    // and 0.06 s make two starts.
    while (s.last < order.size() && order[s.last]->start - order[i]->start < kGridStartSeconds) {
      stroke.keys.push_back(order[s.last]->key);
      s.longest = std::max(s.longest, order[s.last]->end - order[s.last]->start);
      ++s.last;
    }
    starts.push_back(s);
    strokes.push_back(std::move(stroke));
    i = s.last;
  }
  // One bass for each stroke, in the same order as `starts`, so basses[k] belongs to starts[k].
  const std::vector<int> basses = StrokeBasses(strokes);
  if (starts.empty()) return grid;
  std::vector<double> gaps;
  for (size_t i = 1; i < starts.size(); ++i) gaps.push_back(starts[i].seconds - starts[i - 1].seconds);
  // With a median gap of 0.25 s, a start whose longest note lasts 0.5 s or more is long; the floor
  // keeps chords' tiny gaps from making every note long.
  const double longNote = kLongSteps * std::max(MedianOf(gaps), kGridStartSeconds);
  for (size_t k = 0; k < starts.size(); ++k) {
    const Start& s = starts[k];
    const size_t at = nearest(envelope.FrameOf(s.seconds));
    // Several starts may meet at one point; their flags add up as one.
    uint8_t* e = &grid.events[at * kGridEvents];
    e[kAnyStart] = 1;
    if (basses[k] != kNoBass) {
      e[kBassStart] = 1;
      for (size_t n = s.first; n < s.last; ++n)
        if (order[n]->key == basses[k]) grid.bassLength[at] = std::max(grid.bassLength[at], static_cast<float>(order[n]->end - order[n]->start));
    }
    if (s.longest >= longNote) e[kLongStart] = 1;
  }
  grid.firstNoteFrame = envelope.FrameOf(starts.front().seconds);
  grid.firstNote = nearest(grid.firstNoteFrame);
  const double step = points > 1 ? grid.frames[1] - grid.frames[0] : 0.0;
  // A first note more than half a step before the grid's first point is counted as whole steps
  // before it.
  if (step > 0 && grid.firstNoteFrame < grid.frames[0] - 0.5 * step)
    grid.leadSteps = static_cast<size_t>(std::lround((grid.frames[0] - grid.firstNoteFrame) / step));
  grid.lastNote = nearest(envelope.FrameOf(starts.back().seconds));

  // The audio's strong onsets: drums and attacks the notes do not show.
  const double strong = OnsetThreshold(envelope.strength), low = OnsetThreshold(envelope.low);
  for (size_t g = 0; g < points; ++g) {
    grid.events[g * kGridEvents + kAudioOnset] = PeakNear(envelope.strength, grid.frames[g], 1) > strong ? 1 : 0;
    grid.events[g * kGridEvents + kLowOnset] = low > 0 && PeakNear(envelope.low, grid.frames[g], 1) > low ? 1 : 0;
  }
  return grid;
}

double Repetition(const PulseGrid& grid, size_t steps) {
  double same = 0, all = 0;
  // Each point with keys scores the best overlap (shared keys over all keys) with a point one step
  // either side of `steps` later: {60,64} against {60,67} gives 1/3. The result is the mean over
  // those points.
  for (size_t g = grid.firstNote; g <= grid.lastNote && g < grid.keys.size(); ++g) {
    if (grid.keys[g].none()) continue;
    double best = 0;
    for (size_t at = g + steps - 1; at <= g + steps + 1; ++at) {
      if (at >= grid.keys.size() || at > grid.lastNote || grid.keys[at].none()) continue;
      best = std::max(best, static_cast<double>((grid.keys[g] & grid.keys[at]).count()) / static_cast<double>((grid.keys[g] | grid.keys[at]).count()));
    }
    same += best;
    all += 1;
  }
  return all > 0 ? same / all : 0.0;
}

double RhythmRepetition(const PulseGrid& grid, size_t steps) {
  double again = 0, starts = 0;
  // Only starts whose window `steps` later lies wholly before the last note count, so the music's
  // end does not read as a rhythm that fails to repeat.
  for (size_t g = grid.firstNote; g + steps + 1 <= grid.lastNote && g < grid.keys.size(); ++g) {
    if (grid.keys[g].none()) continue;
    bool found = false;
    for (size_t at = g + steps - 1; at <= g + steps + 1 && at < grid.keys.size(); ++at) found = found || grid.keys[at].any();
    again += found ? 1 : 0;
    starts += 1;
  }
  return starts > 0 ? again / starts : 0.0;
}
