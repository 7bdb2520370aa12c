// Notes from the note network's frames (recognition/network/NetworkNotes.h). The notes of the package's own
// frames are compared with the package's own notes in NetworkNotesPackageTest.cpp; these cases pin the
// rules on frames made by hand, and the stretches of a long signal against the notes of all its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "recognition/network/NetworkNotes.h"

void PrintTo(const TNetworkNote& n, std::ostream* out) {
  *out << "{" << n.start << "+" << n.frames << " key " << n.key << " " << n.amplitude << "}";
}

namespace {

struct TFrames {
  int count;
  std::vector<float> note, onset;
  explicit TFrames(int n) : count(n), note(size_t(n) * 88, 0.f), onset(size_t(n) * 88, 0.f) {}
  // Note output `value` on a key over frames [from, to).
  void Hold(int key, int from, int to, float value) {
    for (int t = from; t < to; ++t) note[size_t(t) * 88 + key] = value;
  }
  void Onset(int key, int frame, float value) { onset[size_t(frame) * 88 + key] = value; }
  std::vector<TNetworkNote> Notes(const TNetworkNoteSettings& s = {}) const {
    return MakeNetworkNotes(note.data(), onset.data(), count, s);
  }
};

std::vector<TNetworkNote> ByStart(std::vector<TNetworkNote> notes) {
  std::sort(notes.begin(), notes.end(), [](const TNetworkNote& a, const TNetworkNote& b) {
    return a.start != b.start ? a.start < b.start : a.key < b.key;
  });
  return notes;
}

TEST(NetworkNotes, AnOnsetStartsANoteThatLastsWhileItsKeySoundsAndSpendsTheKeysBesideIt) {
  TFrames f(100);
  f.Hold(40, 10, 41, 0.9f);
  f.Hold(41, 10, 41, 0.45f);  // the key beside it: spent by the note, so no note of its own
  f.Onset(40, 10, 0.9f);
  const auto notes = f.Notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].start, 10);
  EXPECT_EQ(notes[0].frames, 31);  // through the last frame at or above the threshold
  EXPECT_EQ(notes[0].key, 40);
  EXPECT_DOUBLE_EQ(notes[0].amplitude, double(0.9f));
}

TEST(NetworkNotes, AtOneFrameTheHigherKeysOnsetIsTakenFirstAndSpendsTheKeyBelow) {
  TFrames f(100);
  f.Hold(40, 10, 41, 0.9f);
  f.Hold(41, 10, 41, 0.6f);  // rises by 0.6: an onset of its own once scaled
  f.Onset(40, 10, 0.9f);
  const auto notes = f.Notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].key, 41);
  EXPECT_DOUBLE_EQ(notes[0].amplitude, double(0.6f));
}

TEST(NetworkNotes, RepeatedNotesOfOneKeyStayApartTheEarlierEndingWhereTheLaterBegins) {
  TFrames f(100);
  f.Hold(30, 10, 60, 0.8f);
  f.Onset(30, 10, 0.9f);
  f.Onset(30, 35, 0.7f);
  const auto notes = ByStart(f.Notes());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].start, 10);
  EXPECT_EQ(notes[0].start + notes[0].frames, 35);
  EXPECT_EQ(notes[1].start, 35);
  EXPECT_EQ(notes[1].start + notes[1].frames, 60);
}

TEST(NetworkNotes, NotesOfTheMinimumLengthOrShorterAreDropped) {
  for (int frames : {5, 6, 9, 10, 11}) {
    TFrames f(60);
    f.Hold(20, 10, 10 + frames, 0.9f);
    f.Onset(20, 10, 0.9f);
    TNetworkNoteSettings s;
    s.minNoteFrames = 8;
    const auto notes = f.Notes(s);
    // Notes over 8 frames stay; a shorter one is dropped, and what is left of it is shorter still.
    EXPECT_EQ(notes.size(), frames > 8 ? 1u : 0u) << frames;
  }
}

TEST(NetworkNotes, AKeyThatSoundsWithoutAnyOnsetAnywhereGrowsANoteFromItsLoudestFrame) {
  // No onset output at all: the rises scale to nothing, and the held key becomes a note of its own that
  // ends, as the package's does, before its last frame above the threshold.
  TFrames f(100);
  f.Hold(50, 20, 61, 0.8f);
  f.Hold(50, 40, 41, 0.95f);
  const auto notes = f.Notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].start, 20);
  EXPECT_EQ(notes[0].frames, 40);
  EXPECT_EQ(notes[0].key, 50);
}

TEST(NetworkNotes, ASharpRiseOfTheNoteOutputStandsInForAnOnset) {
  // Key 60's onset sets the scale; key 20 rises sharply with no onset output and becomes a note from its
  // rise, not from its loudest frame.
  TFrames f(120);
  f.Hold(60, 5, 30, 0.9f);
  f.Onset(60, 5, 0.9f);
  f.Hold(20, 50, 53, 0.3f);
  f.Hold(20, 53, 90, 0.9f);
  f.Hold(20, 80, 81, 0.99f);
  const auto notes = ByStart(f.Notes());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].key, 20);
  EXPECT_EQ(notes[1].start, 53);
  EXPECT_EQ(notes[1].start + notes[1].frames, 90);
}

TEST(NetworkNotes, SilenceAndNoFramesGiveNoNotes) {
  TFrames silent(50);
  EXPECT_TRUE(silent.Notes().empty());
  EXPECT_TRUE(MakeNetworkNotes(nullptr, nullptr, 0, {}).empty());
}

// Frames that look like music: keys that sound for a while with onsets, noise under them.
TFrames MadeUpMusic(int count, unsigned seed) {
  TFrames f(count);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(0.f, 0.35f), level(0.35f, 1.f);
  for (float& v : f.note) v = noise(random) * noise(random);
  for (float& v : f.onset) v = noise(random) * noise(random);
  std::uniform_int_distribution<int> key(10, 70), length(3, 400), start(0, count - 1);
  for (int i = 0; i < count / 8; ++i) {
    const int k = key(random), s = start(random), e = std::min(count, s + length(random));
    f.Hold(k, s, e, level(random));
    if (i % 3) f.Onset(k, s, level(random));
  }
  return f;
}

std::vector<TNetworkNote> Streamed(const TFrames& f, int stretch, int context, int chunk) {
  std::vector<TNetworkNote> out;
  TNetworkNoteMaker maker(
      f.count, {}, [&](const std::vector<TNetworkNote>& notes) { out.insert(out.end(), notes.begin(), notes.end()); },
      stretch, context);
  for (int first = 0; first < f.count; first += chunk) {
    const int n = std::min(chunk, f.count - first);
    maker.Push(first, n, f.note.data() + size_t(first) * 88, f.onset.data() + size_t(first) * 88);
  }
  maker.Finish();
  return out;
}

TEST(NetworkNoteMaker, ASignalOfOneStretchGivesTheNotesOfAllItsFramesHoweverTheyAreHandedOver) {
  const TFrames f = MadeUpMusic(700, 7);
  const auto whole = ByStart(f.Notes());
  ASSERT_GT(whole.size(), 40u);
  for (int chunk : {1, 142, 700}) EXPECT_EQ(Streamed(f, 600, 100, chunk), whole) << chunk;
}

TEST(NetworkNoteMaker, StretchesOfALongSignalKeepTheNotesOfTheWholeAndDoNotDependOnTheHandOver) {
  // Contexts as long as the longest note: every note is made as over all the frames.
  const TFrames f = MadeUpMusic(3000, 11);
  const auto whole = ByStart(f.Notes());
  const auto streamed = Streamed(f, 500, 450, 142);
  EXPECT_EQ(streamed, Streamed(f, 500, 450, 37));
  size_t same = 0;
  for (const TNetworkNote& n : streamed) same += std::count(whole.begin(), whole.end(), n);
  // Only where the onset scale of a stretch differs from the whole's may a note differ.
  EXPECT_GE(same, whole.size() * 95 / 100) << streamed.size() << " " << whole.size();
  EXPECT_LE(streamed.size(), whole.size() * 105 / 100);
}

TEST(NetworkNoteMaker, RefusesFramesOutOfOrderAndAnEndBeforeTheLastFrame) {
  const TFrames f = MadeUpMusic(100, 3);
  TNetworkNoteMaker maker(100, {}, [](const std::vector<TNetworkNote>&) {});
  EXPECT_THROW(maker.Push(5, 10, f.note.data(), f.onset.data()), std::logic_error);
  maker.Push(0, 50, f.note.data(), f.onset.data());
  EXPECT_THROW(maker.Finish(), std::logic_error);
}

}  // namespace
