// Notes that start before their sound comes in: a note the network started 80 ms before its tone arrived at
// the key moves on to where the tone's level leaps in; a note whose own start rises as steeply as the later
// leap (a note struck again soon after), a tone on time, silence and a note that would keep too few frames
// of its own stay.
#include "recognition/network/NetworkLateStarts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NetworkStartTones.h"

namespace latestarts {

using namespace networktest;

std::vector<TNetworkNote> Started(const std::vector<float>& samples, const std::vector<TNetworkNote>& notes) {
  return StartNotesWhereTheirSoundLeapsIn(notes, static_cast<long long>(samples.size()),
                                          [&samples](float* out, long long first, int count) {
                                            std::copy_n(samples.begin() + first, count, out);
                                          });
}

TEST(NetworkLateStarts, ANoteStartedBeforeItsToneCameInStartsWhereItsLevelLeaps) {
  const struct {
    const char* name;
    std::vector<TPart> parts;
    double low, high;  // where the note given at 0.5 s then starts (s)
  } cases[] = {
      // The tone comes in at 0.58 s, 80 ms after the note's start: outside an onset's 50 ms.
      {"a tone 80 ms after the start", {{440, 0.58, 1.5, 0.5}}, 0.55, 0.61},
      // A sound at the pitch 28 dB under the tone before it: the start rises nothing, the tone 28 dB.
      {"a tone over a quiet sound at its pitch", {{440, 0.0, 1.5, 0.02}, {440, 0.58, 1.5, 0.5}}, 0.55, 0.61},
      // Over a sound at its pitch, struck 14 dB up at the start and again 20 dB up 80 ms later: the leap is
      // not far above the start's own rise, and the first strike keeps its note.
      {"a note struck again", {{440, 0.0, 1.5, 0.01}, {440, 0.5, 1.5, 0.04}, {440, 0.58, 1.5, 0.45}}, SecondsOf(FrameOf(0.5)) - 0.001, SecondsOf(FrameOf(0.5)) + 0.001},
      {"a tone on time", {{440, 0.5, 1.5, 0.5}}, SecondsOf(FrameOf(0.5)) - 0.001, SecondsOf(FrameOf(0.5)) + 0.001},
      // The tone comes in 0.2 s late: beyond the frames read.
      {"a tone far later", {{440, 0.7, 1.5, 0.5}}, SecondsOf(FrameOf(0.5)) - 0.001, SecondsOf(FrameOf(0.5)) + 0.001},
      {"silence", {}, SecondsOf(FrameOf(0.5)) - 0.001, SecondsOf(FrameOf(0.5)) + 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> samples = Sines(2.0, c.parts);
    const TNetworkNote note{FrameOf(0.5), FrameOf(1.5) - FrameOf(0.5), kKeyA4, 0.6};
    ExpectOnlyTheStartMoved(note, Started(samples, {note}), c.low, c.high);
  }
}

TEST(NetworkLateStarts, ANoteKeepsFramesOfItsOwnAfterItsNewStart) {
  // Tones come in at 0.58 s at A4 and E5. The A4 note given at 0.5 s and held to 0.7 s moves on to them; the
  // E5 note given at 0.5 s ends as its tone comes in, with no frames of its own after the leap: it stays.
  const std::vector<float> samples = Sines(2.0, {{440, 0.58, 1.5, 0.5}, {660, 0.58, 1.5, 0.5}});
  const std::vector<TNetworkNote> notes = {{FrameOf(0.5), FrameOf(0.7) - FrameOf(0.5), kKeyA4, 0.5},
                                           {FrameOf(0.5), FrameOf(0.58) - FrameOf(0.5), kKeyA4 + 7, 0.4}};
  const std::vector<TNetworkNote> started = Started(samples, notes);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_GE(SecondsOf(started[0].start), 0.55);
  EXPECT_EQ(started[0].start + started[0].frames, notes[0].start + notes[0].frames);
  EXPECT_EQ(started[1], notes[1]);
}

// The levels of many notes' spans, read through one reader, are each span's levels read on its own: keys
// visited again, a span reaching before the signal and one past its end.
TEST(NetworkLateStarts, LevelsOfManySpansAreEachSpansOwn) {
  const std::vector<float> samples = Sines(1.0, {{440, 0.1, 0.9, 0.5}, {660, 0.3, 0.6, 0.2}, {110, 0.0, 1.0, 0.05}});
  const TNetworkSampleReader read = [&samples](float* out, long long first, int count) {
    std::copy_n(samples.begin() + first, count, out);
  };
  const long long count = static_cast<long long>(samples.size());
  const std::vector<TNetworkLevelSpan> spans = {{kKeyA4, 5, 40},  {kKeyA4 + 7, -6, 30}, {kKeyA4, 70, 20},
                                                {kKeyA4 - 24, 0, 90}, {kKeyA4 + 7, 80, 20}, {kKeyA4, 20, 1}};
  const std::vector<std::vector<float>> levels = NetworkKeyLevelsOfSpans(spans, count, read);
  ASSERT_EQ(levels.size(), spans.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(levels[i], NetworkKeyLevels(spans[i].key, spans[i].first, spans[i].count, count, read));
  }
  // The tones' own levels tell the keys apart (a sine of 0.5 reads 6 dB under full scale).
  EXPECT_NEAR(levels[0][30], -6.0, 1.0);
  EXPECT_LT(levels[1][0], -60.0);
}

}  // namespace latestarts
