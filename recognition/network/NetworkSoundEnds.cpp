#include "recognition/network/NetworkSoundEnds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "recognition/network/NetworkFrames.h"

namespace {

constexpr double kRate = 22050.0;
constexpr int kOffsets = 3;  // the key's pitch and `spread` cents either side (Levels reads three)
constexpr int kLanes = 8;    // independent sums: two vectors of four
// Four floats, one vector register on every x86-64 processor.
typedef float TQuad __attribute__((vector_size(4 * sizeof(float))));

TQuad Load(const float* at) {
  TQuad v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
constexpr int kChunkFrames = 32;

// The frequency of a key (0 is A0), `cents` above its pitch.
double KeyHz(int key, double cents = 0.0) { return 440.0 * std::pow(2.0, (key + 21 - 69) / 12.0 + cents / 1200.0); }

// The level of a key's pitch over a window of samples: the windowed cosines and sines of each pitch read,
// made once per key.
class TKeyLevelReader {
public:
  TKeyLevelReader(long long samples, const TNetworkSampleReader& read, const TNetworkSoundEndSettings& settings)
      : samples_(samples), read_(read), settings_(settings),
        window_(std::max(kLanes, settings.window / kLanes * kLanes)) {}

  // Levels of frames [first, first + count) at the key, in decibels.
  void Levels(int key, int first, int count, std::vector<float>& out) {
    const std::vector<float>& table = Table(key);
    const long long from = static_cast<long long>(first) * kNetworkFrameHop - window_ / 2;
    const long long to = static_cast<long long>(first + count - 1) * kNetworkFrameHop - window_ / 2 + window_;
    Read(from, to);
    for (int f = 0; f < count; ++f) {
      const float* x = buffer_.data() + static_cast<size_t>(f) * kNetworkFrameHop;
      // The three pitches' sums side by side, each sample read once, every sum in a register of its own.
      const float* c0 = table.data();
      const float* c1 = c0 + 2 * static_cast<size_t>(window_);
      const float* c2 = c1 + 2 * static_cast<size_t>(window_);
      const size_t w = static_cast<size_t>(window_);
      TQuad r0a{}, r0b{}, i0a{}, i0b{}, r1a{}, r1b{}, i1a{}, i1b{}, r2a{}, r2b{}, i2a{}, i2b{};
      for (size_t i = 0; i < w; i += kLanes) {
        const TQuad a = Load(x + i), b = Load(x + i + 4);
        r0a += a * Load(c0 + i);
        r0b += b * Load(c0 + i + 4);
        i0a += a * Load(c0 + w + i);
        i0b += b * Load(c0 + w + i + 4);
        r1a += a * Load(c1 + i);
        r1b += b * Load(c1 + i + 4);
        i1a += a * Load(c1 + w + i);
        i1b += b * Load(c1 + w + i + 4);
        r2a += a * Load(c2 + i);
        r2b += b * Load(c2 + i + 4);
        i2a += a * Load(c2 + w + i);
        i2b += b * Load(c2 + w + i + 4);
      }
      const TQuad sums[kOffsets][4] = {{r0a, r0b, i0a, i0b}, {r1a, r1b, i1a, i1b}, {r2a, r2b, i2a, i2b}};
      float best = 0;
      for (const auto& sum : sums) {
        double r = 0, m = 0;
        for (int j = 0; j < kLanes; ++j) {
          r += sum[j / 4][j % 4];
          m += sum[2 + j / 4][j % 4];
        }
        best = std::max(best, static_cast<float>(r * r + m * m));
      }
      // A sine of amplitude a on the pitch sums to a quarter of the window's length times a: 0 dB at a = 1.
      out.push_back(static_cast<float>(10.0 * std::log10(std::max(static_cast<double>(best), 1e-20)) -
                                       20.0 * std::log10(window_ / 4.0)));
    }
  }

private:
  const std::vector<float>& Table(int key) {
    std::vector<float>& table = tables_[key];
    if (!table.empty()) return table;
    table.resize(static_cast<size_t>(2 * kOffsets) * static_cast<size_t>(window_));
    for (int o = 0; o < kOffsets; ++o) {
      const double cents = (o - 1) * settings_.spread;
      const double hz = KeyHz(key, cents);
      const double step = 2.0 * M_PI * hz / kRate;
      // A turning phasor (one rotation a sample) instead of a sine and a cosine each.
      const double turnCos = std::cos(step), turnSin = std::sin(step);
      double pc = 1, ps = 0;
      float* c = table.data() + static_cast<size_t>(2 * o) * static_cast<size_t>(window_);
      float* s = c + window_;
      for (int i = 0; i < window_; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / window_);
        c[i] = static_cast<float>(hann * pc);
        s[i] = static_cast<float>(hann * ps);
        const double nc = pc * turnCos - ps * turnSin;
        ps = pc * turnSin + ps * turnCos;
        pc = nc;
      }
    }
    return table;
  }

  // Samples [from, to) into buffer_, zero outside the signal.
  void Read(long long from, long long to) {
    buffer_.assign(static_cast<size_t>(to - from), 0.0f);
    const long long a = std::max(from, 0LL), b = std::min(to, samples_);
    if (b > a) read_(buffer_.data() + (a - from), a, static_cast<int>(b - a));
  }

  long long samples_;
  const TNetworkSampleReader& read_;
  TNetworkSoundEndSettings settings_;
  int window_;
  std::map<int, std::vector<float>> tables_;
  std::vector<float> buffer_;
};

// Intervals in semitones from a tone's fundamental to its second and third partials.
constexpr int kPartialIntervals[] = {12, 19};
// The highest pitch whose level is read, a little under the Nyquist frequency of 11,025 Hz.
constexpr double kHighestPartialHz = 10000.0;

// Frames before a fall and from it over which the key's and a partial's changes are compared.
constexpr int kTogetherBefore = 3;
constexpr int kTogetherFrom = 6;

// The correlation of two runs of levels' frame-to-frame changes; 0 where either hardly moves (its changes'
// spread under `steady` decibels): a level falling at an even pace follows no dip.
double ChangesCorrelation(const float* a, const float* b, int count, double steady) {
  const int n = count - 1;
  if (n < 2) return 0.0;
  double ma = 0, mb = 0;
  for (int i = 0; i < n; ++i) {
    ma += static_cast<double>(a[i + 1]) - a[i];
    mb += static_cast<double>(b[i + 1]) - b[i];
  }
  ma /= n;
  mb /= n;
  double va = 0, vb = 0, cov = 0;
  for (int i = 0; i < n; ++i) {
    const double da = static_cast<double>(a[i + 1]) - a[i] - ma, db = static_cast<double>(b[i + 1]) - b[i] - mb;
    va += da * da;
    vb += db * db;
    cov += da * db;
  }
  if (std::sqrt(va / n) <= steady || std::sqrt(vb / n) <= steady) return 0.0;
  return cov / std::sqrt(va * vb);
}

// Whether a fall at frame `at` of a note (measured from `before` decibels) is the tone's own: its partials
// fall with it. Unless both partials are heard the fall stands: a sine has none, and a partial heard alone
// may be another note's (a sine's octave played beside it).
bool PartialsFall(TKeyLevelReader& reader, const TNetworkNote& note, int at, float before,
                  const TNetworkSoundEndSettings& settings, std::vector<float>& partial, std::vector<float>& own) {
  const int from = std::max(0, at - settings.reach);
  const int count = at + settings.deepWithin - from;
  const int near = std::max(0, at - kTogetherBefore) - from;
  const int nearCount = std::min(at + kTogetherFrom, at + settings.deepWithin) - from - near;
  own.clear();
  reader.Levels(note.key, note.start + from, count, own);
  double most = 0, least = 0, together = -1;
  for (size_t i = 0; i < std::size(kPartialIntervals); ++i) {
    const int key = note.key + kPartialIntervals[i];
    if (KeyHz(key) > kHighestPartialHz) return true;
    partial.clear();
    reader.Levels(key, note.start + from, count, partial);
    const float loudest = *std::max_element(partial.begin(), partial.begin() + (at - from));
    if (loudest < before - settings.partialHeard) return true;
    const double drop = loudest - *std::min_element(partial.begin() + (at - from), partial.end());
    most = i == 0 ? drop : std::max(most, drop);
    least = i == 0 ? drop : std::min(least, drop);
    together = std::max(together, ChangesCorrelation(own.data() + near, partial.data() + near, nearCount,
                                                     settings.partialSteady));
  }
  if (most < settings.partialFall) return false;
  return least >= settings.partialBoth || most >= settings.partialAlone || together >= settings.partialTogether;
}

}  // namespace

std::vector<float> NetworkKeyLevels(int key, int first, int count, long long samples, const TNetworkSampleReader& read,
                                    const TNetworkSoundEndSettings& settings) {
  std::vector<float> levels;
  if (count <= 0) return levels;
  TKeyLevelReader reader(samples, read, settings);
  for (int at = 0; at < count; at += kChunkFrames) reader.Levels(key, first + at, std::min(kChunkFrames, count - at), levels);
  return levels;
}

std::vector<std::vector<float>> NetworkKeyLevelsOfSpans(const std::vector<TNetworkLevelSpan>& spans, long long samples,
                                                        const TNetworkSampleReader& read,
                                                        const TNetworkSoundEndSettings& settings) {
  std::vector<std::vector<float>> levels(spans.size());
  TKeyLevelReader reader(samples, read, settings);
  for (size_t i = 0; i < spans.size(); ++i) {
    const TNetworkLevelSpan& s = spans[i];
    for (int at = 0; at < s.count; at += kChunkFrames)
      reader.Levels(s.key, s.first + at, std::min(kChunkFrames, s.count - at), levels[i]);
  }
  return levels;
}

std::vector<TNetworkNote> EndNotesWhereTheSoundFalls(std::vector<TNetworkNote> notes, const std::vector<int>& held,
                                                     long long samples, const TNetworkSampleReader& read, int shortest,
                                                     const TNetworkSoundEndSettings& settings,
                                                     std::vector<bool>* byHold) {
  TKeyLevelReader reader(samples, read, settings);
  if (byHold) byHold->assign(notes.size(), false);
  std::vector<float> partial, own;
  const size_t count = std::min(notes.size(), held.size());
  std::set<std::pair<int, int>> starts;  // (key, first frame) of every note
  for (const TNetworkNote& n : notes) starts.insert({n.key, n.start});
  // Whether a note of the key starts within a frame of `frame`.
  const auto startsNear = [&](int key, int frame) {
    const auto at = starts.lower_bound({key, frame - 1});
    return at != starts.end() && at->first == key && at->second <= frame + 1;
  };
  // Each note's frames its output held, its levels read so far (a chunk at a time, never past those frames:
  // another note of its key may ask for them) and the notes of each key.
  std::vector<int> mosts(count);
  std::vector<std::vector<float>> levelsOf(count);
  std::map<int, std::vector<size_t>> ofKey;
  for (size_t i = 0; i < count; ++i) {
    mosts[i] = std::max(held[i], notes[i].frames);
    ofKey[notes[i].key].push_back(i);
  }
  const auto readTo = [&](size_t i, int t) {
    std::vector<float>& levels = levelsOf[i];
    while (t >= static_cast<int>(levels.size())) {
      const int from = static_cast<int>(levels.size());
      reader.Levels(notes[i].key, notes[i].start + from, std::min(kChunkFrames, mosts[i] - from), levels);
    }
  };
  // The loudest of a note's first frames, its strike.
  const auto attack = [&](size_t i) {
    const int frames = std::max(1, std::min(settings.sameKeyAttack, mosts[i]));
    readTo(i, frames - 1);
    return *std::max_element(levelsOf[i].begin(), levelsOf[i].begin() + frames);
  };
  // Whether other notes of the key fell as note i falls at frame t, at the same time after their onsets, and
  // climbed back after while their output held them.
  const auto keyFallsSo = [&](size_t i, int t) {
    if (settings.sameKeyNotes <= 0) return false;
    const int from = std::max(0, t - settings.sameKeyBefore), to = std::min(t + settings.deepWithin, mosts[i]);
    readTo(i, to - 1);
    const float strikeOfNote = attack(i);
    int alike = 0;
    for (size_t j : ofKey[notes[i].key]) {
      if (j == i || mosts[j] < to + settings.sameKeyAfter) continue;
      readTo(j, to + settings.sameKeyAfter - 1);
      const std::vector<float>& other = levelsOf[j];
      const float before = *std::max_element(other.begin() + std::max(0, t - settings.reach), other.begin() + t);
      if (*std::max_element(other.begin() + to, other.begin() + to + settings.sameKeyAfter) <
          before - settings.sameKeyClimb)
        continue;
      const float strike = attack(j);
      bool same = true;
      for (int k = from; k < to && same; ++k)
        same = std::fabs((other[static_cast<size_t>(k)] - strike) -
                         (levelsOf[i][static_cast<size_t>(k)] - strikeOfNote)) <= settings.sameKeyMatch;
      if (same && ++alike >= settings.sameKeyNotes) return true;
    }
    return false;
  };
  for (size_t i = 0; i < count; ++i) {
    TNetworkNote& n = notes[i];
    const int most = mosts[i];
    const int least = std::min(shortest, most);
    const std::vector<float>& levels = levelsOf[i];
    int first = -1, deep = -1;  // the first fall, the first deep one
    bool falling = false;
    for (int t = std::max(least, 1); t < most && deep < 0; ++t) {
      readTo(i, t);
      const float before = *std::max_element(levels.begin() + std::max(0, t - settings.reach), levels.begin() + t);
      const bool falls = levels[static_cast<size_t>(t)] < before - settings.fall;
      if (falls && !falling && (!settings.partials || PartialsFall(reader, n, t, before, settings, partial, own)) &&
          !keyFallsSo(i, t)) {
        // How deep this fall goes within its first frames (while the output still holds the note).
        const int last = std::min(t + settings.deepWithin, most) - 1;
        readTo(i, last);
        const float lowest = *std::min_element(levels.begin() + t, levels.begin() + last + 1);
        if (first < 0) first = t;
        if (lowest <= before - settings.deep) deep = t;
      }
      falling = falls;
    }
    const int fall = deep >= 0 ? deep : first;
    if (byHold) (*byHold)[i] = fall < 0;
    if (fall >= 0)
      n.frames = std::max(fall - settings.endsBefore, least);
    else if (most - 1 < static_cast<int>(levels.size()) && most > least && !startsNear(n.key, n.start + most) &&
             levels[static_cast<size_t>(most - 1)] <=
                 *std::max_element(levels.begin(), levels.begin() + most) - settings.holdFaded)
      n.frames = std::max(most - settings.holdEndsBefore, least);
    else
      n.frames = most;
  }
  return notes;
}
