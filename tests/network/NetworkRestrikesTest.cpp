// Joined notes struck again after their sound ended: given back as notes of their own where the level at the
// key rises sharply after it fell, and left joined where the sound held, where only a tail lingered, or
// where the strike came before the sound fell.
#include "recognition/network/NetworkRestrikes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "recognition/network/NetworkFrames.h"

namespace restrikes {

constexpr double kRate = 22050;
constexpr int kA4 = 48;  // key of MIDI 69, 440 Hz
constexpr int kShortest = 6;

// A4 at `amplitude` wherever gain(t) says, for `seconds`.
std::vector<float> Signal(double seconds, const std::function<double(double)>& gain, double amplitude = 0.5) {
  std::vector<float> samples(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    samples[i] = static_cast<float>(amplitude * gain(t) * std::sin(2 * M_PI * 440 * t));
  }
  return samples;
}

TNetworkSampleReader ReaderOf(const std::vector<float>& samples) {
  return [&samples](float* out, long long first, int count) {
    for (int i = 0; i < count; ++i) out[i] = samples[static_cast<size_t>(first + i)];
  };
}

int Frame(double seconds) { return static_cast<int>(std::lround(seconds * kRate / kNetworkFrameHop)); }

double Between(double t, double from, double to) { return t >= from && t < to ? 1.0 : 0.0; }


TEST(NetworkRestrikes, AJoinedNoteStruckAgainAfterTheSoundFellIsGivenBack) {
  // The joined note: the network's output held it from 0.5 s to 2.5 s; notes joined into it at 1.2 s and 1.8 s.
  const TNetworkNote note{Frame(0.5), Frame(0.4), kA4, 0.6};
  const int heldEnd = Frame(2.5);
  const std::vector<TNetworkJoint> joints = {{Frame(1.2), 0.45}, {Frame(1.8), 0.35}};
  const struct {
    const char* name;
    std::function<double(double)> gain;
    std::vector<int> starts;  // the notes given back: where each starts
  } cases[] = {
      {"struck again twice after being let go",
       [](double t) { return Between(t, 0.5, 1.0) + Between(t, 1.2, 1.6) + Between(t, 1.8, 2.5); },
       {Frame(0.5), Frame(1.2), Frame(1.8)}},
      {"let go once, the second joint within the sound",
       [](double t) { return Between(t, 0.5, 1.0) + Between(t, 1.2, 2.5); },
       {Frame(0.5), Frame(1.2)}},
      {"a steady tone through both joints", [](double t) { return Between(t, 0.5, 2.5); }, {Frame(0.5)}},
      {"a room's tail, never rising again",
       [](double t) { return t < 0.5 ? 0.0 : t < 1.0 ? 1.0 : 0.25 * std::pow(10.0, -3 * (t - 1.0)); },
       {Frame(0.5)}},
      {"a louder strike while the sound still holds",
       [](double t) { return Between(t, 0.5, 2.5) * (t < 1.2 ? 0.2 : 1.0); },
       {Frame(0.5)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> samples = Signal(3.0, c.gain);
    std::vector<int> held = {heldEnd - note.start};
    const std::vector<TNetworkNote> split = SplitNotesStruckAgain(
        {note}, held, {joints}, static_cast<long long>(samples.size()), ReaderOf(samples), kShortest);
    ASSERT_EQ(split.size(), c.starts.size());
    ASSERT_EQ(held.size(), split.size());
    for (size_t i = 0; i < split.size(); ++i) {
      EXPECT_EQ(split[i].start, c.starts[i]) << i;
      EXPECT_EQ(split[i].key, kA4) << i;
      // Each holds up to the next, the last to the joined note's end; a given back note has its own level.
      const int end = i + 1 < split.size() ? split[i + 1].start : heldEnd;
      EXPECT_EQ(split[i].start + held[i], end) << i;
      EXPECT_LE(split[i].frames, held[i]) << i;
      EXPECT_EQ(split[i].amplitude, i == 0 ? note.amplitude : joints[i - 1].amplitude) << i;
    }
  }
}

TEST(NetworkRestrikes, AJointWhereANoteAHarmonicBelowIsStruckIsNoStrike) {
  // A4 let go at 1.0 s and struck again at 1.8 s; at 1.2 s an A3 (220 Hz with its 2nd partial on A4) is struck
  // and lifts the level at A4 as a strike of its own would.
  std::vector<float> samples = Signal(3.0, [](double t) { return Between(t, 0.5, 1.0) + Between(t, 1.8, 2.5); });
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    samples[i] += static_cast<float>(Between(t, 1.2, 1.6) * (0.5 * std::sin(2 * M_PI * 220 * t) +
                                                                0.3 * std::sin(2 * M_PI * 440 * t)));
  }
  const TNetworkNote note{Frame(0.5), Frame(0.4), kA4, 0.6};
  const int heldEnd = Frame(2.5);
  const std::vector<TNetworkJoint> joints = {{Frame(1.2), 0.45}, {Frame(1.8), 0.35}};
  const struct {
    const char* name;
    int key, start;       // the other note written
    bool partialJoint;    // whether the joint at 1.2 s is taken for the other note's partial
  } cases[] = {
      {"an octave below struck at the joint", kA4 - 12, Frame(1.2), true},
      {"an octave below struck 2 frames after it", kA4 - 12, Frame(1.2) + 2, true},
      {"a twelfth below struck 2 frames before it", kA4 - 19, Frame(1.2) - 2, true},
      {"two octaves below", kA4 - 24, Frame(1.2), true},
      {"an octave below struck 3 frames after it", kA4 - 12, Frame(1.2) + 3, false},
      {"a fifth below", kA4 - 7, Frame(1.2), false},
      {"an octave above", kA4 + 12, Frame(1.2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TNetworkNote other{c.start, Frame(0.4), c.key, 0.5};
    std::vector<int> held = {heldEnd - note.start, other.frames};
    const std::vector<TNetworkNote> split = SplitNotesStruckAgain(
        {note, other}, held, {joints, {}}, static_cast<long long>(samples.size()), ReaderOf(samples), kShortest);
    std::vector<int> starts;
    for (const TNetworkNote& n : split)
      if (n.key == kA4) starts.push_back(n.start);
    const std::vector<int> expected = c.partialJoint ? std::vector<int>{Frame(0.5), Frame(1.8)}
                                                     : std::vector<int>{Frame(0.5), Frame(1.2), Frame(1.8)};
    EXPECT_EQ(starts, expected);
    ASSERT_EQ(held.size(), split.size());
  }
}

TEST(NetworkRestrikes, NotesWithoutJointsOrWithAJointTooNearTheirEndStayAsTheyAre) {
  const std::vector<float> samples =
      Signal(2.0, [](double t) { return Between(t, 0.2, 0.6) + Between(t, 0.8, 0.85) + Between(t, 1.0, 1.6); });
  const long long count = static_cast<long long>(samples.size());
  const std::vector<TNetworkNote> notes = {{Frame(0.2), 10, kA4, 0.5}, {Frame(1.0), 20, kA4 + 12, 0.4},
                                           {Frame(0.2), 5, kA4 - 12, 0.3}};
  // The first note's joint lies fewer than the shortest note's frames before its held end; the second has
  // none; the third has no held frames or joints given.
  std::vector<int> held = {Frame(0.85) - Frame(0.2), 30};
  const std::vector<int> heldBefore = held;
  const std::vector<TNetworkNote> same =
      SplitNotesStruckAgain(notes, held, {{{Frame(0.8), 0.5}}, {}}, count, ReaderOf(samples), kShortest);
  ASSERT_EQ(same.size(), notes.size());
  for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(same[i], notes[i]) << i;
  ASSERT_EQ(held.size(), notes.size());
  EXPECT_EQ(held[0], heldBefore[0]);
  EXPECT_EQ(held[1], heldBefore[1]);
  EXPECT_EQ(held[2], notes[2].frames);
}

}  // namespace restrikes
