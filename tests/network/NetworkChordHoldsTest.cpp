// A chord's note that the network's output let go while a note struck with it goes on is held on while its
// own sound keeps up: to the first of those notes' ends, to the release of its tone, to where its tone has
// faded far under its attack, and never into a note of its key or past a note struck a key or two beside it.
#include "recognition/network/NetworkChordHolds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "recognition/network/NetworkFrames.h"

namespace chord_holds_test {

constexpr double kRate = 22050;
constexpr int kA4 = 48, kE5 = 55, kA3 = 36;  // network keys (MIDI 21 is key 0)

int Frame(double seconds) { return static_cast<int>(std::lround(seconds * kRate / kNetworkFrameHop)); }
double Seconds(int frame) { return frame * kNetworkFrameHop / kRate; }

// An A4 of three partials from 0.5 s to `to` (gain `shape` of the seconds from its start), then released
// 60 dB in 0.1 s.
std::vector<float> A4(
    double to, std::function<double(double)> shape = [](double) { return 1.0; }) {
  std::vector<float> samples(static_cast<size_t>(2.5 * kRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (t < 0.5) continue;
    const double gain = t < to ? shape(t - 0.5) : shape(to - 0.5) * std::pow(10.0, -3 * (t - to) / 0.1);
    samples[i] = static_cast<float>(
        0.4 * gain *
        (std::sin(2 * M_PI * 440 * t) + 0.5 * std::sin(2 * M_PI * 880 * t) + 0.35 * std::sin(2 * M_PI * 1320 * t)));
  }
  return samples;
}

TEST(NetworkChordHolds, ANoteTheOutputLetGoIsHeldWhileTheChordAndItsSoundGoOn) {
  // The A4 from 0.5 s, which the output held to 0.8 s, struck with notes from 0.5 s that the output holds on.
  const int start = Frame(0.5), held = Frame(0.8) - Frame(0.5);
  const auto withIt = [&](double to) { return TNetworkNote{start, Frame(to) - start, kE5, 0.6}; };
  const auto decaying = [](double dbPerSecond) {
    return [dbPerSecond](double t) { return std::pow(10.0, -dbPerSecond * t / 20); };
  };
  struct Case {
    const char* what;
    std::vector<float> samples;
    std::vector<TNetworkNote> others;
    bool byHold;
    double end;  // the A4's end in seconds
  };
  const Case cases[] = {
      {"its tone held on with the chord", A4(2.0), {withIt(1.5)}, true, 1.5},
      {"held on, the first of two notes that go on",
       A4(2.0),
       {withIt(1.5), {start + 1, Frame(1.2) - start, kA3, 0.7}},
       true,
       1.2},
      {"its tone released before the chord", A4(1.1), {withIt(1.5)}, true, 1.1},
      {"its tone dipping 6 dB for 0.05 s",
       A4(2.0, [](double t) { return t > 0.6 && t < 0.65 ? 0.5 : 1.0; }),
       {withIt(1.5)},
       true,
       1.5},
      // 25 dB under the loudest of its first frames (0.55 s) at 1.17 s; the end lies 3 frames before.
      {"its tone fading 40 dB a second", A4(2.0, decaying(40)), {withIt(1.5)}, true, 1.14},
      {"a note of its key struck at 1.0 s", A4(2.0), {withIt(1.5), {Frame(1.0), 20, kA4, 0.6}}, true, 1.0},
      {"a note a key beside struck at 1.1 s", A4(2.0), {withIt(1.5), {Frame(1.1), 20, kA4 + 1, 0.6}}, true, 1.1},
      {"a note a key beside struck before the output let go",
       A4(2.0),
       {withIt(1.5), {Frame(0.7), 20, kA4 - 2, 0.6}},
       true,
       1.5},
      {"the chord let go with it", A4(2.0), {withIt(0.82)}, true, 0.8},
      {"struck alone (the other note 3 frames later)", A4(2.0), {{start + 3, Frame(1.5) - start, kE5, 0.6}}, true, 0.8},
      {"ended by its sound's fall", A4(2.0), {withIt(1.5)}, false, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TNetworkNote> notes = {{start, held, kA4, 0.5}};
    notes.insert(notes.end(), c.others.begin(), c.others.end());
    std::vector<int> helds = {held};
    std::vector<bool> byHold = {c.byHold};
    for (const TNetworkNote& o : c.others) {
      helds.push_back(o.frames);
      byHold.push_back(false);
    }
    const std::vector<float>& samples = c.samples;
    const TNetworkSampleReader read = [&samples](float* out, long long first, int count) {
      for (int i = 0; i < count; ++i) out[i] = samples[static_cast<size_t>(first + i)];
    };
    const std::vector<TNetworkNote> written =
        HoldChordNotesWhileTheySound(notes, helds, byHold, static_cast<long long>(samples.size()), read);
    ASSERT_EQ(written.size(), notes.size());
    EXPECT_NEAR(Seconds(written[0].start + written[0].frames), c.end, 0.035);
    EXPECT_EQ(written[0].start, start);
    EXPECT_EQ(written[0].key, kA4);
    // The others keep their frames.
    for (size_t i = 1; i < notes.size(); ++i) EXPECT_EQ(written[i], notes[i]);
  }
}

}  // namespace chord_holds_test
