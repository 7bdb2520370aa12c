// Notes that start where their sound came in: a note whose sound comes in slowly and which the network
// started late moves back to where its level was already near its full level, or to where its level's
// climb began, at most a few frames; a struck note, a note whose pitch another sound already held, and a
// note right after another of its key stay.
#include "recognition/network/NetworkEarlyStarts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "recognition/network/NetworkFrames.h"

namespace {

constexpr double kSampleRate = 22050;
constexpr int kKeyA4 = 48;  // key of MIDI 69, 440 Hz

int FrameOf(double seconds) { return static_cast<int>(std::lround(seconds * kSampleRate / kNetworkFrameHop)); }
double SecondsOf(int frame) { return frame * kNetworkFrameHop / kSampleRate; }

// Samples of `seconds` of sines: {hz, from, to, amplitude, attack (s, a linear rise from silence)}.
struct TPart {
  double hz, from, to, amplitude, attack;
};
std::vector<float> Sines(double seconds, const std::vector<TPart>& parts) {
  std::vector<float> samples(static_cast<size_t>(seconds * kSampleRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    for (const TPart& p : parts) {
      if (t < p.from || t >= p.to) continue;
      const double gain = p.attack > 0 ? std::min(1.0, (t - p.from) / p.attack) : 1.0;
      samples[i] += static_cast<float>(p.amplitude * gain * std::sin(2 * M_PI * p.hz * t));
    }
  }
  return samples;
}

std::vector<TNetworkNote> Started(const std::vector<float>& samples, const std::vector<TNetworkNote>& notes) {
  return StartNotesWhereTheirSoundCameIn(notes, static_cast<long long>(samples.size()),
                                         [&samples](float* out, long long first, int count) {
                                           std::copy_n(samples.begin() + first, count, out);
                                         });
}

}  // namespace

TEST(NetworkEarlyStarts, ANoteWhoseSoundCameInSlowlyStartsWhereItSoundedAndOthersStay) {
  const struct {
    const char* name;
    std::vector<TPart> parts;
    double given;  // where the note given starts (s)
    double low, high;  // where it then starts (s)
  } cases[] = {
      // Bowed or blown in over 80 ms at 0.5 s, started by the network 58 ms late: outside an onset's 50 ms.
      {"a slow attack started late", {{440, 0.5, 1.5, 0.5, 0.08}}, 0.558, 0.5, 0.535},
      // Climbing in over 0.2 s, started 60 ms late while still 10 dB under its full level: no frame before
      // it lies near that level, but the climb through them shows where the sound came in.
      {"a sound still climbing in", {{440, 0.5, 1.5, 0.5, 0.2}}, 0.56, 0.5, 0.535},
      // A rise over 0.3 s started 0.2 s late: where it came in lies beyond the few frames read, so it stays.
      {"a far slower attack", {{440, 0.5, 1.5, 0.5, 0.3}}, 0.7, SecondsOf(FrameOf(0.7)) - 0.001, SecondsOf(FrameOf(0.7)) + 0.001},
      {"a struck tone started on time", {{440, 0.5, 1.5, 0.5, 0}}, 0.5, SecondsOf(FrameOf(0.5)) - 0.001, SecondsOf(FrameOf(0.5)) + 0.001},
      // Another sound held the pitch 6 dB under the note before it came in: nothing tells where it began.
      {"its pitch already sounding", {{440, 0.0, 1.5, 0.25, 0}, {440, 0.5, 1.5, 0.25, 0.08}}, 0.558, SecondsOf(FrameOf(0.558)) - 0.001, SecondsOf(FrameOf(0.558)) + 0.001},
      {"silence before the note", {}, 0.5, SecondsOf(FrameOf(0.5)) - 0.001, SecondsOf(FrameOf(0.5)) + 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> samples = Sines(2.0, c.parts);
    const TNetworkNote note{FrameOf(c.given), FrameOf(1.5) - FrameOf(c.given), kKeyA4, 0.6};
    const std::vector<TNetworkNote> started = Started(samples, {note});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_GE(SecondsOf(started[0].start), c.low);
    EXPECT_LE(SecondsOf(started[0].start), c.high);
    // Only the start moves: the end, the key and the level stay.
    EXPECT_EQ(started[0].start + started[0].frames, note.start + note.frames);
    EXPECT_EQ(started[0].key, note.key);
    EXPECT_EQ(started[0].amplitude, note.amplitude);
  }
}

TEST(NetworkEarlyStarts, ANoteNeverMovesIntoTheNoteBeforeOfItsKeyNorBeforeTheSignal) {
  // Two slow attacks of A4 and one of E5, each started 58 ms late; the second A4 note is given right after
  // the first (as the network's output split a held note), so it stays; the E5 note moves, as the first does.
  const std::vector<float> samples =
      Sines(2.0, {{440, 0.5, 0.9, 0.5, 0.08}, {440, 0.9, 1.5, 0.5, 0.08}, {660, 0.9, 1.5, 0.5, 0.08}});
  const std::vector<TNetworkNote> notes = {{FrameOf(0.558), FrameOf(0.9) - FrameOf(0.558) + 5, kKeyA4, 0.5},
                                           {FrameOf(0.9) + 5, 40, kKeyA4, 0.5},
                                           {FrameOf(0.958), 40, kKeyA4 + 7, 0.4}};
  const std::vector<TNetworkNote> started = Started(samples, notes);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_LT(started[0].start, notes[0].start);
  EXPECT_EQ(started[1], notes[1]);
  EXPECT_LT(started[2].start, notes[2].start);
  EXPECT_EQ(started[2].key, notes[2].key);
  // A note at the signal's first frame has nowhere to go.
  const std::vector<float> early = Sines(1.0, {{440, 0.0, 1.0, 0.5, 0.02}});
  EXPECT_EQ(Started(early, {{0, 20, kKeyA4, 0.5}})[0].start, 0);
}
