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

#include "NetworkStartTones.h"

namespace {

using namespace networktest;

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
    ExpectOnlyTheStartMoved(note, Started(samples, {note}), c.low, c.high);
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
