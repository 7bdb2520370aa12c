// Which notes of neighbouring keys the written notes join into one bent note, on frames whose contour the
// test lays out: a glide whose pitch passes from one key to the next is one note; a note whose sound fades
// on its own key before a note a semitone up is struck stays apart from it, however smoothly the contour
// then moves to the new note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "recognition/network/NetworkBends.h"

namespace {

constexpr int kLowKey = 33;  // F#3
constexpr int kFrames = 80;

// The first note sounds over [firstFrom, firstTo), the second a key up over [secondFrom, kFrames - 10);
// between them both keys stay above the tracker's floor but below a note's level (a fading sound, or a
// glide between keys where neither is loud). The contour peaks `cents(frame)` above the lower key.
struct TTwoNotes {
  std::vector<float> note, contour;
};

TTwoNotes LayTwoNotes(int firstFrom, int firstTo, int secondFrom, const std::function<double(int)>& cents) {
  TTwoNotes f;
  f.note.assign(static_cast<size_t>(kFrames) * kNetworkKeys, 0.0f);
  f.contour.assign(static_cast<size_t>(kFrames) * kNetworkContourBins, 0.0f);
  for (int frame = firstFrom; frame < kFrames - 10; ++frame) {
    float* row = f.note.data() + static_cast<size_t>(frame) * kNetworkKeys;
    row[kLowKey] = frame < firstTo ? 0.6f : frame < secondFrom ? 0.2f : 0.0f;
    row[kLowKey + 1] = frame >= secondFrom ? 0.6f : frame >= firstTo ? 0.2f : 0.0f;
    const double peak = 3 * kLowKey + 1 + cents(frame) / (100.0 / 3);
    for (int b = 0; b < kNetworkContourBins; ++b)
      f.contour[static_cast<size_t>(frame) * kNetworkContourBins + static_cast<size_t>(b)] =
          static_cast<float>(0.8 * std::exp(-0.5 * (b - peak) * (b - peak) / 0.5));
  }
  return f;
}

struct TJoinCase {
  const char* what;
  std::function<double(int)> cents;  // of the frame, above the lower key
  bool oneNote;
};

TEST(NetworkGlideJoin, NotesJoinWhereThePitchPassesBetweenTheKeysAndNotWhereTheFirstFadedOnItsKey) {
  // The first note ends at frame 15, the second begins at 45 (0.35 s later).
  constexpr int kFirstFrom = 5, kFirstTo = 15, kSecondFrom = 45;
  const TJoinCase cases[] = {
      // The pitch leaves the lower key as its note ends and reaches the upper as that note begins.
      {"a glide over the gap", [](int f) { return std::clamp((f - 13) * 100.0 / 32, 0.0, 100.0); }, true},
      // It sets off as the note ends, slowly at first (a glide of two semitones a second): it stays near the
      // lower key for 10 frames, moving all the while.
      {"a glide that sets off slowly",
       [](int f) { return f < 15 ? 0.0 : std::min(100.0, 2.5 * (f - 15) + 0.06 * (f - 15) * (f - 15)); }, true},
      // The chord's F#3 fades on its key for 26 frames after its note ended; the G3 struck then pulls the
      // contour up a semitone over 4 frames, no faster than a vibrato moves.
      {"a faded note and the next struck",
       [](int f) { return f < 41 ? 3.0 * std::sin(f * 0.7) : std::min(100.0, 25.0 * (f - 40)); }, false},
  };
  for (const TJoinCase& c : cases) {
    const TTwoNotes f = LayTwoNotes(kFirstFrom, kFirstTo, kSecondFrom, c.cents);
    TNetworkBendTracker pitches;
    pitches.Push(0, kFrames, f.note.data(), f.contour.data());
    const std::vector<TNetworkNote> notes = {{kFirstFrom, kFirstTo - kFirstFrom, kLowKey, 0.6},
                                             {kSecondFrom, kFrames - 10 - kSecondFrom, kLowKey + 1, 0.6}};
    const std::vector<TNetworkBentNote> written = BendNetworkNotes(notes, pitches);
    if (c.oneNote) {
      ASSERT_EQ(written.size(), 1u) << c.what;
      EXPECT_EQ(written[0].note.start, kFirstFrom) << c.what;
      EXPECT_EQ(written[0].note.frames, kFrames - 10 - kFirstFrom) << c.what;
      EXPECT_EQ(written[0].note.key, kLowKey) << c.what;
      // Bent up to the upper key by the end of the gap.
      ASSERT_EQ(written[0].cents.size(), size_t(kFrames - 10 - kFirstFrom)) << c.what;
      EXPECT_NEAR(written[0].cents[size_t(kSecondFrom + 10 - kFirstFrom)], 100, 10) << c.what;
    } else {
      ASSERT_EQ(written.size(), 2u) << c.what;
      for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(written[i].note.start, notes[i].start) << c.what;
        EXPECT_EQ(written[i].note.frames, notes[i].frames) << c.what;
        EXPECT_EQ(written[i].note.key, notes[i].key) << c.what;
      }
    }
  }
}

}  // namespace
