// Notes from the note network's frames (recognition/network/NetworkNotes.h). The notes of the package's own
// frames are compared with the package's own notes in NetworkNotesPackageTest.cpp; these cases pin the
// rules on frames made by hand, and the streaming maker of a long signal against the notes of all its frames.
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

// The notes of the frames handed to the streaming maker in pieces of `chunk` frames.
std::vector<TNetworkNote> Streamed(const TFrames& f, int chunk, const TNetworkNoteSettings& s = {}) {
  TNetworkNoteMaker maker(f.count, s);
  for (int first = 0; first < f.count; first += chunk) {
    const int n = std::min(chunk, f.count - first);
    maker.Push(first, n, f.note.data() + size_t(first) * 88, f.onset.data() + size_t(first) * 88);
  }
  return maker.Finish();
}

const TNetworkNoteSettings kSettings[] = {{}, {0.3, 0.2, 10}, {0.7, 0.45, 3}, {0.9, 0.05, 1}};

TEST(NetworkNoteMaker, GivesTheNotesOfAllTheFramesInTheirOrderHoweverTheyAreHandedOver) {
  for (int count : {3, 40, 700, 3000}) {
    for (unsigned seed : {7u, 11u}) {
      const TFrames f = MadeUpMusic(count, seed + count);
      for (const TNetworkNoteSettings& s : kSettings) {
        const auto whole = f.Notes(s);
        if (count >= 700) {
          ASSERT_GT(whole.size(), size_t(count) / 40) << count;
        }
        for (int chunk : {1, 37, 142, count}) {
          EXPECT_EQ(Streamed(f, chunk, s), whole) << count << " frames, seed " << seed << ", chunk " << chunk;
        }
      }
    }
  }
}

TEST(NetworkNoteMaker, GivesTheNotesOfAllTheFramesOnRandomSignalsThresholdsAndHandOvers) {
  // Noise of any height under keys held with dips, onsets or none, values rounded to sixteenths in every
  // third signal (ties between frames and keys), thresholds anywhere in the settings' range.
  for (unsigned seed = 1; seed <= 150; ++seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    TFrames f(1 + static_cast<int>(random() % 600));
    const float floor = 0.5f * unit(random);
    for (float& v : f.note) v = unit(random) * unit(random) * floor;
    for (float& v : f.onset) v = unit(random) * unit(random) * floor;
    for (int i = static_cast<int>(random() % 120); i > 0; --i) {
      const int key = static_cast<int>(random() % 88), start = static_cast<int>(random() % unsigned(f.count));
      const int end = std::min(f.count, start + 1 + static_cast<int>(random() % 200));
      const float level = unit(random);
      for (int t = start; t < end; ++t) f.Hold(key, t, t + 1, random() % 5 ? level : 0.4f * unit(random));
      if (random() % 2) f.Onset(key, start, unit(random));
    }
    if (seed % 3 == 0) {
      for (float& v : f.note) v = std::round(v * 16) / 16;
      for (float& v : f.onset) v = std::round(v * 16) / 16;
    }
    const TNetworkNoteSettings s{0.01 + 0.98 * unit(random), 0.01 + 0.98 * unit(random),
                                 1 + static_cast<int>(random() % 12)};
    EXPECT_EQ(Streamed(f, 1 + static_cast<int>(random() % 300), s), f.Notes(s)) << "seed " << seed;
  }
}

// Frames of a long signal: its 47 s stretches (4096 frames) and their 12 s contexts (1024 frames), where
// the notes used to be made apart, are marked by notes held across them and notes that start and end on
// their edges.
TFrames LongHeldNotes() {
  TFrames f(14000);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> noise(0.f, 0.3f);
  for (float& v : f.note) v = noise(random) * noise(random);
  for (float& v : f.onset) v = noise(random) * noise(random);
  // An organ chord held from an onset through three stretches, with dips its notes outlast (below the
  // frame threshold for nine frames, then back too gently for an onset).
  for (int key : {39, 43, 46}) {
    f.Hold(key, 300, 13200, 0.7f);
    f.Onset(key, 300, 0.8f);
    for (int dip : {4096, 8192 + 1024, 12288 - 5}) {
      f.Hold(key, dip, dip + 9, 0.25f);
      for (int r = 0; r < 4; ++r) f.Hold(key, dip + 9 + r, dip + 10 + r, 0.35f + 0.1f * float(r));
    }
  }
  // A drone that fades in with no onset: a note of its loudest frame, grown both ways for 10,000 frames.
  f.Hold(20, 1494, 11500, 0.55f);
  for (int r = 0; r < 5; ++r) f.Hold(20, 1494 + r, 1495 + r, 0.1f + 0.08f * float(r));
  f.Hold(20, 9000, 9001, 0.9f);
  // Notes that start or end on a stretch's or a context's edge, some of them repeated on one key.
  int key = 60;
  for (int edge : {1024, 4096 - 1024, 4096, 4096 + 1024, 8192 - 1, 8192, 12288 + 1}) {
    f.Hold(key, edge, edge + 600, 0.8f);
    f.Onset(key, edge, 0.9f);
    f.Hold(key + 2, edge - 500, edge, 0.75f);
    f.Onset(key + 2, edge - 500, 0.9f);
    f.Onset(key + 2, edge - 250, 0.85f);
    key += 3;
  }
  return f;
}

TEST(NetworkNoteMaker, KeepsNotesHeldAcrossTheFormerStretchesAndThoseOnTheirEdgesWhole) {
  const TFrames f = LongHeldNotes();
  const auto whole = f.Notes();
  // The chord is three notes of 12,900 frames, the drone one of 10,000 frames, as over all the frames.
  for (int key : {39, 43, 46}) {
    const auto held = std::find_if(whole.begin(), whole.end(), [&](const TNetworkNote& n) { return n.key == key; });
    ASSERT_NE(held, whole.end());
    EXPECT_EQ(held->start, 300);
    EXPECT_EQ(held->frames, 12900);
  }
  const auto drone = std::find_if(whole.begin(), whole.end(), [](const TNetworkNote& n) { return n.key == 20; });
  ASSERT_NE(drone, whole.end());
  EXPECT_EQ(drone->start, 1497);  // the first frame at or above the threshold (0.34)
  EXPECT_EQ(drone->frames, 11499 - 1497);
  for (int chunk : {1, 142, 4096, 14000}) EXPECT_EQ(Streamed(f, chunk), whole) << chunk;
  // It keeps the keys that sound and the frames just before them, not every cell.
  TNetworkNoteMaker maker(f.count, {});
  maker.Push(0, f.count, f.note.data(), f.onset.data());
  size_t sounding = 0;
  for (float v : f.note) sounding += v >= 0.3f;
  EXPECT_GE(maker.KeptCells(), sounding);
  EXPECT_LT(maker.KeptCells(), sounding * 11 / 10);
}

TEST(NetworkNoteMaker, ScalesTheRisesByTheWholeSignalsLargestOnsetAndRise) {
  // Notes rise without onsets in the first half, gently; later one rises far more sharply and another has
  // a loud onset. With each half's own scale the early rises would pass the threshold.
  TFrames f(12000);
  for (int i = 0; i < 20; ++i) {
    f.Hold(30 + i, 200 + i * 250, 400 + i * 250, 0.45f);
    f.Onset(70, 300 + i * 250, 0.6f);
    f.Hold(70, 300 + i * 250, 420 + i * 250, 0.5f);
  }
  f.Hold(25, 9000, 9200, 1.0f);
  f.Onset(80, 10000, 1.0f);
  f.Hold(80, 10000, 10100, 0.9f);
  for (const TNetworkNoteSettings& s : kSettings) EXPECT_EQ(Streamed(f, 142, s), f.Notes(s));
  // Over the whole, key 30's rise scales to 0.45 and its note grows from its loudest frame, ending before
  // its last loud frame; over the first half alone (its own scale, 0.6 / 0.5) it is an onset note.
  const auto key30 = [](const std::vector<TNetworkNote>& notes) {
    const auto n = std::find_if(notes.begin(), notes.end(), [](const TNetworkNote& x) { return x.key == 30; });
    return n == notes.end() ? TNetworkNote{} : *n;
  };
  EXPECT_EQ(key30(Streamed(f, 142)).frames, 199);
  EXPECT_EQ(key30(MakeNetworkNotes(f.note.data(), f.onset.data(), 6000, {})).frames, 200);
}

TEST(NetworkNoteMaker, RefusesFramesOutOfOrderAndAnEndBeforeTheLastFrame) {
  const TFrames f = MadeUpMusic(100, 3);
  TNetworkNoteMaker maker(100, {});
  EXPECT_THROW(maker.Push(5, 10, f.note.data(), f.onset.data()), std::logic_error);
  maker.Push(0, 50, f.note.data(), f.onset.data());
  EXPECT_THROW(maker.Finish(), std::logic_error);
}

}  // namespace
