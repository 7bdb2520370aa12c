#include "recognition/beat/NoteMetre.h"

#include <algorithm>
#include <cmath>

#include "recognition/beat/BeatSeries.h"

namespace {

// The prior over the written beat: log-normal around this many beats a minute, this many octaves wide.
constexpr double kWrittenBeatsPerMinute = 105.0;
constexpr double kWrittenBeatOctaves = 0.6;
// How much the notes' agreement with a level counts against the prior (per natural log of the ratio).
constexpr double kOnsetWeight = 1.0;
constexpr double kAccentWeight = 1.0;
// What beats where no note starts cost a level, per share of its beats (a level faster than the music's beat
// in slow music has every other beat empty), and how weak a start counts as none (of the mean at the beats).
constexpr double kEmptyWeight = 4.0;
// What bass and long notes between a level's beats cost it, per their strength there over that at the
// beats: a level whose beats cross the bars (two beats of a waltz) has every other bar's bass between them.
constexpr double kBetweenWeight = 1.5;
constexpr double kEmptyBelow = 0.2;
// Beats divided in three: the notes at the beats' thirds this much stronger than at their halves.
constexpr double kNoteCompoundRatio = 1.3;
constexpr double kDivisionShare = 0.15;
// Bars of three: their contrast this much above those of two and four. Bars of two (2/4, 6/8 is always
// two): their contrast this much above that of four.
constexpr double kNoteTripleMargin = 1.1;
constexpr double kNoteDupleMargin = 1.25;

// The mean of the series' peaks within two frames of every frame: what a beat placed anywhere would get.
double MeanPeak(const std::vector<float>& series) {
  if (series.empty()) return 0;
  double sum = 0;
  for (size_t k = 0; k < series.size(); ++k) sum += PeakNear(series, static_cast<double>(k));
  return sum / static_cast<double>(series.size());
}

double MedianStep(const std::vector<double>& beats) {
  std::vector<double> steps;
  for (size_t i = 1; i < beats.size(); ++i) steps.push_back(beats[i] - beats[i - 1]);
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
  return steps[steps.size() / 2];
}

// Every `step`-th beat from `phase` on.
std::vector<double> EveryOther(const std::vector<double>& beats, size_t step, size_t phase) {
  std::vector<double> out;
  for (size_t i = phase; i < beats.size(); i += step) out.push_back(beats[i]);
  return out;
}

// The beats with the midpoints between them.
std::vector<double> Halved(const std::vector<double>& beats) {
  std::vector<double> out;
  for (size_t i = 0; i < beats.size(); ++i) {
    out.push_back(beats[i]);
    if (i + 1 < beats.size()) out.push_back(0.5 * (beats[i] + beats[i + 1]));
  }
  return out;
}

// The beats with the two points dividing each step in three.
std::vector<double> Thirded(const std::vector<double>& beats) {
  std::vector<double> out;
  for (size_t i = 0; i < beats.size(); ++i) {
    out.push_back(beats[i]);
    if (i + 1 < beats.size()) {
      const double step = beats[i + 1] - beats[i];
      out.push_back(beats[i] + step / 3);
      out.push_back(beats[i] + 2 * step / 3);
    }
  }
  return out;
}

// Downbeat evidence of each beat, standardised: the bass note at it, the change of harmony, long notes
// starting there, and the audio's low band.
std::vector<double> Accents(const OnsetEnvelope& envelope, const std::vector<double>& beats, const NoteSeries& series,
                            const std::vector<BeatNote>& notes) {
  const size_t n = beats.size();
  std::vector<double> bass(n), length(n), low(n);
  std::vector<double> seconds(n);
  for (size_t i = 0; i < n; ++i) {
    bass[i] = PeakNear(series.bass, beats[i]);
    length[i] = PeakNear(series.lengths, beats[i]);
    low[i] = PeakNear(envelope.low, beats[i]);
    seconds[i] = envelope.SecondsOf(beats[i]);
  }
  std::vector<double> harmony = HarmonyChanges(notes, seconds);
  Standardise(bass);
  Standardise(length);
  Standardise(low);
  Standardise(harmony);
  std::vector<double> accent(n);
  for (size_t i = 0; i < n; ++i) accent[i] = bass[i] + harmony[i] + length[i] + 0.5 * low[i];
  return accent;
}

struct Grouping {
  double contrast = 0;
  size_t phase = 0;
};

// The phase whose beats stand out most from the others in groups of `group`, and by how much.
Grouping GroupingOf(const std::vector<double>& accent, size_t group) {
  Grouping best{-1e9, 0};
  for (size_t phase = 0; phase < group; ++phase) {
    double in = 0, out = 0;
    size_t inCount = 0, outCount = 0;
    for (size_t i = 0; i < accent.size(); ++i) {
      if (i % group == phase) in += accent[i], ++inCount;
      else out += accent[i], ++outCount;
    }
    if (inCount == 0 || outCount == 0) continue;
    const double c = in / static_cast<double>(inCount) - out / static_cast<double>(outCount);
    if (c > best.contrast) best = {c, phase};
  }
  return best;
}

// Whether the beats are divided in three: the notes at both their thirds stronger than at their halves,
// and strong enough to count beside the beats' own.
bool DividedInThree(const std::vector<float>& onsets, const std::vector<double>& beats) {
  double thirds = 0, halves = 0, on = 0;
  for (size_t i = 0; i + 1 < beats.size(); ++i) {
    const double step = beats[i + 1] - beats[i];
    const double a = PeakNear(onsets, beats[i] + step / 3, 1), b = PeakNear(onsets, beats[i] + 2 * step / 3, 1);
    thirds += std::min(a, b);  // both thirds: swung eighths have the second alone
    halves += PeakNear(onsets, beats[i] + step / 2, 1);
    on += PeakNear(onsets, beats[i], 1);
  }
  return thirds > kNoteCompoundRatio * halves && thirds > kDivisionShare * on;
}

// The share of the beats where the series stays under kEmptyBelow of its mean at the beats.
double EmptyShare(const std::vector<float>& series, const std::vector<double>& beats) {
  if (beats.empty()) return 1;
  std::vector<double> at;
  double mean = 0;
  for (double b : beats) at.push_back(PeakNear(series, b)), mean += at.back();
  mean /= static_cast<double>(beats.size());
  size_t empty = 0;
  for (double v : at) empty += v < kEmptyBelow * mean ? 1 : 0;
  return static_cast<double>(empty) / static_cast<double>(beats.size());
}

// The series between the beats (the strongest of a step's half and thirds) over the series at them.
double WeightBetween(const std::vector<float>& series, const std::vector<double>& beats) {
  double between = 0, at = 0;
  for (size_t i = 0; i + 1 < beats.size(); ++i) {
    const double step = beats[i + 1] - beats[i];
    between += std::max({PeakNear(series, beats[i] + step / 2, 1), PeakNear(series, beats[i] + step / 3, 1),
                         PeakNear(series, beats[i] + 2 * step / 3, 1)});
    at += PeakNear(series, beats[i], 1);
  }
  return at > 0 ? between / at : 1.0;
}

double MeanAt(const std::vector<float>& series, const std::vector<double>& beats) {
  if (beats.empty()) return 0;
  double sum = 0;
  for (double b : beats) sum += PeakNear(series, b);
  return sum / static_cast<double>(beats.size());
}

}  // namespace

NoteMetre ChooseNoteMetre(const OnsetEnvelope& envelope, const std::vector<double>& pulse, const NoteSeries& series,
                          const std::vector<BeatNote>& notes) {
  NoteMetre result;
  result.beatFrames = pulse;
  if (pulse.size() < 8) return result;

  // Long notes and bass notes together: where a level's beats should fall.
  std::vector<float> weighty(series.lengths.size());
  for (size_t k = 0; k < weighty.size(); ++k) weighty[k] = series.lengths[k] + series.bass[k];
  const double onsetBase = std::max(1e-9, MeanPeak(series.onsets));
  const double weightyBase = std::max(1e-9, MeanPeak(weighty));

  // The levels around the pulse, on the grids of its halves and of its thirds: every first, second, third,
  // fourth or sixth line of either, at each phase (a pulse of quarter notes in 6/8 gives the dotted quarter
  // as every third line of its halves).
  // A level slower than the pulse keeps to its bars: two pulses where they group in threes would cross
  // the bar lines, and three where they group in twos.
  const std::vector<double> pulseAccent = Accents(envelope, pulse, series, notes);
  const double byTwo = std::max(GroupingOf(pulseAccent, 2).contrast, GroupingOf(pulseAccent, 4).contrast);
  const double byThree = GroupingOf(pulseAccent, 3).contrast;
  const bool triple = byThree > kNoteTripleMargin * byTwo && byThree > 0;
  std::vector<std::vector<double>> levels;
  const std::vector<double> halves = Halved(pulse), thirds = Thirded(pulse);
  for (size_t divided : {size_t{2}, size_t{3}}) {
    for (size_t every : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{6}}) {
      if (every % divided == 0 && every / divided == (triple ? 2 : 3)) continue;
      for (size_t phase = 0; phase < every; ++phase) levels.push_back(EveryOther(divided == 2 ? halves : thirds, every, phase));
    }
  }
  double bestScore = -1e300;
  size_t chosen = 0;
  for (size_t l = 0; l < levels.size(); ++l) {
    const std::vector<double>& beats = levels[l];
    const double step = MedianStep(beats);
    if (beats.size() < 4 || !(step > 0)) continue;
    const double bpm = 60.0 * envelope.framesPerSecond / step;
    const double octaves = std::log2(bpm / kWrittenBeatsPerMinute) / kWrittenBeatOctaves;
    const double onsets = std::max(1e-3, MeanAt(series.onsets, beats) / onsetBase);
    const double weight = std::max(1e-3, MeanAt(weighty, beats) / weightyBase);
    const double score = -0.5 * octaves * octaves + kOnsetWeight * std::log(onsets) + kAccentWeight * std::log(weight) -
                         kEmptyWeight * EmptyShare(series.onsets, beats) - kBetweenWeight * WeightBetween(weighty, beats);
    if (score > bestScore) bestScore = score, chosen = l;
  }
  const std::vector<double>& beats = levels[chosen];
  result.beatFrames = beats;

  const bool compound = DividedInThree(series.onsets, beats);
  const std::vector<double> beatAccent = Accents(envelope, beats, series, notes);
  const Grouping two = GroupingOf(beatAccent, 2), three = GroupingOf(beatAccent, 3), four = GroupingOf(beatAccent, 4);
  // Simple meters are most often in four (4/4), compound ones in two (6/8).
  size_t group = compound ? 2 : 4;
  Grouping bars = compound ? two : four;
  if (three.contrast > kNoteTripleMargin * std::max(two.contrast, four.contrast) && three.contrast > 0) {
    group = 3, bars = three;
  } else if (!compound && two.contrast > kNoteDupleMargin * four.contrast) {
    group = 2, bars = two;
  } else if (compound && four.contrast > kNoteDupleMargin * two.contrast) {
    group = 4, bars = four;
  }
  result.meter = compound ? Meter{static_cast<int>(3 * group), 8} : Meter{static_cast<int>(group), 4};
  result.firstDownbeat = bars.phase;
  return result;
}
