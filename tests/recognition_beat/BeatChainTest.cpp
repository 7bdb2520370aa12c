// The beat chain's dynamic programme on strengths made here: it follows the beats where the tempo bends or
// the tempo path reads the period a little off (a stiffer chain must not trade these for steadiness), and it
// keeps the beat it has taken where syncopated off-beats outweigh the beats for a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "recognition/beat/BeatDynamicProgram.h"

namespace {

// The share of `beats` with a chain beat within 2 frames (each chain beat matched once), and the share of
// chain beats that match, as one F-measure.
double ChainFMeasure(const std::vector<double>& beats, const std::vector<double>& chain) {
  if (beats.empty() || chain.empty()) return 0;
  std::vector<bool> used(chain.size(), false);
  size_t hits = 0;
  for (double b : beats)
    for (size_t i = 0; i < chain.size(); ++i)
      if (!used[i] && std::abs(chain[i] - b) <= 2.0) {
        used[i] = true, ++hits;
        break;
      }
  const double recall = static_cast<double>(hits) / beats.size(), precision = static_cast<double>(hits) / chain.size();
  return hits == 0 ? 0 : 2 * recall * precision / (recall + precision);
}

struct BentBeats {
  OnsetEnvelope envelope;
  TempoPath tempo;
  std::vector<double> beats;
};

// Impulses at beats whose step `step(i)` (in frames) may change from beat to beat; the tempo path reads
// the period at each frame as `pathOf(the step of the beat there)`.
BentBeats MakeBentBeats(int count, const std::function<double(int)>& step, const std::function<double(int)>& pathOf) {
  BentBeats b;
  std::vector<int> at;
  double t = 20;
  for (int i = 0; i < count; ++i, t += step(i)) at.push_back(static_cast<int>(std::lround(t)));
  const size_t frames = static_cast<size_t>(at.back() + 20);
  b.envelope.framesPerSecond = 86;
  b.envelope.strength.assign(frames, 0.0f);
  b.tempo.period.assign(frames, 0.0f);
  b.tempo.clarity = 1;
  for (int i = 0; i < count; ++i) {
    b.envelope.strength[static_cast<size_t>(at[static_cast<size_t>(i)])] = 1.0f;
    b.beats.push_back(at[static_cast<size_t>(i)]);
  }
  for (size_t f = 0; f < frames; ++f) {
    const int i = static_cast<int>(std::upper_bound(at.begin(), at.end(), static_cast<int>(f)) - at.begin());
    b.tempo.period[f] = static_cast<float>(pathOf(std::clamp(i, 1, count - 1)));
  }
  return b;
}

TEST(BeatChain, FollowsATempoThatBendsOrAPathThatReadsThePeriodALittleOff) {
  struct Case {
    const char* name;
    std::function<double(int)> step;
    std::function<double(int)> path;
  };
  auto slowing = [](int i) { return 36.0 * std::pow(1.5, i / 40.0); };
  auto quickening = [](int i) { return 54.0 * std::pow(1.5, -i / 40.0); };
  const Case cases[] = {
      {"steady", [](int) { return 40.0; }, [](int) { return 40.0; }},
      {"slowing by half over 40 beats, read exactly", slowing, slowing},
      {"slowing, read three beats late", slowing, [&](int i) { return slowing(std::max(1, i - 3)); }},
      {"quickening by half over 40 beats, read three beats late", quickening, [&](int i) { return quickening(std::max(1, i - 3)); }},
      {"steady, read 6 % short", [](int) { return 40.0; }, [](int) { return 37.6; }},
      {"steady, read 6 % long", [](int) { return 40.0; }, [](int) { return 42.4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BentBeats b = MakeBentBeats(40, c.step, c.path);
    EXPECT_GT(ChainFMeasure(b.beats, TrackBeatFrames(b.envelope, b.tempo)), 0.97);
  }
}

// Ten beats on the beat alone, then thirty where the off-beats halfway between sound louder than the beats.
TEST(BeatChain, KeepsItsBeatWhereLouderOffBeatsFollow) {
  for (double period : {30.0, 40.0, 55.0}) {
    SCOPED_TRACE("period " + std::to_string(period));
    BentBeats b = MakeBentBeats(40, [&](int) { return period; }, [&](int) { return period; });
    for (size_t i = 10; i + 1 < b.beats.size(); ++i) {
      b.envelope.strength[static_cast<size_t>(b.beats[i])] = 0.8f;
      b.envelope.strength[static_cast<size_t>(std::lround(b.beats[i] + period / 2))] = 1.0f;
    }
    EXPECT_GT(ChainFMeasure(b.beats, TrackBeatFrames(b.envelope, b.tempo)), 0.95);
  }
}

}  // namespace
