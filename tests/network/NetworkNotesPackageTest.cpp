// The notes of the network's frames against the basic-pitch package's own notes (outputToNotesPoly and
// noteFramesToTime with the default thresholds, run with Node by tools/network-reference on the same
// fixtures): the same pitches and amplitudes within a thousandth; on the package's own frames as the
// reference keeps them (to 1 / 16383) the same frames, on the frames this program's network makes of the
// fixtures starts and ends within one frame.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
