// A chord's note that the network heard struck but held too briefly for a note is given back with the notes
// struck with it, held as long as they were held.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/network/NetworkChordNotes.h"

namespace chord_notes_test {

constexpr int kShortestNote = 6;
constexpr int kA2 = 24, kCSharp5 = 52, kE5 = 55;  // network keys (MIDI 21 is key 0)

TEST(NetworkChordNotes, AStrikeHeldTooBrieflyIsGivenBackWithTheNotesStruckWithIt) {
  struct Case {
    const char* what;
    std::vector<TNetworkNote> notes;
    std::vector<int> held;
    TNetworkOnsetPeak peak;
    int frames;  // of the note given back; 0: none
  };
  // C sharp 5 struck at frame 100, written for 30 frames, held by the network's output for 40.
  const TNetworkNote cSharp{100, 30, kCSharp5, 0.6};
  const TNetworkOnsetPeak e5{101, kE5, 0.8, 0.45};
  const Case cases[] = {
      {"struck with it", {cSharp}, {40}, e5, 39},
      {"struck with two: the longer held", {cSharp, {99, 20, kCSharp5 - 4, 0.7}}, {40, 70}, e5, 68},
      {"held less than the shortest note", {{100, 4, kCSharp5, 0.6}}, {4}, e5, kShortestNote},
      {"a later note of its key", {cSharp, {120, 30, kE5, 0.6}}, {40, 30}, e5, 19},
      {"on a bass note's 6th partial", {cSharp, {100, 60, kE5 - 31, 0.8}}, {40, 60}, e5, 59},
      {"a weak onset", {cSharp}, {40}, {101, kE5, 0.65, 0.45}, 0},
      {"a quiet output", {cSharp}, {40}, {101, kE5, 0.8, 0.3}, 0},
      {"struck alone", {{97, 30, kCSharp5, 0.6}}, {40}, e5, 0},
      {"struck with another strike of its key", {cSharp, {106, 30, kE5, 0.6}}, {40, 30}, e5, 0},
      {"while its key sounds", {cSharp, {80, 25, kE5, 0.6}}, {40, 25}, e5, 0},
      {"an octave over a note struck with it", {cSharp, {103, 30, kE5 - 12, 0.8}}, {40, 30}, e5, 0},
      {"a twelfth over a note struck with it", {{100, 30, kE5 - 19, 0.8}}, {40}, e5, 0},
      {"two octaves over a note struck with it", {cSharp, {99, 30, kE5 - 24, 0.8}}, {40, 30}, e5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TNetworkNote> notes = c.notes;
    std::vector<int> held = c.held;
    std::vector<std::vector<TNetworkJoint>> joints(notes.size());
    AddChordNotesCutShort(notes, held, joints, {c.peak}, kShortestNote);
    ASSERT_EQ(held.size(), notes.size());
    ASSERT_EQ(joints.size(), notes.size());
    ASSERT_EQ(notes.size(), c.notes.size() + (c.frames > 0 ? 1 : 0));
    for (size_t i = 0; i < c.notes.size(); ++i) EXPECT_EQ(notes[i], c.notes[i]);
    if (c.frames == 0) continue;
    EXPECT_EQ(notes.back(), (TNetworkNote{c.peak.frame, c.frames, kE5, c.peak.loudest}));
    EXPECT_EQ(held.back(), c.frames);
    EXPECT_TRUE(joints.back().empty());
  }
}

// Each strike given back counts as a note of its key for the strikes after it: two peaks of one key a frame
// apart give one note.
TEST(NetworkChordNotes, APeakNearAStrikeGivenBackIsNotGivenBackAgain) {
  std::vector<TNetworkNote> notes = {{100, 30, kCSharp5, 0.6}, {101, 30, kA2, 0.6}};
  std::vector<int> held = {40, 40};
  std::vector<std::vector<TNetworkJoint>> joints(notes.size());
  AddChordNotesCutShort(notes, held, joints, {{101, kE5, 0.8, 0.45}, {102, kE5, 0.9, 0.5}}, kShortestNote);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes.back(), (TNetworkNote{101, 40, kE5, 0.45}));
}

}  // namespace chord_notes_test
