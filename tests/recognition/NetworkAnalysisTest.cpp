// Method 6 from the network's frames on: the GS rows it writes, its notes as events, and the notes that the
// note map and the search make of them (recognition/NetworkAnalysis.h). The frames are made by hand; the
// network itself runs in NetworkMethodTest.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/TNotes.h"
#include "core/halgdat.h"
#include "core/hguess.h"
#include "core/hnmap.h"
#include "recognition/AnalysisFrame.h"
#include "recognition/DetectorAnalysis.h"
#include "recognition/NetworkAnalysis.h"
#include "recognition/NoteMap.h"
#include "recognition/NoteSearch.h"
#include "recognition/SampleBeats.h"
#include "recognition/SemitoneFrequency.h"
#include "recognition/network/NetworkFrames.h"
#include "recognition/network/RunNetwork.h"

namespace {

struct THandFrames {
  int count;
  std::vector<float> note, onset;
  THandFrames(int n, float floor) : count(n), note(size_t(n) * 88, floor), onset(size_t(n) * 88, 0.f) {}
  void Hold(int key, int from, int to, float value) {
    for (int t = from; t < to; ++t) note[size_t(t) * 88 + key] = value;
  }
  void Onset(int key, int frame, float value) { onset[size_t(frame) * 88 + key] = value; }
};

// Runs the writer over a selection of `samples` samples at a time step, handing the frames over in windows;
// with the selection's sound, the refined notes follow it and the GS keeps the writer's extras.
hfguess AnalyseFrames(const THandFrames& f, long long samples, int timeTick, const TNetworkNoteSettings& s = {},
                      const std::vector<float>* sound = nullptr) {
  hfguess gs;
  TAnalysisGrid grid;
  EXPECT_TRUE(MakeAnalysisGrid(timeTick, 0, static_cast<int>(samples), static_cast<int>(samples), grid));
  gs.method = pmNetwork;
  gs.step = grid.step;
  gs.Resize(grid.rows);
  gs.selSpec.step = grid.step;
  StartAnalysisProgress(grid);
  TNetworkGsWriter writer(
      grid, s, [&](int row) { return gs.rows.Edit(static_cast<size_t>(row)).level; },
      [&](int row, int band, int16_t level) {
        gs.selSpec.items.push_back({row, static_cast<uint8_t>(band), level});
      });
  EXPECT_EQ(writer.FrameCount(), f.count);
  for (int first = 0; first < f.count; first += kNetworkKeptFrames) {
    const int n = std::min(kNetworkKeptFrames, f.count - first);
    writer.Frames(first, n, f.note.data() + size_t(first) * 88, f.onset.data() + size_t(first) * 88);
  }
  if (sound)
    writer.Sound(samples, [sound](float* out, long long first, int count) { std::copy_n(sound->begin() + first, count, out); });
  TGsNoteExtras extras = writer.Finish();
  if (sound) gs.extras = std::make_shared<const TGsNoteExtras>(std::move(extras));
  return gs;
}

std::vector<const TNote*> NotesOf(const hfguess& gs, const halgdat& settings = halgdat()) {
  static hfnmap map;
  BuildNoteMap(map, gs);
  ApplySemitoneGains(map, settings);
  AlignSemitoneDelays(map, settings);
  SearchNotes(map, settings);
  std::vector<const TNote*> notes(map.notes->notes.begin(), map.notes->notes.end());
  return notes;
}

TEST(NetworkGsWriter, EveryRowShowsTheLoudestNoteOutputOfItsFramesAtEveryTimeStep) {
  // Frame 40 of key 39 (band 36, MIDI 60) stands out; every row holds its frames' largest output.
  const long long samples = 100 * 256;
  for (int tick : {7, 10, 23, 200}) {
    SCOPED_TRACE(tick);
    THandFrames f(NetworkFrameCount(samples), 0.01f);
    f.Hold(39, 40, 41, 0.9f);
    const hfguess gs = AnalyseFrames(f, samples, tick);
    const int peakRow = static_cast<int>(40 * 256 / gs.step);  // the row whose span holds the frame's centre
    for (size_t r = 0; r < gs.rows.size(); ++r) {
      const hguess row = gs.rows[r];
      EXPECT_EQ(row.level[0], DetectorLevel(0.01f)) << r;  // every row written, to the last
      if (static_cast<int>(r) == peakRow) {
        EXPECT_EQ(row.level[36], DetectorLevel(0.9f)) << r;
      } else if (std::abs(static_cast<int>(r) - peakRow) > 1) {
        EXPECT_EQ(row.level[36], DetectorLevel(0.01f)) << r;
      }
    }
  }
}

TEST(NetworkMethodNotes, TheMapsNotesAreTheNetworksWithinARowRepeatedNotesApartAndTheFirstKept) {
  const long long samples = 150 * 256;
  THandFrames f(NetworkFrameCount(samples), 0.01f);
  f.Hold(39, 0, 40, 0.9f);  // from the very first frame
  f.Onset(39, 0, 0.9f);
  f.Hold(50, 60, 101, 0.8f);  // two notes of one key that meet
  f.Onset(50, 60, 0.9f);
  f.Onset(50, 80, 0.9f);
  f.Hold(20, 30, 71, 0.5f);  // a soft one
  f.Onset(20, 30, 0.9f);
  f.Hold(1, 100, 130, 0.9f);  // MIDI 22: below the lowest band
  f.Onset(1, 100, 0.9f);
  std::vector<TNetworkNote> expected = MakeNetworkNotes(f.note.data(), f.onset.data(), f.count, {});
  std::erase_if(expected, [](const TNetworkNote& n) { return n.key < 3 || n.key > 86; });
  ASSERT_EQ(expected.size(), 4u);
  for (int tick : {10, 7, 30}) {
    SCOPED_TRACE(tick);
    const hfguess gs = AnalyseFrames(f, samples, tick);
    const std::vector<const TNote*> notes = NotesOf(gs);
    ASSERT_EQ(notes.size(), expected.size());
    for (const TNetworkNote& n : expected) {
      const double start = n.start * 256.0, end = (n.start + n.frames) * 256.0;
      const auto found = std::find_if(notes.begin(), notes.end(), [&](const TNote* m) {
        return m->key == n.key - 3 && std::abs(m->StartTime() - start) < gs.step;
      });
      ASSERT_NE(found, notes.end()) << n.key << " " << n.start;
      EXPECT_LT(std::abs((*found)->EndTime() - end), gs.step) << n.key << " " << n.start;
      EXPECT_NEAR(VolumeToVelocity((*found)->volume), std::round(127 * n.amplitude), 1) << n.key;
      EXPECT_GE((*found)->track, 1);
      EXPECT_LE((*found)->channel, 9);
      EXPECT_TRUE(IsPlayableFlags((*found)->flags));
    }
  }
}

// Twenty notes of one key, one every 8 frames (93 ms), alike in level, at time steps from 7 ms to 200 ms:
// while a row is no longer than the notes, every note is its own MIDI note, each starting in the row of its
// onset and ending where the next begins; at longer steps every row that holds an onset starts a note,
// none overlaps another, and together they hold the key from the first onset to the last end, within a row.
TEST(NetworkMethodNotes, RepeatedNotesStayApartWhateverTheTimeStep) {
  const long long samples = 220 * 256;
  THandFrames f(NetworkFrameCount(samples), 0.01f);
  constexpr int kKey = 40, kFirst = 20, kSpacing = 8, kCount = 20;
  f.Hold(kKey, kFirst, kFirst + kSpacing * kCount, 0.8f);
  for (int i = 0; i < kCount; ++i) f.Onset(kKey, kFirst + i * kSpacing, 0.9f);
  const std::vector<TNetworkNote> network = MakeNetworkNotes(f.note.data(), f.onset.data(), f.count, {});
  ASSERT_EQ(network.size(), size_t(kCount));
  for (int tick : {7, 10, 50, 90, 93, 120, 150, 200}) {
    SCOPED_TRACE(tick);
    const hfguess gs = AnalyseFrames(f, samples, tick);
    std::vector<const TNote*> notes = NotesOf(gs);
    std::sort(notes.begin(), notes.end(), [](const TNote* a, const TNote* b) { return a->StartTime() < b->StartTime(); });
    ASSERT_FALSE(notes.empty());
    const double step = gs.step;
    for (const TNote* n : notes) {
      EXPECT_EQ(n->key, kKey - 3);
      EXPECT_NEAR(VolumeToVelocity(n->volume), std::round(127 * network[0].amplitude), 1);
    }
    for (size_t i = 1; i < notes.size(); ++i) EXPECT_LE(notes[i - 1]->EndTime(), notes[i]->StartTime()) << i;
    const double onsetSample = 256.0 * kFirst, endSample = 256.0 * (kFirst + kSpacing * kCount);
    EXPECT_LT(std::abs(notes.front()->StartTime() - onsetSample), step);
    EXPECT_LT(std::abs(notes.back()->EndTime() - endSample), step);
    for (size_t i = 1; i < notes.size(); ++i) EXPECT_LT(notes[i]->StartTime() - notes[i - 1]->EndTime(), step) << i;
    // Every row that holds an onset starts a note.
    for (int i = 0; i < kCount; ++i) {
      const int row = static_cast<int>(256.0 * (kFirst + i * kSpacing) / step);
      EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const TNote* n) {
        return std::abs(n->StartTime() - row * step) < 1.0;
      })) << "the onset of note " << i << " in row " << row;
    }
    if (step <= 256.0 * kSpacing) {
      ASSERT_EQ(notes.size(), size_t(kCount));
      for (int i = 0; i < kCount; ++i) {
        EXPECT_LT(std::abs(notes[size_t(i)]->StartTime() - 256.0 * (kFirst + i * kSpacing)), step) << i;
        EXPECT_LT(std::abs(notes[size_t(i)]->EndTime() - 256.0 * (kFirst + (i + 1) * kSpacing)), step) << i;
      }
    } else if (step >= 1.5 * 256 * kSpacing) {
      EXPECT_LT(notes.size(), size_t(kCount));  // some rows hold two onsets
    }
  }
}

TEST(NetworkMethodNotes, TheEqualizerWeighsTheVelocitiesAndABandAtZeroLosesItsNotes) {
  const long long samples = 80 * 256;
  THandFrames f(NetworkFrameCount(samples), 0.01f);
  f.Hold(39, 10, 40, 0.8f);
  f.Onset(39, 10, 0.9f);
  f.Hold(45, 10, 40, 0.8f);
  f.Onset(45, 10, 0.9f);
  const hfguess gs = AnalyseFrames(f, samples, 10);
  halgdat settings;
  int gains[kEqualizerBands];
  settings.GetEqualizer(gains);
  gains[36] = 0;
  gains[42] = 500;  // a quarter of the power
  settings.SetEqualizer(gains);
  const std::vector<const TNote*> notes = NotesOf(gs, settings);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->key, 42);
  EXPECT_NEAR(VolumeToVelocity(notes[0]->volume), std::round(127 * 0.8 * 0.25), 1);
}

TEST(NetworkMethodNotes, ANoteSearchSettingHasNoSayButOneTrackDoes) {
  const long long samples = 80 * 256;
  THandFrames f(NetworkFrameCount(samples), 0.01f);
  for (int key : {30, 34, 37, 41, 44, 48, 51, 55, 58, 62, 65})  // eleven notes at once
  {
    f.Hold(key, 10, 40, 0.8f);
    f.Onset(key, 10, 0.9f);
  }
  const hfguess gs = AnalyseFrames(f, samples, 10);
  halgdat settings;
  settings.items[apPeakVoice].SetValue(2);
  settings.items[apMinDuration].SetValue(2000);
  EXPECT_EQ(NotesOf(gs, settings).size(), 11u);
  settings.items[apSingleTrack].SetValue(1);
  for (const TNote* n : NotesOf(gs, settings)) EXPECT_EQ(n->track, 1);
}

}  // namespace

TEST(NetworkGsWriter, KeepsEachNoteAsTheNetworkHeldItForTheBeatTracker) {
  constexpr int kGsBands = 84;  // a GS row's semitone levels
  const long long samples = 150 * 256;
  THandFrames f(NetworkFrameCount(samples), 0.01f);
  f.Hold(39, 40, 100, 0.9f);  // MIDI 60
  f.Onset(39, 40, 0.9f);
  f.Hold(1, 100, 130, 0.9f);  // MIDI 22, below the bands
  f.Onset(1, 100, 0.9f);
  TAnalysisGrid grid;
  ASSERT_TRUE(MakeAnalysisGrid(10, 0, static_cast<int>(samples), static_cast<int>(samples), grid));
  std::vector<int16_t> levels(static_cast<size_t>(grid.rows) * kGsBands);
  TNetworkGsWriter writer(
      grid, {}, [&](int row) { return levels.data() + static_cast<size_t>(row) * kGsBands; },
      [](int, int, int16_t) {});
  for (int first = 0; first < f.count; first += kNetworkKeptFrames) {
    const int n = std::min(kNetworkKeptFrames, f.count - first);
    writer.Frames(first, n, f.note.data() + size_t(first) * 88, f.onset.data() + size_t(first) * 88);
  }
  const TGsNoteExtras extras = writer.Finish();
  const std::vector<TNetworkNote> made = MakeNetworkNotes(f.note.data(), f.onset.data(), f.count, {});
  ASSERT_EQ(extras.held.size(), made.size());
  ASSERT_EQ(made.size(), 2u);
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(extras.held[i].key, 21 + made[i].key);
    EXPECT_EQ(extras.held[i].start, made[i].start * 256LL);
    EXPECT_EQ(extras.held[i].end, (made[i].start + made[i].frames) * 256LL);
  }
  EXPECT_FALSE(extras.empty());
}

// A bowed A4 whose sound comes in over 80 ms from 0.5 s, which the network starts 58 ms late: the written note
// starts where its sound came in, and the beat tracker still reads it where the network heard it begin (the
// row of its onset), as it read every note before starts moved; a struck C5 stays where it was heard.
TEST(NetworkGsWriter, TheBeatTrackerReadsAMovedNoteWhereTheNetworkHeardItBegin) {
  constexpr int kA4 = 48, kC5 = 51;  // MIDI 69 and 72
  const long long samples = 2 * 22050;
  const auto frameOf = [](double seconds) { return static_cast<int>(std::lround(seconds * 22050 / kNetworkFrameHop)); };
  std::vector<float> sound(static_cast<size_t>(samples));
  for (size_t i = 0; i < sound.size(); ++i) {
    const double t = static_cast<double>(i) / 22050;
    if (t >= 0.5 && t < 1.5) sound[i] += static_cast<float>(0.5 * std::min(1.0, (t - 0.5) / 0.08) * std::sin(2 * M_PI * 440 * t));
    if (t >= 1.0 && t < 1.5) sound[i] += static_cast<float>(0.5 * std::sin(2 * M_PI * 523.25 * t));
  }
  THandFrames f(NetworkFrameCount(samples), 0.01f);
  const int heardA = frameOf(0.558), heardC = frameOf(1.0);
  f.Hold(kA4, heardA, frameOf(1.5), 0.9f);
  f.Onset(kA4, heardA, 0.9f);
  f.Hold(kC5, heardC, frameOf(1.5), 0.9f);
  f.Onset(kC5, heardC, 0.9f);
  TNetworkNoteSettings settings;
  settings.refined = true;
  for (int tick : {5, 10, 30}) {
    SCOPED_TRACE(tick);
    const hfguess gs = AnalyseFrames(f, samples, tick, settings, &sound);
    ASSERT_TRUE(gs.extras);
    const double step = gs.step;
    static hfnmap map;
    BuildNoteMap(map, gs);
    SearchNotes(map, halgdat());
    const TNote* a = nullptr;
    for (const TNote* n : map.notes->notes)
      if (n->key + 24 == 69) a = n;
    ASSERT_NE(a, nullptr);
    // Written where the sound came in: at least a row before the row of the network's onset.
    const double heardRowStart = std::floor(heardA * 256.0 / step) * step;
    EXPECT_LE(a->StartTime(), heardRowStart - step + 1);
    const std::vector<BeatNote> read = TrackedBeatNotes(*map.notes, gs.extras.get());
    ASSERT_EQ(read.size(), map.notes->notes.size());
    for (size_t i = 1; i < read.size(); ++i) EXPECT_LE(read[i - 1].start, read[i].start);
    const auto readA = std::find_if(read.begin(), read.end(), [](const BeatNote& n) { return n.key == 69; });
    const auto readC = std::find_if(read.begin(), read.end(), [](const BeatNote& n) { return n.key == 72; });
    ASSERT_NE(readA, read.end());
    ASSERT_NE(readC, read.end());
    EXPECT_NEAR(readA->start * AnalysisRate, heardRowStart, 1.0);
    EXPECT_NEAR(readA->end, 1.5, 0.03);  // the network's hold of it, found from where it was heard
    EXPECT_NEAR(readC->start * AnalysisRate, std::floor(heardC * 256.0 / step) * step, 1.0);
  }
}

// A C5 whose sound rings on unchanged after its key was let go at 0.8 s, and which the network's output holds
// to 1.3 s: where the next note of its line is struck at 0.8 s, a step or a fifth above, the written C5 ends
// there; a wider leap (another voice) or a note struck with it (a chord) leaves it to end where its sound
// stops.
TEST(NetworkMethodNotes, ANoteEndsWhereTheNextNoteOfItsLineIsStruck) {
  constexpr int kC5 = 51;  // MIDI 72
  const long long samples = 2 * 22050;
  const auto frameOf = [](double seconds) {
    return static_cast<int>(std::lround(seconds * 22050 / kNetworkFrameHop));
  };
  const struct {
    const char* name;
    int semitones;  // from C5 to the struck note
    double at;      // when it is struck (s)
    bool ends;      // whether C5 ends a frame before it
  } cases[] = {
      {"a step up", 2, 0.8, true},
      {"a fifth up", 7, 0.8, true},
      {"a sixth up: another voice", 9, 0.8, false},
      {"struck with it", 2, 0.33, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double hz = 523.25 * std::pow(2.0, c.semitones / 12.0);
    std::vector<float> sound(static_cast<size_t>(samples));
    for (size_t i = 0; i < sound.size(); ++i) {
      const double t = static_cast<double>(i) / 22050;
      if (t >= 0.3 && t < 1.3) sound[i] += static_cast<float>(0.5 * std::sin(2 * M_PI * 523.25 * t));
      if (t >= c.at && t < 1.6) sound[i] += static_cast<float>(0.5 * std::sin(2 * M_PI * hz * t));
    }
    THandFrames f(NetworkFrameCount(samples), 0.01f);
    f.Hold(kC5, frameOf(0.3), frameOf(1.3), 0.9f);
    f.Onset(kC5, frameOf(0.3), 0.9f);
    f.Hold(kC5 + c.semitones, frameOf(c.at), frameOf(1.6), 0.9f);
    f.Onset(kC5 + c.semitones, frameOf(c.at), 0.9f);
    TNetworkNoteSettings settings;
    settings.refined = true;
    const hfguess gs = AnalyseFrames(f, samples, 5, settings, &sound);
    const std::vector<const TNote*> notes = NotesOf(gs);
    const auto c5 = std::find_if(notes.begin(), notes.end(), [](const TNote* n) { return n->key + 24 == 72; });
    const auto struck =
        std::find_if(notes.begin(), notes.end(), [&](const TNote* n) { return n->key + 24 == 72 + c.semitones; });
    ASSERT_NE(c5, notes.end());
    ASSERT_NE(struck, notes.end());
    EXPECT_NEAR((*c5)->StartTime(), frameOf(0.3) * 256.0, gs.step);
    EXPECT_NEAR((*struck)->StartTime(), c.at * 22050, 0.05 * 22050);  // within an onset's 50 ms
    if (c.ends)
      EXPECT_NEAR((*c5)->EndTime(), (frameOf(c.at) - 1) * 256.0, gs.step + 1);
    else
      EXPECT_GT((*c5)->EndTime(), 1.2 * 22050);
  }
}

// Two square waves an octave apart, C3 and C4 from 0.3 s to 1.8 s. The network reads C4 as C3's 2nd partial:
// its note output there stays low under an onset peak (0.15 under 0.7, which makes no note), or follows C3's
// at a steady share (0.5 under an onset of 0.6, which the harmonic rule drops). The recording shows C3's 4th
// partial silent under its 2nd and 6th, so C4 is written either way; over a sawtooth C3 alone, whose 2nd
// partial gives the same outputs, it is not.
TEST(NetworkMethodNotes, AnOctaveOfTwoSquareWavesIsWritten) {
  constexpr int kC3 = 27, kC4 = 39;  // MIDI 48 and 60
  const long long samples = static_cast<long long>(2.2 * 22050);
  const auto frameOf = [](double seconds) {
    return static_cast<int>(std::lround(seconds * 22050 / kNetworkFrameHop));
  };
  const struct {
    const char* name;
    bool square;         // square waves an octave apart, or a sawtooth C3 alone
    float output, onset;  // the network's at C4
    bool written;
  } cases[] = {
      {"square waves, an onset peak and no note output", true, 0.15f, 0.7f, true},
      {"square waves, the output a steady share of C3's", true, 0.5f, 0.6f, true},
      {"a sawtooth, an onset peak and no note output", false, 0.15f, 0.7f, false},
      {"a sawtooth, the output a steady share of C3's", false, 0.5f, 0.6f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> sound(static_cast<size_t>(samples));
    for (size_t i = 0; i < sound.size(); ++i) {
      const double t = static_cast<double>(i) / 22050;
      if (t < 0.3 || t >= 1.8) continue;
      double v = 0;
      for (int h = 1; h * 130.81 < 10500; ++h) {
        if (c.square)
          v += (h % 2 == 1 ? 1.0 / h : 0.0) * (std::sin(2 * M_PI * h * 130.81 * t) + std::sin(2 * M_PI * h * 261.63 * t));
        else
          v += std::sin(2 * M_PI * h * 130.81 * t) / h;
      }
      sound[i] = static_cast<float>(0.25 * v);
    }
    THandFrames f(NetworkFrameCount(samples), 0.01f);
    f.Hold(kC3, frameOf(0.3), frameOf(1.8), 0.9f);
    f.Onset(kC3, frameOf(0.3), 0.9f);
    f.Hold(kC4, frameOf(0.3), frameOf(1.8), c.output);
    f.Onset(kC4, frameOf(0.3), c.onset);
    TNetworkNoteSettings settings;
    settings.refined = true;
    const hfguess gs = AnalyseFrames(f, samples, 5, settings, &sound);
    const std::vector<const TNote*> notes = NotesOf(gs);
    const auto c3 = std::find_if(notes.begin(), notes.end(), [](const TNote* n) { return n->key + 24 == 48; });
    const auto c4 = std::find_if(notes.begin(), notes.end(), [](const TNote* n) { return n->key + 24 == 60; });
    ASSERT_NE(c3, notes.end());
    EXPECT_EQ(notes.size(), c.written ? 2u : 1u);
    if (!c.written) continue;
    if (c4 == notes.end()) {
      ADD_FAILURE() << "C4 not written";
      continue;
    }
    EXPECT_NEAR((*c4)->StartTime(), 0.3 * 22050, 0.05 * 22050);  // within an onset's 50 ms
    EXPECT_GT((*c4)->EndTime(), 1.6 * 22050);
  }
}

TEST(BeatNotes, EachNoteTakesTheEndOfTheNetworksHoldOfItsKeyAndStart) {
  using Held = TGsNoteExtras::THeldNote;
  const auto at = [](double seconds) { return static_cast<int64_t>(std::llround(seconds * AnalysisRate)); };
  const std::vector<Held> held = {
      {at(0.99), at(2.0), 60},  // C4 held to 2 s, its written note cut where the sound fell
      {at(1.02), at(1.5), 64},  // E4, written a little later than held
      {at(3.00), at(3.2), 60},  // a later C4
      {at(4.00), at(4.8), 67},  // G4 held; the note nearest in start wins
      {at(4.05), at(4.3), 67},
  };
  struct Case {
    const char* what;
    BeatNote note;
    double end;
  };
  const Case cases[] = {
      {"cut by its sound: the hold's end", {1.0, 1.2, 60, 1.0f}, 2.0},
      {"written late by a row: the hold's end", {1.04, 1.1, 64, 1.0f}, 1.5},
      {"a second strike split off: no hold of its own", {1.5, 1.9, 60, 1.0f}, 1.9},
      {"another key at the same time keeps its end", {1.0, 1.3, 62, 1.0f}, 1.3},
      {"more than 30 ms from any hold keeps its end", {3.05, 3.4, 60, 1.0f}, 3.4},
      {"the nearest start of two", {4.04, 4.2, 67, 1.0f}, 4.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BeatNote> notes{c.note};
    HoldBeatNotes(notes, held);
    EXPECT_NEAR(notes[0].end, c.end, 1e-4);
    EXPECT_EQ(notes[0].start, c.note.start);
  }
}
