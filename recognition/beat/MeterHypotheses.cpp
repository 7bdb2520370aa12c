#include "recognition/beat/MeterHypotheses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "recognition/beat/BeatSeries.h"

namespace {

// Beat lengths in grid steps: a third, half, two thirds, one, one and a half, two, three and four pulses.
constexpr int kBeatSteps[] = {4, 6, 8, 12, 18, 24, 36, 48};
constexpr int kLevels = 5;  // downbeat, beat, division, subdivision, none

// How much each kind of event counts in the likelihood of a beat and its division.
constexpr std::array<double, kGridEvents> kEventWeight = {1.0, 1.0, 0.5, 0.5, 0.5};
// The likelihood per pulse against the priors.
constexpr double kLikelihoodScale = 2.0;
// The prior over the written beat: log-normal around this many beats a minute (a dotted quarter slower),
// this many octaves wide.
constexpr double kBeatsPerMinute = 105.0;
constexpr double kCompoundBeatsPerMinute = 70.0;
constexpr double kBeatOctaves = 0.6;
// The written beat lies within this range.
constexpr double kSlowestBeat = 25.0, kFastestBeat = 320.0;
// What beats where nothing starts cost: per share of the beats by which the starts at them fall short of
// those at the downbeats, beyond a margin.
constexpr double kEmptyWeight = 6.0;
constexpr double kEmptyMargin = 0.3;
// The least rate of starts at a division in three or swung, of that at the beats.
constexpr double kLeastDivision = 0.15;
// Beat hypotheses within this much of the best have their bars weighed.
constexpr double kBarCandidates = 3.0;
// What a first note off the bar line costs: a pickup of one beat, or of a third of a beat divided in three or
// swung (a jig's eighth before the bar), and any other (music starts on its downbeat more often than not,
// and a pickup is most often one beat or one note long).
constexpr double kPickupOfOneBeat = 0.1, kOtherPickup = 0.3;
// A pickup is a tune's lead-in before the band comes in: where the first notes are a bass under the tenor's C
// with a voice above it, the music starts on its bar line, and a first bar line whole beats later costs this
// much more. A lone note is no band: a bass's or a tune's lead-in note may stand alone.
constexpr double kPickupUnderTheBand = 1.0;
constexpr int kBandBassBelow = 48;
constexpr double kBandStartSeconds = 0.05;
// Where the music begins with a tune's notes alone and the bass's first note follows within a bar (more than
// kLeadInSteps grid steps after the first note), the lead-in is a pickup and the bar starts at the bass's
// first note: a first bar line elsewhere costs this much (less than under a band that starts together: a
// lead-in of a whole bar is as likely a first bar of the tune alone).
constexpr double kPickupBeforeTheBass = 0.5;
constexpr size_t kLeadInSteps = 2;
// The bars: what the beats' features at the downbeats over the others count, and the bar's repetition.
constexpr double kBarContrast = 0.25;
// Beats of which fewer than this share sound (a note starts within a grid step) tell nothing of where the bar
// starts: their contrast with the downbeats only says that the beat is a level too fine, which the
// likelihood and the empty beats judge, and it no longer counts for them (a 48 a minute piece had come out
// as 3/4 at 144, a bar a beat).
constexpr double kLeastSoundingBeats = 0.3;
constexpr double kBarRepetition = 5.0;
// A bar is credited with the music's repetition one, two, four and eight bars later, the most of them, at
// lags within half the notes' span: a tune repeats its phrase of two or four bars, and a bar credited by the
// repetition at its own length alone was as long as the phrase (two bars of a jig read as one of 12/8).
constexpr size_t kRepeatedBars[] = {1, 2, 4, 8};
// The weights of the beats' features: the bass note's length, the longest note's, the change of harmony,
// the loudest note, the audio's low band.
constexpr std::array<double, 5> kFeatureWeight = {1.0, 1.0, 1.0, 0.5, 0.5};

// A compound bar of four beats (12/8) or two (6/8) at the same beat: the harmony keeps to the bar, so where a
// bar of four changes it at its line more than at its middle it is one bar, not two. Where the likeliest
// reading is 6/8, a 12/8 at the same beat gains this much times what the line's change exceeds the
// middle's (a bar whose middle changes as much gains nothing, one whose middle changes more loses).
constexpr double kCompoundBarHarmony = 1.1;

// A swung beat whose notes fill both its thirds (a jig's quarter and eighth, its running eighths) is a compound
// beat, which the score writes in 12/8 or 6/8: starts at its first third and at its second at this share of
// the beats or more, and at its half at this share or less (a swing of long and short notes leaves the first
// third all but empty; a straight tune fills the halves).
constexpr double kFilledThirds = 0.3, kFewHalves = 0.2;
// A note counts at a point of the beat where it starts there or up to this part of a beat after it: a bowed or
// blown note's slow attack is heard, and found, a little after its time (a fiddle's slip jig whose eighths all
// came a twelfth of a beat late had filled none of its thirds).
constexpr size_t kLateParts = 12;
// The fastest beat a beat read swung whose notes fill its thirds is taken in three at (a quick jig's dotted
// quarters a minute).
constexpr double kFastestCompoundBeat = 130.0;
// A beat read swung that is slower than a compound beat most often goes (kCompoundBeatsPerMinute) and sounds its
// long and short note on nearly every beat (on this share of the beats or more) is a compound beat: at such a
// tempo the short note is an eighth of its own, and a slow shuffle or blues is written in 12/8 (a slow blues
// whose tune seldom runs in three eighths had been written 4/4 swung). Swing at a slow tempo in 4/4 comes and
// goes with the tune's eighths.
constexpr double kLongAndShortBeats = 0.9;

// A bar of three beats against one of two or four at the same beat: a tune's rhythm comes again bar by bar (a
// waltz's long and short notes every three beats), so where it comes again one bar later on this share of the
// starts more at one grouping than at the likeliest's, the bar is that grouping's. A lone tune's pitches meet
// again by chance a bar of four later as often as a bar of three (a 3/4 tune of sixteen bars had been read
// in 4/4); its rhythm does not. Bars of two and four share their multiples and are not told apart so.
constexpr double kRhythmMargin = 1.0 / 3.0;

// A bar of four beats in two whose bass comes in on every other bar line and on none of the others (on at least
// this share more of the one kind than of the other) is half of the music's bar: the beat is its division, twice
// as long (a slow ballad's eighths under a bass held through each bar, read as the beat at twice its tempo).
// Music whose harmony keeps to a bar of four beats sounds its bass at every line; a bass held through two whole
// bars of a moderate tempo would be read at half that tempo (a band's bass most often sounds again between).
constexpr double kBassOnEveryOtherLine = 0.75;
// The least bar lines of each kind the bass is counted on.
constexpr double kLeastLinesEach = 4;

// A bar of three beats in two against one of two beats in three (3/4 against 6/8, the same bar): the reading
// that leaves fewer notes starting off its beats and sounding on across the next one is the music's (a 6/8
// groove's bass held from its second dotted quarter sounds across a 3/4 reading's third beat in every bar, a
// waltz's minim across a 6/8 reading's second beat). A note counts as held across where it sounds on for this
// share of a beat past it, and the other reading is taken where the likeliest's such notes are this share of
// the starts more than its.
constexpr double kHeldAcross = 0.25;
constexpr double kAcrossMargin = 0.1;

// A bar of three quick beats in two whose beats are sounded but all but never divided (a note starts between two
// beats on at most this share of them) is one beat of compound time: its beats are the eighths of a dotted
// quarter, which nothing in the music splits further (a slow 12/8 groove's eighths under a bass and a chord on
// each dotted quarter had been read as a waltz at three times its beat). A waltz's tune moves in eighths now
// and then; a slow beat of quarter notes is simply undivided, and a quicker waltz is counted in one, its tune
// seldom moving in eighths: the rule holds between these many beats a minute.
constexpr double kUndividedBeats = 0.1;
constexpr double kSlowestUndividedBeat = 110.0, kFastestUndividedBeat = 165.0;
// Beats most of which hold no start say nothing of how they are divided (a slow chorale read at a quick beat).
constexpr double kSoundedBeats = 0.5;
// The undivided beat tells which level is the beat only where the notes leave the two readings close: what the
// 3/4 gains over the compound reading, their priors of tempo and meter left out, is at most this (a waltz's bass
// and chords make its bars of three clearly likelier, though its tune moves in quarters and halves).
// The same lead counted with the priors and the bars' weighing too, the two taken half and half, is at most this
// as well: a quick waltz whose beats nothing divides sits where the tempo's and meter's priors favour it, a slow
// compound beat's eighths at three times its tempo where they do not, and the notes alone leave the two close
// (a piano waltz at 132 whose bass the network hears again under its chords was written 6/8 at 44).
constexpr double kUndividedEvidence = 1.5;

// A slow beat read in three whose thirds hold a start on fewer than this share of the beats is not divided in
// three: slower than a compound beat most often goes (kCompoundBeatsPerMinute), the tempo's prior favours a
// dotted quarter over a quarter whatever the notes say, and a slow air over held chords, whose notes seldom
// divide the beat at all, had been written in 12/8. Music in 6/8 or 12/8 sounds its eighths; the network's
// stray starts (a held chord heard again) fall on a third now and then, as on any other point of the beat.
constexpr double kHeardThirds = 0.15;

// What a move of the bars' phase by part of a beat from one bar to the next costs (in the likelihood's nats).
constexpr double kSlipCost = 10.0;

// The log prior of a meter: 4/4 first, then 3/4, 6/8, 2/4, 12/8, 9/8; swing a little less likely than
// straight time. Bars of five and six beats (straight or swung) are rare and a bar of two or three beats fits
// much the same music: they must win clearly on the bars' repetition and contrast.
double MeterPrior(BeatDivision division, int beatsPerBar) {
  const bool three = division == BeatDivision::kThree;
  double p = 0;
  switch (beatsPerBar) {
    case 4: p = three ? -1.2 : 0.0; break;
    case 3: p = three ? -1.5 : -0.3; break;
    case 5:
    case 6: p = -1.5; break;
    default: p = three ? -0.5 : -0.8; break;
  }
  return p;
}
double DivisionPrior(BeatDivision division) { return division == BeatDivision::kSwung ? -0.3 : 0.0; }

// The log prior of a reading: its written beat's tempo, its division and its meter.
double ReadingPrior(double bpm, BeatDivision division, int beatsPerBar) {
  const double octaves = std::log2(bpm / (division == BeatDivision::kThree ? kCompoundBeatsPerMinute : kBeatsPerMinute)) / kBeatOctaves;
  return -0.5 * octaves * octaves + DivisionPrior(division) + MeterPrior(division, beatsPerBar);
}

// The level of a step within the bar (0 the downbeat).
int LevelOf(int step, int beat, BeatDivision division) {
  if (step == 0) return 0;
  const int q = step % beat;
  if (q == 0) return 1;
  switch (division) {
    case BeatDivision::kTwo:
      if (2 * q == beat) return 2;
      return beat % 4 == 0 && q % (beat / 4) == 0 ? 3 : 4;
    case BeatDivision::kSwung:
      if (3 * q == 2 * beat) return 2;
      return beat % 6 == 0 && q % (beat / 6) == 0 ? 3 : 4;
    case BeatDivision::kThree:
      if (q % (beat / 3) == 0) return 2;
      return beat % 6 == 0 && q % (beat / 6) == 0 ? 3 : 4;
  }
  return 4;
}

double Bernoulli(double k, double n, double p) {
  p = std::clamp(p, 1e-4, 1.0 - 1e-4);
  return k * std::log(p) + (n - k) * std::log(1.0 - p);
}

// The rates per level that never rise from one level to the next and fit the counts best (pool adjacent
// violators); an empty level takes the rate of the level above it.
std::array<double, kLevels> MonotoneRates(const std::array<double, kLevels>& k, const std::array<double, kLevels>& n) {
  struct Block {
    double k, n;
    int last;
  };
  std::vector<Block> blocks;
  for (int l = 0; l < kLevels; ++l) {
    if (n[l] <= 0) continue;
    blocks.push_back({k[l], n[l], l});
    while (blocks.size() >= 2 && blocks[blocks.size() - 2].k / blocks[blocks.size() - 2].n < blocks.back().k / blocks.back().n) {
      const Block b = blocks.back();
      blocks.pop_back();
      blocks.back() = {blocks.back().k + b.k, blocks.back().n + b.n, b.last};
    }
  }
  std::array<double, kLevels> rates{};
  double rate = blocks.empty() ? 0.5 : blocks.front().k / blocks.front().n;
  size_t b = 0;
  for (int l = 0; l < kLevels; ++l) {
    while (b < blocks.size() && blocks[b].last < l) ++b;
    if (b < blocks.size()) rate = blocks[b].k / blocks[b].n;
    rates[static_cast<size_t>(l)] = std::clamp(rate, 1e-3, 1.0 - 1e-3);
  }
  return rates;
}

// The log likelihood of counts per level whose rates never rise from one level to the next (pool adjacent
// violators), less that of one rate for all.
double MonotoneGain(const std::array<double, kLevels>& k, const std::array<double, kLevels>& n) {
  struct Block {
    double k, n;
  };
  std::vector<Block> blocks;
  double kAll = 0, nAll = 0;
  for (int l = 0; l < kLevels; ++l) {
    kAll += k[l], nAll += n[l];
    if (n[l] <= 0) continue;
    blocks.push_back({k[l], n[l]});
    while (blocks.size() >= 2) {
      const Block& b = blocks.back();
      const Block& a = blocks[blocks.size() - 2];
      if (a.k / a.n >= b.k / b.n) break;
      const Block merged{a.k + b.k, a.n + b.n};
      blocks.pop_back();
      blocks.back() = merged;
    }
  }
  if (nAll <= 0) return 0;
  double ll = 0;
  for (const Block& b : blocks) ll += Bernoulli(b.k, b.n, b.k / b.n);
  return ll - Bernoulli(kAll, nAll, kAll / nAll);
}

// The beats' features, each standardised over the beats: the length of the bass note that starts there
// and of the longest note (in beats, at most two), the change of harmony from the beat before, the loudest
// note, the audio's low band. `harmony` keeps the changes as they were.
constexpr int kFeatures = 5;
std::vector<std::array<double, kFeatures>> BeatFeatures(const PulseGrid& grid, const OnsetEnvelope& envelope,
                                                        const std::vector<BeatNote>& notes, const std::vector<size_t>& beats,
                                                        double beatSeconds, std::vector<double>& harmony) {
  const size_t n = beats.size();
  std::vector<std::array<double, kFeatures>> f(n);
  std::vector<double> seconds(n);
  for (size_t i = 0; i < n; ++i) seconds[i] = envelope.SecondsOf(grid.frames[beats[i]]);
  harmony = HarmonyChanges(notes, seconds);
  for (size_t i = 0; i < n; ++i) {
    double bass = 0, longest = 0, loudest = 0;
    for (size_t g = beats[i] > 0 ? beats[i] - 1 : 0; g <= beats[i] + 1 && g < grid.frames.size(); ++g) {
      bass = std::max(bass, static_cast<double>(grid.bassLength[g]));
      longest = std::max(longest, static_cast<double>(grid.longest[g]));
      loudest = std::max(loudest, static_cast<double>(grid.loudest[g]));
    }
    f[i] = {std::min(2.0, bass / beatSeconds), std::min(2.0, longest / beatSeconds), harmony[i], loudest,
            PeakNear(envelope.low, grid.frames[beats[i]])};
  }
  for (int k = 0; k < kFeatures; ++k) {
    std::vector<double> column(n);
    for (size_t i = 0; i < n; ++i) column[i] = f[i][static_cast<size_t>(k)];
    Standardise(column);
    for (size_t i = 0; i < n; ++i) f[i][static_cast<size_t>(k)] = column[i];
  }
  return f;
}

// The repetition credited to bars of `bar` grid steps (see kRepeatedBars); `byLag` keeps each lag's.
double BarRepetition(const PulseGrid& grid, size_t bar, std::vector<double>& byLag) {
  const size_t span = grid.lastNote - grid.firstNote;
  double most = 0;
  for (size_t k : kRepeatedBars) {
    const size_t lag = k * bar;
    if (k > 1 && 2 * lag > span) break;
    if (lag >= byLag.size()) byLag.resize(lag + 1, -1.0);
    if (byLag[lag] < 0) byLag[lag] = Repetition(grid, lag);
    most = std::max(most, byLag[lag]);
  }
  return most;
}

// The mean change of harmony at a bar's lines less that at its middle (bars of an even count of beats; 0 when
// either has no beat): `points` are the beats' grid points, `bar` and `phase` in grid steps.
double HarmonyAtLineOverMiddle(const std::vector<size_t>& points, const std::vector<double>& harmony, size_t bar, size_t phase) {
  double line = 0, middle = 0, lines = 0, middles = 0;
  for (size_t i = 0; i < points.size() && i < harmony.size(); ++i) {
    const size_t at = (points[i] + bar - phase % bar) % bar;
    if (at == 0) line += harmony[i], lines += 1;
    if (2 * at == bar) middle += harmony[i], middles += 1;
  }
  return lines > 0 && middles > 0 ? line / lines - middle / middles : 0.0;
}

// Whether a note starts at grid point `g` or within kLateParts of a beat of `beat` grid steps after it.
bool StartsAtOrJustAfter(const PulseGrid& grid, size_t g, size_t beat) {
  for (size_t d = 0; d <= beat / kLateParts && g + d < grid.frames.size(); ++d)
    if (grid.At(g + d, kAnyStart)) return true;
  return false;
}

// Whether the notes fill the thirds of a swung beat of `beat` grid steps whose beats lie at `phase`, between
// grid points `from` and `to` (see kFilledThirds).
bool FillsItsThirds(const PulseGrid& grid, size_t from, size_t to, size_t beat, size_t phase) {
  double beats = 0, first = 0, second = 0, halves = 0;
  for (size_t g = from; g < to; ++g) {
    const size_t at = (g + beat - phase % beat) % beat;
    if (at == 0) beats += 1;
    if (3 * at == beat) first += StartsAtOrJustAfter(grid, g, beat) ? 1 : 0;
    if (3 * at == 2 * beat) second += StartsAtOrJustAfter(grid, g, beat) ? 1 : 0;
    if (2 * at == beat) halves += StartsAtOrJustAfter(grid, g, beat) ? 1 : 0;
  }
  return beats > 0 && first >= kFilledThirds * beats && second >= kFilledThirds * beats && halves <= kFewHalves * beats;
}

// Whether the notes of a beat of `beat` grid steps at `phase` between grid points `from` and `to` sound a long and
// a short note, a start on the beat and at its second third, on kLongAndShortBeats of the beats or more.
bool LongAndShortOnEveryBeat(const PulseGrid& grid, size_t from, size_t to, size_t beat, size_t phase) {
  double beats = 0, both = 0;
  bool onTheBeat = false;
  for (size_t g = from; g < to; ++g) {
    const size_t at = (g + beat - phase % beat) % beat;
    if (at == 0) beats += 1, onTheBeat = StartsAtOrJustAfter(grid, g, beat);
    if (3 * at == 2 * beat && onTheBeat && StartsAtOrJustAfter(grid, g, beat)) both += 1;
  }
  return beats > 0 && both >= kLongAndShortBeats * beats;
}

// Of the starts between grid points `from` and `to`, the share that lie off the beats of `beat` grid steps at
// `phase` and whose longest note sounds on past the next beat by kHeldAcross of a beat or more.
double HeldAcrossTheBeat(const PulseGrid& grid, const OnsetEnvelope& envelope, size_t from, size_t to, size_t beat,
                         size_t phase) {
  double starts = 0, across = 0;
  for (size_t g = from; g < to && g < grid.frames.size(); ++g) {
    if (!grid.At(g, kAnyStart)) continue;
    starts += 1;
    const size_t at = (g + beat - phase % beat) % beat;
    const size_t next = g + beat - at, after = next + beat;
    if (at == 0 || after >= grid.frames.size()) continue;
    const double end = grid.frames[g] + grid.longest[g] * envelope.framesPerSecond;
    if (end >= grid.frames[next] + kHeldAcross * (grid.frames[after] - grid.frames[next])) across += 1;
  }
  return starts > 0 ? across / starts : 0.0;
}

// Whether the beats of `beat` grid steps at `phase` between grid points `from` and `to` are sounded but not
// divided: a note starts on kSoundedBeats of them or more, and at a half or a third of the way to the next one
// on kUndividedBeats or less (a swung eighth divides a beat as a straight one does).
bool SoundedUndivided(const PulseGrid& grid, size_t from, size_t to, size_t beat, size_t phase) {
  double beats = 0, sounded = 0, divided = 0;
  for (size_t g = from; g < to && g < grid.frames.size(); ++g) {
    const size_t at = (g + beat - phase % beat) % beat;
    if (at == 0) beats += 1, sounded += grid.At(g, kAnyStart) ? 1 : 0;
    if ((2 * at == beat || 3 * at == beat || 3 * at == 2 * beat) && grid.At(g, kAnyStart)) divided += 1;
  }
  return beats > 0 && sounded >= kSoundedBeats * beats && divided <= kUndividedBeats * beats;
}

// The share of the beats of `beat` grid steps at `phase` between grid points `from` and `to` on which a note
// starts at a third or two thirds of the way to the next, each third counted by itself, the two averaged.
double StartsAtThirds(const PulseGrid& grid, size_t from, size_t to, size_t beat, size_t phase) {
  double beats = 0, thirds = 0;
  for (size_t g = from; g < to && g < grid.frames.size(); ++g) {
    const size_t at = (g + beat - phase % beat) % beat;
    if (at == 0) beats += 1;
    if ((3 * at == beat || 3 * at == 2 * beat) && grid.At(g, kAnyStart)) thirds += 1;
  }
  return beats > 0 ? thirds / (2 * beats) : 0.0;
}

// Of the bar lines of a bar of `bar` grid steps at `phase`, taken in turns as the lines of a bar twice as long:
// the share of the turn on which a bass note starts (a step either way) less that of the other turn, the larger
// of the two ways to pair them; `longPhase` the phase of that longer bar. 0 where either turn has too few lines.
double BassOnAlternateLines(const PulseGrid& grid, size_t bar, size_t phase, size_t& longPhase) {
  double most = 0;
  for (size_t turn = 0; turn < 2; ++turn) {
    const size_t at = phase % bar + turn * bar;
    double on = 0, onCount = 0, off = 0, offCount = 0;
    for (size_t g = grid.firstNote; g <= grid.lastNote && g < grid.frames.size(); ++g) {
      const size_t within = (g + 2 * bar - at) % (2 * bar);
      if (within % bar != 0) continue;
      bool bass = false;
      for (size_t d = g > 0 ? g - 1 : 0; d <= g + 1 && d < grid.frames.size(); ++d) bass = bass || grid.At(d, kBassStart);
      (within == 0 ? on : off) += bass ? 1.0 : 0.0;
      (within == 0 ? onCount : offCount) += 1;
    }
    if (onCount < kLeastLinesEach || offCount < kLeastLinesEach) continue;
    const double gap = on / onCount - off / offCount;
    if (gap > most) most = gap, longPhase = at;
  }
  return most;
}

}  // namespace

namespace {

// The music's first notes (those within a moment of the first): how many, and the lowest key among them.
struct Opening {
  int voices = 0, lowest = std::numeric_limits<int>::max();
};
Opening FirstNotes(const std::vector<BeatNote>& notes) {
  double first = std::numeric_limits<double>::infinity();
  for (const BeatNote& note : notes)
    if (std::isfinite(note.start) && note.start >= 0) first = std::min(first, note.start);
  Opening opening;
  for (const BeatNote& note : notes)
    if (note.start >= first && note.start < first + kBandStartSeconds) opening.lowest = std::min(opening.lowest, note.key), ++opening.voices;
  return opening;
}

// Whether the music's first notes have a bass under the tenor's C among them (alone or with the band).
bool BassOpens(const std::vector<BeatNote>& notes) { return FirstNotes(notes).lowest < kBandBassBelow; }

}  // namespace

// Whether the music's first notes are the band coming in together: a bass and a voice above it.
bool BandStartsTogether(const std::vector<BeatNote>& notes) {
  const Opening opening = FirstNotes(notes);
  return opening.voices >= 2 && opening.lowest < kBandBassBelow;
}

namespace {

// The likeliest reading of the grid's events (see MostLikelyMeter).
MeterHypothesis LikeliestReading(const PulseGrid& grid, const OnsetEnvelope& envelope, const std::vector<BeatNote>& notes) {
  MeterHypothesis best;
  if (grid.frames.empty() || grid.lastNote <= grid.firstNote) return best;
  const size_t from = grid.firstNote, to = grid.lastNote + 1;
  const double pulses = static_cast<double>(to - from) / kPulseSteps;

  // Every hypothesis's likelihood with the priors over its beat and meter and its bars' repetition.
  std::vector<MeterHypothesis> all;
  std::vector<double> repetitionByLag;
  for (int beat : kBeatSteps) {
    const double bpm = 60.0 / (grid.pulseSeconds * beat / kPulseSteps);
    if (!(bpm >= kSlowestBeat && bpm <= kFastestBeat)) continue;
    for (int perBar : {2, 3, 4, 5, 6}) {
      const int bar = beat * perBar;
      const double repeated = kBarRepetition * BarRepetition(grid, static_cast<size_t>(bar), repetitionByLag);
      std::vector<double> count(static_cast<size_t>(bar), 0.0);
      std::vector<std::array<double, kGridEvents>> events(static_cast<size_t>(bar), std::array<double, kGridEvents>{});
      for (size_t g = from; g < to; ++g) {
        const size_t r = g % static_cast<size_t>(bar);
        count[r] += 1;
        for (int e = 0; e < kGridEvents; ++e) events[r][static_cast<size_t>(e)] += grid.events[g * kGridEvents + static_cast<size_t>(e)];
      }
      for (BeatDivision division : {BeatDivision::kTwo, BeatDivision::kSwung, BeatDivision::kThree}) {
        if (division == BeatDivision::kTwo ? beat % 2 != 0 : beat % 3 != 0) continue;
        if (perBar > 4 && division == BeatDivision::kThree) continue;  // five and six beats in two only
        const double prior = ReadingPrior(bpm, division, perBar) + repeated;
        std::vector<size_t> level(static_cast<size_t>(bar));
        for (int r = 0; r < bar; ++r) level[static_cast<size_t>(r)] = static_cast<size_t>(LevelOf(r, beat, division));
        for (int phase = 0; phase < bar; ++phase) {
          std::array<double, kLevels> n{};
          std::array<std::array<double, kLevels>, kGridEvents> k{};
          for (int r = 0; r < bar; ++r) {
            const size_t l = level[static_cast<size_t>((r - phase + bar) % bar)];
            n[l] += count[static_cast<size_t>(r)];
            for (int e = 0; e < kGridEvents; ++e) k[static_cast<size_t>(e)][l] += events[static_cast<size_t>(r)][static_cast<size_t>(e)];
          }
          // Beats in three or swung only where notes start at the division: beats with nothing between them
          // are simply in two.
          if (division != BeatDivision::kTwo && !(k[kAnyStart][2] > kLeastDivision * n[2] * (k[kAnyStart][1] + k[kAnyStart][0]) / std::max(1.0, n[1] + n[0])))
            continue;
          double gain = 0;
          for (int e = 0; e < kGridEvents; ++e) gain += kEventWeight[static_cast<size_t>(e)] * MonotoneGain(k[static_cast<size_t>(e)], n);
          // Beats where nothing starts though something starts at the downbeats: a level below the music's
          // beat (four to a slow beat) leaves most of its beats empty.
          const double empty = std::max(0.0, k[kAnyStart][0] / std::max(1.0, n[0]) - k[kAnyStart][1] / std::max(1.0, n[1]) - kEmptyMargin);
          all.push_back({beat, division, perBar, phase, kLikelihoodScale * gain / pulses + prior - kEmptyWeight * empty});
        }
      }
    }
  }
  if (all.empty()) return best;
  std::sort(all.begin(), all.end(), [](const MeterHypothesis& a, const MeterHypothesis& b) { return a.score > b.score; });
  const bool bandFirst = BandStartsTogether(notes);
  size_t bassEntry = from;  // the bass's first note
  const size_t lead = grid.leadSteps;  // the first note's steps before the grid's first point
  while (bassEntry < to && !grid.At(bassEntry, kBassStart)) ++bassEntry;
  // Each with its score, with the band's pickup cost, and (a compound bar of four) the harmony's rhythm.
  struct Weighed {
    MeterHypothesis h;
    double withBand, harmonyRhythm;
  };
  std::vector<Weighed> weighed;

  // The likeliest weighed by what happens at their beats: bass notes, long notes and changes of harmony
  // at the downbeats.
  struct Beats {
    int beat, phase;
    std::vector<size_t> points;
    std::vector<std::array<double, kFeatures>> features;
    std::vector<double> harmony;  // each beat's change of harmony, not standardised
  };
  std::vector<Beats> seen;
  for (size_t c = 0; c < all.size() && c < 200 && all[c].score >= all[0].score - kBarCandidates; ++c) {
    const MeterHypothesis& h = all[c];
    const size_t beat = static_cast<size_t>(h.beatSteps), bar = beat * static_cast<size_t>(h.beatsPerBar);
    const int beatPhase = h.phase % h.beatSteps;
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Beats& b) { return b.beat == h.beatSteps && b.phase == beatPhase; });
    if (it == seen.end()) {
      Beats b{h.beatSteps, beatPhase, {}, {}, {}};
      size_t first = static_cast<size_t>(beatPhase);
      while (first + beat <= from) first += beat;
      for (size_t g = first; g < to && g < grid.frames.size(); g += beat) b.points.push_back(g);
      if (b.points.size() >= 4) b.features = BeatFeatures(grid, envelope, notes, b.points, grid.pulseSeconds * h.beatSteps / kPulseSteps, b.harmony);
      seen.push_back(std::move(b));
      it = seen.end() - 1;
    }
    if (it->features.empty()) continue;
    std::array<double, kFeatures> in{}, out{};
    double inCount = 0, outCount = 0, outSounding = 0;
    for (size_t i = 0; i < it->points.size(); ++i) {
      const bool down = (it->points[i] + bar - static_cast<size_t>(h.phase) % bar) % bar == 0;
      for (int k = 0; k < kFeatures; ++k) (down ? in : out)[static_cast<size_t>(k)] += it->features[i][static_cast<size_t>(k)];
      (down ? inCount : outCount) += 1;
      if (!down) {
        const size_t g = it->points[i];
        bool starts = false;
        for (size_t d = g > 0 ? g - 1 : 0; d <= g + 1 && d < grid.frames.size(); ++d) starts = starts || grid.At(d, kAnyStart);
        outSounding += starts ? 1.0 : 0.0;
      }
    }
    if (inCount == 0 || outCount == 0) continue;
    double contrast = 0;
    for (int k = 0; k < kFeatures; ++k)
      contrast += kFeatureWeight[static_cast<size_t>(k)] * (in[static_cast<size_t>(k)] / inCount - out[static_cast<size_t>(k)] / outCount);
    // A tune's lead-in before the bass: its first note may lie before the grid's first point (the pulse tracked
    // from the bass's entry), and where it lies against the bar lines counts those steps too.
    const bool leadIn = !bandFirst && bassEntry + lead > from + kLeadInSteps && bassEntry < to && bassEntry + lead - from <= bar;
    const size_t pickup = (static_cast<size_t>(h.phase) + bar - from % bar + (leadIn ? lead % bar : 0)) % bar;  // grid steps to the first bar line
    const size_t pickupBeats = ((pickup + beat / 2) / beat) % static_cast<size_t>(h.beatsPerBar);  // to the nearest beat
    const bool ofADivision = h.division != BeatDivision::kTwo && pickup == beat / 3;  // a swung beat's short note too
    const double pickupPrior = pickup == 0 ? 0.0 : pickup == beat || ofADivision ? -kPickupOfOneBeat : -kOtherPickup;
    double bandPrior = bandFirst && pickupBeats != 0 ? -kPickupUnderTheBand : 0.0;
    if (leadIn) {
      const size_t off = (bassEntry + bar - static_cast<size_t>(h.phase) % bar) % bar;  // grid steps after a bar line
      if (((off + beat / 2) / beat) % static_cast<size_t>(h.beatsPerBar) != 0) bandPrior = -kPickupBeforeTheBass;
    }
    if (outSounding < kLeastSoundingBeats * outCount) contrast = std::min(contrast, 0.0);
    const double harmonyRhythm =
        h.division != BeatDivision::kTwo && h.beatsPerBar == 4
            ? kCompoundBarHarmony * HarmonyAtLineOverMiddle(it->points, it->harmony, bar, static_cast<size_t>(h.phase))
            : 0.0;
    const double score = h.score + kBarContrast * contrast + pickupPrior;
    weighed.push_back({{h.beatSteps, h.division, h.beatsPerBar, h.phase, score}, score + bandPrior, harmonyRhythm});
    if (score > best.score) best = weighed.back().h;
  }
  // 3/4 or 6/8, the same bar: the reading with fewer notes held across its beats.
  if ((best.beatsPerBar == 3 && best.division == BeatDivision::kTwo && best.beatSteps % 2 == 0) ||
      (best.beatsPerBar == 2 && best.division == BeatDivision::kThree && best.beatSteps % 3 == 0)) {
    const bool threeFour = best.beatsPerBar == 3;
    const int otherBeat = threeFour ? best.beatSteps * 3 / 2 : best.beatSteps * 2 / 3;
    const Weighed* other = nullptr;
    for (const Weighed& w : weighed)
      if (w.h.beatSteps == otherBeat && w.h.beatsPerBar == (threeFour ? 2 : 3) &&
          w.h.division == (threeFour ? BeatDivision::kThree : BeatDivision::kTwo) &&
          (other == nullptr || w.h.score > other->h.score))
        other = &w;
    if (other != nullptr) {
      const double own = HeldAcrossTheBeat(grid, envelope, from, to, static_cast<size_t>(best.beatSteps),
                                           static_cast<size_t>(best.phase));
      const double its = HeldAcrossTheBeat(grid, envelope, from, to, static_cast<size_t>(otherBeat),
                                           static_cast<size_t>(other->h.phase));
      if (own - its >= kAcrossMargin) best = other->h;
    }
  }
  // A quick 3/4 whose beats nothing divides, where the notes leave it close to the likeliest weighed reading in
  // three at its bar's length: that reading.
  const double bestBpm = 60.0 / (grid.pulseSeconds * best.beatSteps / kPulseSteps);
  if (best.beatsPerBar == 3 && best.division == BeatDivision::kTwo && best.beatSteps % 2 == 0 &&
      bestBpm >= kSlowestUndividedBeat && bestBpm <= kFastestUndividedBeat &&
      SoundedUndivided(grid, from, to, static_cast<size_t>(best.beatSteps), static_cast<size_t>(best.phase))) {
    const Weighed* compound = nullptr;
    for (const Weighed& w : weighed)
      if (w.h.beatSteps == 3 * best.beatSteps && w.h.division == BeatDivision::kThree &&
          (compound == nullptr || w.h.score > compound->h.score))
        compound = &w;
    if (compound != nullptr) {
      const double byTheNotes = best.score - ReadingPrior(bestBpm, best.division, best.beatsPerBar) -
                                (compound->h.score - ReadingPrior(bestBpm / 3, compound->h.division, compound->h.beatsPerBar));
      const double withThePriors = best.score - compound->h.score;
      if (byTheNotes <= kUndividedEvidence && (byTheNotes + withThePriors) / 2 <= kUndividedEvidence) best = compound->h;
    }
  }
  // 6/8 or 12/8 at the same beat: the harmony's rhythm chooses between the two bars (and nothing else).
  bool fourInThree = false;
  if (best.division == BeatDivision::kThree && best.beatsPerBar == 2)
    for (const Weighed& w : weighed)
      if (w.h.division == BeatDivision::kThree && w.h.beatsPerBar == 4 && w.h.beatSteps == best.beatSteps &&
          w.h.score + w.harmonyRhythm > best.score)
        best = w.h, best.score += w.harmonyRhythm, fourInThree = true;
  // A slow beat in three whose thirds are all but silent: the same beat and bar divided in two (its bar lines are
  // what the bars' weighing found), else the likeliest weighed reading in two at the same beat.
  const double compoundBpm = 60.0 / (grid.pulseSeconds * best.beatSteps / kPulseSteps);
  if (best.division == BeatDivision::kThree && compoundBpm < kCompoundBeatsPerMinute && best.beatSteps % 3 == 0 &&
      StartsAtThirds(grid, from, to, static_cast<size_t>(best.beatSteps), static_cast<size_t>(best.phase)) <
          kHeardThirds) {
    // The same bar at the same phase first, then the same bar, then any.
    auto closeness = [&](const MeterHypothesis& h) {
      return h.beatsPerBar != best.beatsPerBar ? 0 : h.phase != best.phase ? 1 : 2;
    };
    const MeterHypothesis* simple = nullptr;
    for (const Weighed& w : weighed)
      if (w.h.beatSteps == best.beatSteps && w.h.division == BeatDivision::kTwo &&
          (simple == nullptr || closeness(w.h) > closeness(*simple) ||
           (closeness(w.h) == closeness(*simple) && w.h.score > simple->score)))
        simple = &w.h;
    if (simple != nullptr) best = *simple, fourInThree = false;
  }
  // A swung bar of four whose notes fill the beat's thirds is a compound bar (the score writes it 12/8): its
  // length against a swung bar of two at the same beat is weighed as 12/8 against 6/8 (the compound meters'
  // priors and the harmony's rhythm), not as 4/4 against 2/4, which a shuffle's long and short notes are. A
  // jig read swung had come out in bars of four, each two of the tune's.
  if (best.division == BeatDivision::kSwung && best.beatsPerBar == 4 &&
      FillsItsThirds(grid, from, to, static_cast<size_t>(best.beatSteps), static_cast<size_t>(best.phase))) {
    const double asCompound = MeterPrior(BeatDivision::kThree, 4) - MeterPrior(BeatDivision::kSwung, 4) -
                              (MeterPrior(BeatDivision::kThree, 2) - MeterPrior(BeatDivision::kSwung, 2));
    double top = best.score + asCompound;
    for (const Weighed& w : weighed)
      if (w.h.beatSteps == best.beatSteps && w.h.division == best.division && w.h.beatsPerBar == 4 &&
          w.h.phase == best.phase)
        top += w.harmonyRhythm;
    const int beatSteps = best.beatSteps;
    for (const Weighed& w : weighed)
      if (w.h.beatSteps == beatSteps && w.h.division == BeatDivision::kSwung && w.h.beatsPerBar == 2 && w.h.score > top)
        best = w.h, top = w.h.score;
  }
  // The grouping whose rhythm comes again a bar later clearly more often than the likeliest's.
  if (best.beatsPerBar >= 2 && best.beatsPerBar <= 4) {
    const size_t beat = static_cast<size_t>(best.beatSteps);
    const double own = RhythmRepetition(grid, beat * static_cast<size_t>(best.beatsPerBar));
    double most = own + kRhythmMargin;
    MeterHypothesis regrouped = best;
    for (int perBar : {2, 3, 4}) {
      if (perBar == best.beatsPerBar || (perBar != 3 && best.beatsPerBar != 3)) continue;
      const double again = RhythmRepetition(grid, beat * static_cast<size_t>(perBar));
      if (again < most) continue;
      const MeterHypothesis* likeliest = nullptr;
      for (const Weighed& w : weighed)
        if (w.h.beatSteps == best.beatSteps && w.h.division == best.division && w.h.beatsPerBar == perBar &&
            (likeliest == nullptr || w.h.score > likeliest->score))
          likeliest = &w.h;
      if (likeliest != nullptr) regrouped = *likeliest, most = again;
    }
    if (regrouped.beatsPerBar != best.beatsPerBar) best = regrouped, fourInThree = false;
  }
  // The band's first notes move the bar lines within the beat and meter found, never the meter: the
  // contrast of a bar at a wrong phase can favour another meter, whose bar line falls on the first note.
  double bestWithBand = -std::numeric_limits<double>::infinity();
  MeterHypothesis chosen = best;
  auto sameShape = [&](const MeterHypothesis& h) {
    return h.beatSteps == best.beatSteps && h.division == best.division && h.beatsPerBar == best.beatsPerBar;
  };
  for (const Weighed& w : weighed) {
    const double withBand = w.withBand + (fourInThree ? w.harmonyRhythm : 0.0);
    if (sameShape(w.h) && withBand > bestWithBand) bestWithBand = withBand, chosen = w.h;
  }
  // Music that opens with a bass note (alone or with the band) opens on a beat. Where the likeliest beats
  // fall half a beat from that opening, the notes after it lean onto the off-beats throughout (chords on
  // every off-beat, a tune that anticipates the beat) and tell nothing of where the beat and the bar are:
  // the opening is the beat and the bar line. (A beat out of step with the pulse is tracked again at its own
  // period, which places itself.)
  const bool inStep = best.beatSteps > 0 && (kPulseSteps % best.beatSteps == 0 || best.beatSteps % kPulseSteps == 0);
  if (BassOpens(notes) && inStep && best.division == BeatDivision::kTwo) {
    const size_t beat = static_cast<size_t>(best.beatSteps), bar = beat * static_cast<size_t>(best.beatsPerBar);
    const size_t opening = (from % bar + bar - lead % bar) % bar;  // the first note's step in the bar's cycle
    const size_t within = ((static_cast<size_t>(best.phase) + bar - opening) % bar) % beat;
    if (4 * (within > beat / 2 ? within - beat / 2 : beat / 2 - within) <= beat / 2)
      for (const MeterHypothesis& h : all)
        if (sameShape(h) && static_cast<size_t>(h.phase) == opening) return h;
  }
  return chosen;
}

}  // namespace

MeterHypothesis MostLikelyMeter(const PulseGrid& grid, const OnsetEnvelope& envelope, const std::vector<BeatNote>& notes) {
  MeterHypothesis reading = LikeliestReading(grid, envelope, notes);
  // A beat whose notes fill both its thirds and seldom its half divides in three, though the likelihood and the
  // priors read it swung: a slip jig's quarter and eighth as a swung 3/4, a slow blues's as a swung 4/4. Its
  // bars of two, three and four beats are 6/8, 9/8 and 12/8. A shuffle's long and short notes leave the first
  // third all but empty, and a tune in simple time with a triplet here and there fills it on few beats. A beat
  // faster than a quick jig's is a simple beat swung with triplets in it (a boogie in 3/4 at 150). A slow swung
  // beat whose every beat is a long and a short note is compound too, though its tune seldom runs in three.
  const double bpm = 60.0 / (grid.pulseSeconds * reading.beatSteps / kPulseSteps);
  if (reading.division != BeatDivision::kThree && reading.beatSteps % 3 == 0 && reading.beatsPerBar <= 4 &&
      bpm <= kFastestCompoundBeat && grid.lastNote > grid.firstNote) {
    const size_t from = grid.firstNote, to = grid.lastNote + 1, beat = static_cast<size_t>(reading.beatSteps),
                 phase = static_cast<size_t>(reading.phase);
    const bool slowSwing = reading.division == BeatDivision::kSwung && bpm < kCompoundBeatsPerMinute;
    if (FillsItsThirds(grid, from, to, beat, phase) ||
        (slowSwing && LongAndShortOnEveryBeat(grid, from, to, beat, phase)))
      reading.division = BeatDivision::kThree;
  }
  // A bar of four in two whose bass comes in on every other line only is half a bar: its beat is the division of
  // the music's (the priors around 105 a minute had read a slow piece's eighths as its beat), where the beat twice
  // as long is one the hypotheses weigh.
  const int longBeat = 2 * reading.beatSteps;
  if (reading.division == BeatDivision::kTwo && reading.beatsPerBar == 4 && bpm / 2 >= kSlowestBeat &&
      std::find(std::begin(kBeatSteps), std::end(kBeatSteps), longBeat) != std::end(kBeatSteps) && grid.lastNote > grid.firstNote) {
    size_t longPhase = 0;
    const size_t bar = static_cast<size_t>(reading.beatSteps) * 4;
    if (BassOnAlternateLines(grid, bar, static_cast<size_t>(reading.phase), longPhase) >= kBassOnEveryOtherLine)
      reading.beatSteps = longBeat, reading.phase = static_cast<int>(longPhase);
  }
  return reading;
}

std::vector<int> BarPhases(const PulseGrid& grid, const MeterHypothesis& meter) {
  const int beat = meter.beatSteps, bar = beat * meter.beatsPerBar;
  const size_t points = grid.frames.size();
  const size_t windows = points / static_cast<size_t>(bar) + 1;
  std::vector<int> phases(windows, meter.phase);
  if (points == 0 || grid.lastNote <= grid.firstNote || bar <= 0) return phases;
  std::vector<int> level(static_cast<size_t>(bar));
  for (int r = 0; r < bar; ++r) level[static_cast<size_t>(r)] = LevelOf(r, beat, meter.division);
  // The rates of the whole at its phase.
  std::array<double, kLevels> n{};
  std::array<std::array<double, kLevels>, kGridEvents> k{};
  for (size_t g = grid.firstNote; g <= grid.lastNote; ++g) {
    const size_t l = static_cast<size_t>(level[(g + static_cast<size_t>(bar) - static_cast<size_t>(meter.phase) % static_cast<size_t>(bar)) % static_cast<size_t>(bar)]);
    n[l] += 1;
    for (int e = 0; e < kGridEvents; ++e) k[static_cast<size_t>(e)][l] += grid.events[g * kGridEvents + static_cast<size_t>(e)];
  }
  std::array<std::array<double, kLevels>, kGridEvents> yes{}, no{};
  for (int e = 0; e < kGridEvents; ++e) {
    const std::array<double, kLevels> rates = MonotoneRates(k[static_cast<size_t>(e)], n);
    for (int l = 0; l < kLevels; ++l) {
      yes[static_cast<size_t>(e)][static_cast<size_t>(l)] = kEventWeight[static_cast<size_t>(e)] * std::log(rates[static_cast<size_t>(l)]);
      no[static_cast<size_t>(e)][static_cast<size_t>(l)] = kEventWeight[static_cast<size_t>(e)] * std::log(1.0 - rates[static_cast<size_t>(l)]);
    }
  }
  // Each bar's likelihood at every phase; a phase may move from one bar to the next by up to half a beat, at
  // a cost.
  std::vector<double> total(static_cast<size_t>(bar), 0.0), next(static_cast<size_t>(bar));
  std::vector<int> from(windows * static_cast<size_t>(bar), 0);
  for (size_t w = 0; w < windows; ++w) {
    std::vector<double> ll(static_cast<size_t>(bar), 0.0);
    for (size_t g = w * static_cast<size_t>(bar); g < (w + 1) * static_cast<size_t>(bar) && g < points; ++g) {
      if (g < grid.firstNote || g > grid.lastNote) continue;
      for (int psi = 0; psi < bar; ++psi) {
        const size_t l = static_cast<size_t>(level[(g + static_cast<size_t>(2 * bar - psi)) % static_cast<size_t>(bar)]);
        double v = 0;
        for (int e = 0; e < kGridEvents; ++e) v += grid.events[g * kGridEvents + static_cast<size_t>(e)] ? yes[static_cast<size_t>(e)][l] : no[static_cast<size_t>(e)][l];
        ll[static_cast<size_t>(psi)] += v;
      }
    }
    for (int psi = 0; psi < bar; ++psi) {
      double bestValue = -1e300;
      int arg = psi;
      for (int d = -beat / 2; d <= beat / 2; ++d) {
        const int before = ((psi - d) % bar + bar) % bar;
        const double v = (w == 0 ? (before == meter.phase ? 0.0 : -kSlipCost) : total[static_cast<size_t>(before)]) - (d != 0 ? kSlipCost : 0.0);
        if (v > bestValue) bestValue = v, arg = before;
      }
      next[static_cast<size_t>(psi)] = bestValue + ll[static_cast<size_t>(psi)];
      from[w * static_cast<size_t>(bar) + static_cast<size_t>(psi)] = arg;
    }
    std::swap(total, next);
  }
  int psi = static_cast<int>(std::max_element(total.begin(), total.end()) - total.begin());
  for (size_t w = windows; w-- > 0;) {
    phases[w] = psi;
    psi = from[w * static_cast<size_t>(bar) + static_cast<size_t>(psi)];
  }
  return phases;
}
