// The notes of the network's frames against the basic-pitch package's own notes (outputToNotesPoly and
// noteFramesToTime with the default thresholds, run with Node by tools/network-reference on the same
// fixtures): the same pitches and amplitudes within a thousandth; on the package's own frames as the
// reference keeps them (to 1 / 16383) the same frames, on the frames this program's network makes of the
// fixtures starts and ends within one frame; and on made-up outputs that exercise every rule, the package's
// notes in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/network/NetworkModel.h"
#include "recognition/network/NetworkNotes.h"
#include "recognition/network/RunNetwork.h"
#include "tests/network/NetworkFixtures.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace networktest;

struct TPackageNote {
  int pitch, start, frames;
  double amplitude, startSeconds, seconds;
};

std::vector<TPackageNote> PackageNotes(const std::string& fixture) {
  std::ifstream in(rztest::SourcePath("tests/network/reference/notes.txt"));
  std::vector<TPackageNote> notes;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    TPackageNote n;
    fields >> name >> n.pitch >> n.start >> n.frames >> n.amplitude >> n.startSeconds >> n.seconds;
    if (name == fixture) notes.push_back(n);
  }
  return notes;
}

// Every package note has one of ours of its pitch within `frames` frames at both ends and of its amplitude,
// and there are as many of ours. Times: frame k lies at k * 256 samples, here and in the reference's frames
// (whose windows are laid as ours). The package's noteFramesToTime takes 10.3 ms off every 172 frames for
// the drift of its own windows, which these frames do not have; its times are checked where they need none.
void ExpectSameNotes(const std::vector<TPackageNote>& package, const std::vector<TNetworkNote>& ours, int frames) {
  ASSERT_EQ(ours.size(), package.size());
  constexpr double kFrame = 256.0 / 22050.0;
  for (const TPackageNote& p : package) {
    const TNetworkNote* match = nullptr;
    for (const TNetworkNote& n : ours)
      if (n.key + 21 == p.pitch && std::abs(n.start - p.start) <= frames) match = &n;
    ASSERT_NE(match, nullptr) << "MIDI " << p.pitch << " at frame " << p.start;
    EXPECT_LE(std::abs(match->start + match->frames - (p.start + p.frames)), frames) << p.pitch << " at " << p.start;
    if (p.start + p.frames < 172) {
      EXPECT_LE(std::abs(match->start * kFrame - p.startSeconds), frames * kFrame + 1e-6) << p.pitch;
      EXPECT_LE(std::abs(match->frames * kFrame - p.seconds), 2 * frames * kFrame + 1e-6) << p.pitch;
    }
    EXPECT_NEAR(match->amplitude, p.amplitude, 1e-3) << p.pitch << " at " << p.start;
  }
}

class NetworkNotesOfThePackage : public ::testing::TestWithParam<const char*> {};

TEST_P(NetworkNotesOfThePackage, OnThePackagesFramesAreThePackagesNotes) {
  const TReference reference = ReadReference(GetParam());
  const std::vector<TPackageNote> package = PackageNotes(GetParam());
  if (std::string(GetParam()) != "silence") {
    ASSERT_FALSE(package.empty());
  }
  ExpectSameNotes(package,
                  MakeNetworkNotes(reference.note.data(), reference.onset.data(), static_cast<int>(reference.frames), {}),
                  0);
}

TEST_P(NetworkNotesOfThePackage, OnOurFramesOfTheSameSamplesAreThePackagesNotes) {
  std::string why;
  const auto model = ModelOrNull(why);
  if (!model) GTEST_SKIP() << why;
  const std::vector<int16_t> samples = FixtureSamples(GetParam());
  const TNetworkFrames frames = RunNetwork(*model, samples.data(), static_cast<long long>(samples.size()));
  ExpectSameNotes(PackageNotes(GetParam()),
                  MakeNetworkNotes(frames.note.data(), frames.onset.data(), frames.frames, {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NetworkNotesOfThePackage, ::testing::ValuesIn(kFixtures));

// The frames of tools/network-reference/made-frames-notes.js, made by the same generator.
void MadeFrames(int frames, int noteCount, int loudFrom, std::vector<float>& note, std::vector<float>& onset) {
  constexpr int kKeys = 88;
  uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  note.assign(size_t(frames) * kKeys, 0.f);
  onset.assign(size_t(frames) * kKeys, 0.f);
  for (int t = 0; t < frames; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      note[size_t(t) * kKeys + k] = static_cast<float>((next() % 1024) / 8192.0);
      onset[size_t(t) * kKeys + k] = static_cast<float>((next() % 1024) / 8192.0);
    }
  }
  for (int i = 0; i < noteCount; ++i) {
    const int k = 10 + static_cast<int>(next() % 60), s = static_cast<int>(next() % uint32_t(frames / 6)) * 6;
    const int length = 3 + static_cast<int>(next() % 150);
    const double onsetLevel = (2458 + (next() % 8) * 200) / 4096.0;
    const double level = s < loudFrom ? onsetLevel / 2 : onsetLevel;
    const int end = std::min(frames, s + length);
    for (int t = s; t < end; ++t) note[size_t(t) * kKeys + k] = static_cast<float>(level - ((t - s) % 7) / 64.0);
    if (next() % 4 == 0) {
      const int dip = s + length / 2, width = 8 + static_cast<int>(next() % 5);
      for (int t = dip; t < std::min(end, dip + width); ++t) note[size_t(t) * kKeys + k] = 0.25f;
      for (int r = 0; r < 3 && dip + width + r < end; ++r)
        note[size_t(dip + width + r) * kKeys + k] = static_cast<float>((2867 + 819 * r) / 8192.0);
    }
    if (next() % 3 != 0) onset[size_t(s) * kKeys + k] = static_cast<float>(onsetLevel);
  }
}

struct TMadeSet {
  TNetworkNoteSettings settings;
  int frames, notes, loudFrom;
};
// The sets of made-frames-notes.js: three settings on 900 frames, and a long signal of 12,000 frames whose
// first half is quiet.
const TMadeSet kMadeSets[] = {{{0.5, 0.3, 5}, 900, 150, 0},
                              {{0.3, 0.2, 10}, 900, 150, 0},
                              {{0.7, 0.45, 3}, 900, 150, 0},
                              {{0.5, 0.3, 5}, 12000, 500, 6000}};

std::vector<std::vector<TNetworkNote>> MadePackageNotes() {
  std::ifstream in(rztest::SourcePath("tests/network/reference/made-frames-notes.txt"));
  std::vector<std::vector<TNetworkNote>> expected(std::size(kMadeSets));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int set, pitch;
    TNetworkNote n;
    fields >> set >> n.start >> n.frames >> pitch >> n.amplitude;
    n.key = pitch - 21;
    expected.at(size_t(set)).push_back(n);
  }
  return expected;
}

void ExpectPackageOrder(const std::vector<TNetworkNote>& ours, const std::vector<TNetworkNote>& package) {
  ASSERT_EQ(ours.size(), package.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].start, package[i].start) << i;
    EXPECT_EQ(ours[i].frames, package[i].frames) << i;
    EXPECT_EQ(ours[i].key, package[i].key) << i;
    EXPECT_NEAR(ours[i].amplitude, package[i].amplitude, 1e-15) << i;
  }
}

// Made-up outputs that exercise every rule (rises without onsets, dips a note outlasts or not, repeated
// notes, the loudest frames left) at three settings, and a long signal whose rises the whole signal's
// scale weighs: the package's notes, in its order, exactly; from all the frames at once and from the
// streaming maker that the analysis uses, fed window by window.
TEST(NetworkNotesOfThePackageOnMadeUpFrames, AreThePackagesNotesInItsOrder) {
  const auto expected = MadePackageNotes();
  for (size_t set = 0; set < std::size(kMadeSets); ++set) {
    SCOPED_TRACE(set);
    const TMadeSet& made = kMadeSets[set];
    std::vector<float> note, onset;
    MadeFrames(made.frames, made.notes, made.loudFrom, note, onset);
    ASSERT_GT(expected[set].size(), 100u);
    ExpectPackageOrder(MakeNetworkNotes(note.data(), onset.data(), made.frames, made.settings), expected[set]);
    TNetworkNoteMaker maker(made.frames, made.settings);
    for (int first = 0; first < made.frames; first += kNetworkKeptFrames) {
      const int count = std::min(kNetworkKeptFrames, made.frames - first);
      maker.Push(first, count, note.data() + size_t(first) * 88, onset.data() + size_t(first) * 88);
    }
    ExpectPackageOrder(maker.Finish(), expected[set]);
  }
}

TEST(NetworkNotesOfThePackageOnMadeUpFrames, TheLongSignalsQuietHalfIsWeighedByTheWholeSignalsScale) {
  // Made over its quiet half alone (its own scale), the long signal's early notes are not the package's:
  // the fixture does reach the rule.
  const TMadeSet& made = kMadeSets[3];
  std::vector<float> note, onset;
  MadeFrames(made.frames, made.notes, made.loudFrom, note, onset);
  const auto alone = MakeNetworkNotes(note.data(), onset.data(), 5120, made.settings);
  std::vector<TNetworkNote> early, aloneEarly;
  const auto packageNotes = MadePackageNotes();
  for (const TNetworkNote& n : packageNotes[3])
    if (n.start + n.frames < 5000) early.push_back(n);
  for (const TNetworkNote& n : alone)
    if (n.start + n.frames < 5000) aloneEarly.push_back(n);
  ASSERT_GT(early.size(), 50u);
  size_t differ = 0;
  for (const TNetworkNote& n : aloneEarly)
    differ += std::none_of(early.begin(), early.end(), [&](const TNetworkNote& p) {
      return p.start == n.start && p.frames == n.frames && p.key == n.key;
    });
  EXPECT_GE(differ, 10u) << aloneEarly.size() << " notes alone, " << early.size() << " in the whole";
}

}  // namespace
