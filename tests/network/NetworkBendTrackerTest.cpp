// The bend of one note as the live road makes it at the note's end, and the tracker's history dropped
// behind it, on frames whose contour the test lays out: a key's pitch is a peak of the contour.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "recognition/network/NetworkBends.h"

namespace {

constexpr int kBentKey = 46;  // G4
constexpr int kLaidFrames = 40;

// Frames in which key kBentKey sounds; its contour peaks `cents(frame)` from the key (NaN: at the key above,
// as a neighbour's pitch would read). `neighbourFrom..To`: the key above sounds too.
struct TLaidFrames {
  std::vector<float> note, contour;
};

template <typename Cents>
TLaidFrames LayBentFrames(Cents cents, int neighbourFrom, int neighbourTo) {
  TLaidFrames f;
  f.note.assign(static_cast<size_t>(kLaidFrames) * kNetworkKeys, 0.0f);
  f.contour.assign(static_cast<size_t>(kLaidFrames) * kNetworkContourBins, 0.0f);
  for (int frame = 0; frame < kLaidFrames; ++frame) {
    f.note[static_cast<size_t>(frame) * kNetworkKeys + kBentKey] = 0.6f;
    if (frame >= neighbourFrom && frame < neighbourTo) f.note[static_cast<size_t>(frame) * kNetworkKeys + kBentKey + 1] = 0.6f;
    double c = cents(frame);
    if (std::isnan(c)) c = 100;
    const double peak = 3 * kBentKey + 1 + c / (100.0 / 3);
    for (int b = 0; b < kNetworkContourBins; ++b)
      f.contour[static_cast<size_t>(frame) * kNetworkContourBins + static_cast<size_t>(b)] =
          static_cast<float>(0.8 * std::exp(-0.5 * (b - peak) * (b - peak) / 0.5));
  }
  return f;
}

TEST(NetworkBendTracker, ASoleNotesBendFollowsItsPitchAndLeavesFramesThatReadANeighbour) {
  const TNetworkNote note{0, kLaidFrames, kBentKey, 0.6};
  // A swing of 40 cents each way over 16 frames.
  const auto swing = [](int frame) { return 40 * std::sin(2 * M_PI * frame / 16.0); };
  {
    const TLaidFrames f = LayBentFrames(swing, 0, 0);
    TNetworkBendTracker pitches;
    pitches.Push(0, kLaidFrames, f.note.data(), f.contour.data());
    const std::vector<int16_t> bend = BendOfSoleNote(pitches, note, {});
    ASSERT_EQ(bend.size(), size_t(kLaidFrames));
    // Smoothed over a few frames: the swing, a little shallower, at its frames.
    for (int frame = 4; frame < kLaidFrames - 4; ++frame) EXPECT_NEAR(bend[size_t(frame)], swing(frame), 15) << frame;
  }
  // A steady note whose frames 12..27 read the key above (where a note of that key sounds): without that
  // note they bend it a semitone; with it they are filled from the frames beside, and it does not bend.
  const auto steadyButNeighbour = [](int frame) { return frame >= 12 && frame < 28 ? NAN : 0.0; };
  const TLaidFrames f = LayBentFrames(steadyButNeighbour, 10, 30);
  TNetworkBendTracker pitches;
  pitches.Push(0, kLaidFrames, f.note.data(), f.contour.data());
  const std::vector<int16_t> alone = BendOfSoleNote(pitches, note, {});
  ASSERT_EQ(alone.size(), size_t(kLaidFrames));
  EXPECT_NEAR(alone[20], 100, 5);
  EXPECT_TRUE(BendOfSoleNote(pitches, note, {TNetworkNote{10, 20, kBentKey + 1, 0.6}}).empty());
  // A neighbour that sounds elsewhere, or a note of a key three semitones away, changes nothing.
  EXPECT_EQ(BendOfSoleNote(pitches, note, {TNetworkNote{30, 10, kBentKey + 1, 0.6}, TNetworkNote{10, 20, kBentKey + 3, 0.6}}), alone);
}

// A note's bend while it sounds, its frames coming one at a time: every point is the whole note's at its
// frame, none before the three frames after it are in; a note that does not bend audibly gives none.
TEST(NetworkBendTracker, ASoundingNotesPointsAreTheWholeNotesBendAsItsFramesCome) {
  const TNetworkNote note{0, kLaidFrames, kBentKey, 0.6};
  const struct {
    const char* what;
    double (*cents)(int);
  } cases[] = {
      {"a swing", [](int frame) { return 40 * std::sin(2 * M_PI * frame / 16.0); }},
      {"a slow rise", [](int frame) { return 3.0 * frame; }},
      {"steady", [](int frame) { return frame % 3 == 0 ? 6.0 : 0.0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TLaidFrames f = LayBentFrames(c.cents, 0, 0);
    TNetworkBendTracker pitches, whole;
    whole.Push(0, kLaidFrames, f.note.data(), f.contour.data());
    const std::vector<int16_t> expected = BendOfSoleNote(whole, note, {});
    TSoundingBend sounding(kBentKey, 0);
    std::vector<std::pair<int, int16_t>> points;
    for (int frame = 0; frame < kLaidFrames; ++frame) {
      pitches.Push(frame, 1, f.note.data() + size_t(frame) * kNetworkKeys, f.contour.data() + size_t(frame) * kNetworkContourBins);
      sounding.Advance(pitches, {}, frame + 1, -1, points);
      if (!points.empty()) {
        EXPECT_LE(points.back().first, frame - TSoundingBend::kSettleFrames);
      }
    }
    sounding.Advance(pitches, {}, kLaidFrames, kLaidFrames, points);
    if (expected.empty()) {
      EXPECT_TRUE(points.empty());
      continue;
    }
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(points[i].first, int(i));
      EXPECT_EQ(points[i].second, expected[i]) << i;
    }
  }
}

TEST(NetworkBendTracker, ForgettingDropsOnlyTheFramesBefore) {
  const TLaidFrames f = LayBentFrames([](int frame) { return frame % 2 ? 20.0 : -20.0; }, 0, 0);
  TNetworkBendTracker pitches;
  pitches.Push(0, kLaidFrames, f.note.data(), f.contour.data());
  const std::vector<double> before = pitches.Deviations(0, kLaidFrames, kBentKey);
  pitches.Forget(25);
  const std::vector<double> after = pitches.Deviations(0, kLaidFrames, kBentKey);
  for (int frame = 0; frame < kLaidFrames; ++frame) {
    ASSERT_FALSE(std::isnan(before[size_t(frame)])) << frame;
    if (frame < 25) EXPECT_TRUE(std::isnan(after[size_t(frame)])) << frame;
    else EXPECT_EQ(after[size_t(frame)], before[size_t(frame)]) << frame;
  }
  // Frames pushed after it are kept as before.
  pitches.Push(kLaidFrames, 1, f.note.data(), f.contour.data());
  EXPECT_FALSE(std::isnan(pitches.Deviations(kLaidFrames, 1, kBentKey)[0]));
}

}  // namespace

// A note's curve keeps a vibrato's crests and loses only wild frames: a vibrato of +-50 cents at 6 Hz stays
// within 5 cents of its course (a median of 5 frames shaved 9 off each crest), and a steady note with one or
// two frames read 80 cents off bends not.
TEST(NetworkBendCurve, AVibratosCrestsStayAndWildFramesGo) {
  const double frameRate = 22050.0 / 256;
  std::vector<double> vibrato(60);
  for (size_t f = 0; f < vibrato.size(); ++f) vibrato[f] = 50 * std::sin(2 * M_PI * 6 * static_cast<double>(f) / frameRate);
  const std::vector<int16_t> bend = SmoothedBend(vibrato);
  ASSERT_EQ(bend.size(), vibrato.size());
  for (size_t f = 2; f + 2 < vibrato.size(); ++f) EXPECT_NEAR(bend[f], vibrato[f], 5.0) << f;
  for (const std::vector<size_t>& wild : {std::vector<size_t>{20}, std::vector<size_t>{20, 21}}) {
    std::vector<double> steady(40, 0.0);
    for (size_t f : wild) steady[f] = 80;
    EXPECT_TRUE(SmoothedBend(steady).empty()) << wild.size();
  }
}
