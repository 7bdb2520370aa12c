// The beat tracker on sounds made here: clicks at steady and changing tempi, accented in bars of 3 and 4,
// divided in three (6/8), starting with a pickup; and sounds with no beat (silence, noise, one note, a
// moment of clicks), which give "no beat found" or a finite grid, never a tempo of 0 or infinity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "recognition/beat/BeatTracker.h"
#include "recognition/beat/NoteMetre.h"
#include "tests/recognition_beat/ShuffleNotes.h"
#include "tests/recognition_beat/SlowAirNotes.h"
#include "tests/recognition_beat/SlowPieceNotes.h"

namespace {

constexpr double kRate = 22050;

// A short click: a tone of `hz` dying away in a few milliseconds.
void AddClick(std::vector<float>& signal, double at, double hz, float loudness) {
  const size_t first = static_cast<size_t>(at * kRate);
  for (size_t i = 0; i < 600 && first + i < signal.size(); ++i)
    signal[first + i] += loudness * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kRate) * std::exp(-static_cast<double>(i) / 80.0));
}

struct Clicks {
  std::vector<float> signal;
  std::vector<double> beats;
};

// Beats from `first` on at `bpm(t)` beats a minute for `seconds`; the beat that `downbeatOf` says starts a
// bar gets a low thump under its click; `subdivision` quieter clicks divide each beat.
Clicks MakeClicks(double seconds, const std::function<double(double)>& bpm, int group, int firstCount = 1,
                  int subdivision = 1, double first = 0.3) {
  Clicks c;
  c.signal.assign(static_cast<size_t>(seconds * kRate), 0.0f);
  int count = firstCount - 1;
  for (double t = first; t < seconds - 0.3; t += 60.0 / bpm(t), ++count) {
    c.beats.push_back(t);
    const bool downbeat = count % group == 0;
    AddClick(c.signal, t, 1800, 0.5f);
    if (downbeat) AddClick(c.signal, t, 90, 0.9f);
    else AddClick(c.signal, t, 300, 0.3f);
    for (int s = 1; s < subdivision; ++s) AddClick(c.signal, t + s * 60.0 / bpm(t) / subdivision, 2600, 0.25f);
  }
  return c;
}

// The share of true beats with a found beat within 70 ms (each found beat matched once), and the share of
// found beats that match, as one F-measure.
double FMeasure(const std::vector<double>& truth, const std::vector<double>& found) {
  if (truth.empty() || found.empty()) return 0;
  std::vector<bool> used(found.size(), false);
  size_t hits = 0;
  for (double t : truth) {
    for (size_t j = 0; j < found.size(); ++j) {
      if (!used[j] && std::abs(found[j] - t) <= 0.07) {
        used[j] = true;
        ++hits;
        break;
      }
    }
  }
  const double precision = double(hits) / found.size(), recall = double(hits) / truth.size();
  return hits == 0 ? 0 : 2 * precision * recall / (precision + recall);
}

// Tracks notes alone (a silent signal) whose true beats are dotted quarters at `bpm` a minute, and checks
// that they come out in 6/8 at that beat.
BeatTrack TrackSixEightFromNotes(const std::vector<BeatNote>& notes, const std::vector<double>& beats, double bpm) {
  const std::vector<float> silence(static_cast<size_t>((beats.back() + 1.5) * kRate), 0.0f);
  const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &notes);
  EXPECT_TRUE(track.found);
  EXPECT_EQ(track.meter, (Meter{6, 8}));
  EXPECT_NEAR(track.tempo, 1.5 * bpm, 0.05 * 1.5 * bpm);
  EXPECT_GT(FMeasure(beats, track.beats), 0.9);
  return track;
}

TEST(BeatTracker, SteadyClicksGiveTheirBeatsAndTempo) {
  for (double bpm : {72.0, 96.0, 120.0, 141.0, 176.0}) {
    SCOPED_TRACE(bpm);
    const Clicks c = MakeClicks(30, [&](double) { return bpm; }, 4);
    const BeatTrack track = TrackBeats(c.signal.data(), c.signal.size(), kRate);
    ASSERT_TRUE(track.found);
    EXPECT_NEAR(track.tempo, bpm, 0.02 * bpm);
    EXPECT_GT(FMeasure(c.beats, track.beats), 0.97);
    const TempoMap map = track.Map();
    EXPECT_NEAR(map.MainTempo(), bpm, 0.02 * bpm);
  }
}

TEST(BeatTracker, FollowsATempoThatDriftsOrChanges) {
  struct Case {
    const char* name;
    std::function<double(double)> bpm;
  };
  const std::vector<Case> cases = {
      {"accelerating 90 to 150", [](double t) { return 90.0 + 60.0 * t / 40.0; }},
      {"slowing 140 to 100", [](double t) { return 140.0 - 40.0 * t / 40.0; }},
      {"a change from 100 to 130", [](double t) { return t < 20 ? 100.0 : 130.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clicks clicks = MakeClicks(40, c.bpm, 4);
    const BeatTrack track = TrackBeats(clicks.signal.data(), clicks.signal.size(), kRate);
    ASSERT_TRUE(track.found);
    EXPECT_GT(FMeasure(clicks.beats, track.beats), 0.9);
  }
}

TEST(BeatTracker, MeterAndFirstDownbeatFromAccentsAndSubdivisions) {
  struct Case {
    const char* name;
    int group, firstCount, subdivision;
    double bpm;
    Meter meter;
  };
  const std::vector<Case> cases = {
      {"4/4", 4, 1, 1, 110, {4, 4}},
      {"3/4", 3, 1, 1, 130, {3, 4}},
      {"4/4 with a pickup of two beats", 4, 3, 1, 100, {4, 4}},
      {"3/4 with a pickup of one beat", 3, 3, 1, 140, {3, 4}},
      {"6/8", 2, 1, 3, 140, {6, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clicks clicks = MakeClicks(30, [&](double) { return c.bpm; }, c.group, c.firstCount, c.subdivision);
    const BeatTrack track = TrackBeats(clicks.signal.data(), clicks.signal.size(), kRate);
    ASSERT_TRUE(track.found);
    EXPECT_EQ(track.meter, c.meter);
    ASSERT_LT(track.firstDownbeat, track.beats.size());
    // The first downbeat found is a true downbeat: a whole number of bars from the first true one.
    const int firstTrue = (c.group - (c.firstCount - 1)) % c.group;
    const double downbeat = track.beats[track.firstDownbeat];
    size_t nearest = 0;
    for (size_t i = 0; i < clicks.beats.size(); ++i)
      if (std::abs(clicks.beats[i] - downbeat) < std::abs(clicks.beats[nearest] - downbeat)) nearest = i;
    EXPECT_LT(std::abs(clicks.beats[nearest] - downbeat), 0.05);
    EXPECT_EQ((static_cast<int>(nearest) - firstTrue) % c.group, 0) << nearest;
    // 6/8's beat is the dotted quarter: the tempo in quarter notes is 1.5 times the beats a minute.
    EXPECT_NEAR(track.tempo, c.bpm * c.meter.BeatQuarters(), 0.02 * c.bpm * c.meter.BeatQuarters());
  }
}

TEST(BeatTracker, NoBeatInSilenceOrNoiseAndNoNonsenseFromOneNote) {
  std::mt19937 rng(11);
  std::normal_distribution<float> gauss(0.0f, 0.3f);
  std::vector<float> noise(static_cast<size_t>(20 * kRate));
  for (float& s : noise) s = gauss(rng);
  std::vector<float> note(static_cast<size_t>(10 * kRate));
  for (size_t i = 0; i < note.size(); ++i)
    note[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 220 * i / kRate) * std::exp(-double(i) / kRate));
  const std::vector<std::pair<const char*, std::vector<float>>> sounds = {
      {"nothing", {}},
      {"a few samples", std::vector<float>(100, 0.5f)},
      {"silence", std::vector<float>(static_cast<size_t>(30 * kRate), 0.0f)},
      {"noise", noise},
  };
  for (const auto& [name, samples] : sounds) {
    SCOPED_TRACE(name);
    const BeatTrack track = TrackBeats(samples.data(), samples.size(), kRate);
    EXPECT_FALSE(track.found);
    EXPECT_TRUE(track.beats.empty());
    const TempoMap map = track.Map();
    EXPECT_TRUE(std::isfinite(map.MainTempo()) && map.MainTempo() > 0);
  }
  // One note dying away: no beat, or a grid of a finite tempo.
  const BeatTrack one = TrackBeats(note.data(), note.size(), kRate);
  EXPECT_TRUE(!one.found || (std::isfinite(one.tempo) && one.tempo > 0));
  EXPECT_TRUE(std::isfinite(one.Map().MainTempo()) && one.Map().MainTempo() > 0);
  // A rate below what the envelope needs, or not a number, finds nothing.
  EXPECT_FALSE(TrackBeats(noise.data(), noise.size(), 4000).found);
  EXPECT_FALSE(TrackBeats(noise.data(), noise.size(), std::nan("")).found);
}

TEST(BeatTracker, TwoSecondsGiveAGridOrNoBeatButNeverANonsenseTempo) {
  for (double bpm : {90.0, 120.0, 160.0}) {
    SCOPED_TRACE(bpm);
    const Clicks c = MakeClicks(2, [&](double) { return bpm; }, 4, 1, 1, 0.1);
    const BeatTrack track = TrackBeats(c.signal.data(), c.signal.size(), kRate);
    if (!track.found) continue;
    EXPECT_NEAR(track.tempo, bpm, 0.05 * bpm);
    for (double beat : track.beats) EXPECT_TRUE(beat >= 0 && beat <= 2.0);
  }
}

TEST(BeatTracker, LoudnessDoesNotMatter) {
  Clicks c = MakeClicks(20, [](double) { return 115.0; }, 4);
  const BeatTrack loud = TrackBeats(c.signal.data(), c.signal.size(), kRate);
  for (float& s : c.signal) s *= 0.001f;
  const BeatTrack quiet = TrackBeats(c.signal.data(), c.signal.size(), kRate);
  ASSERT_TRUE(loud.found && quiet.found);
  ASSERT_EQ(loud.beats.size(), quiet.beats.size());
  for (size_t i = 0; i < loud.beats.size(); ++i) EXPECT_NEAR(loud.beats[i], quiet.beats[i], 0.003);
}

// Notes as a recognition finds them, laid out here: `perBar` beats a bar at `bpm` beats a minute, each
// divided in `division`, after `pickup` beats; a bass note at each bar, a chord whose root moves with the
// bar, a melody whose beats are longer than its divisions, a tempo swaying by `sway` of itself. A swung
// piece (division 2) is a shuffle: its second eighth lies at two thirds of the beat, and the melody and a
// boogie bass fall there more often than on the beat.
struct NotePiece {
  std::vector<BeatNote> notes;
  std::vector<double> beats, downbeats;
};

NotePiece MakeNotePiece(int perBar, int division, double bpm, int pickup, int bars, double sway, unsigned seed,
                        bool swung = false) {
  std::mt19937 rng(seed);
  NotePiece piece;
  const int roots[] = {48, 53, 55, 50, 45, 52};
  double t = 0.1;  // under half a beat from the start: no lead-in beat before the first note
  const int total = pickup + bars * perBar;
  for (int b = 0; b < total; ++b) {
    const double beat = 60.0 / (bpm * (1.0 + sway * std::sin(b * 0.7)));
    const int count = (b - pickup + perBar * 100) % perBar;
    const int bar = b < pickup ? -1 : (b - pickup) / perBar;
    piece.beats.push_back(t);
    if (b >= pickup && count == 0) {
      piece.downbeats.push_back(t);
      const int root = roots[bar % 6];
      piece.notes.push_back({t, t + beat * perBar * 0.9, root - 12, 0.9f});
      for (int interval : {0, 4, 7}) piece.notes.push_back({t, t + beat * perBar * 0.9, root + interval, 0.5f});
    }
    if (swung) {
      // The shuffle: the beat's eighth now and then, its swung eighth and the bass's nearly always.
      if (rng() % 2 == 0) piece.notes.push_back({t, t + beat * 0.6, 67 + static_cast<int>(rng() % 12), 0.6f});
      piece.notes.push_back({t + beat * 2 / 3, t + beat * 1.2, 67 + static_cast<int>(rng() % 12), 0.8f});
      piece.notes.push_back({t + beat * 2 / 3, t + beat * 0.95, 40 + (b % 2) * 7, 0.7f});
    } else if (rng() % 3 == 0) {
      // The melody: a long note on the beat, or the beat's divisions.
      piece.notes.push_back({t, t + beat * 0.95, 67 + static_cast<int>(rng() % 12), 0.8f});
    } else {
      for (int d = 0; d < division; ++d)
        piece.notes.push_back({t + d * beat / division, t + (d + 0.9) * beat / division, 67 + static_cast<int>(rng() % 12),
                               d == 0 ? 0.8f : 0.6f});
    }
    t += beat;
  }
  return piece;
}

// The found notes lead: the written beat, the meter and the first downbeat of a jig, a waltz and a reel with
// and without a pickup, of slow music (40 and 34 beats a minute, swaying), of a slow 12/8 ballad (not taken
// at the eighth), of a shuffle (its beat, not its swung eighth) and of bars of five and six beats, the bass and
// the chord on each bar's first beat (not bars of two or three); notes that make no pulse (a held chord,
// a few notes) give no beat. The envelope is of silence: the notes alone carry the music.
TEST(BeatTracker, TheFoundNotesGiveTheWrittenBeatMeterAndFirstDownbeat) {
  struct Case {
    const char* name;
    int perBar, division;
    double bpm;
    int pickup;
    Meter meter;
    double sway;
    bool swung = false;
  };
  const std::vector<Case> cases = {
      {"jig with a pickup", 2, 3, 112, 1, {6, 8}, 0.0},
      {"12/8 ballad, swaying", 4, 3, 52, 0, {12, 8}, 0.02},
      {"shuffle with a pickup", 4, 2, 120, 1, {4, 4}, 0.0, true},
      {"waltz with a pickup", 3, 2, 150, 1, {3, 4}, 0.0},
      {"reel", 4, 2, 100, 0, {4, 4}, 0.0},
      {"slip jig", 3, 3, 100, 0, {9, 8}, 0.0},
      {"largo, swaying", 4, 1, 40, 0, {4, 4}, 0.03},
      {"grave, in three with a pickup", 3, 1, 34, 1, {3, 4}, 0.02},
      {"five beats a bar", 5, 2, 120, 0, {5, 4}, 0.0},
      {"five beats a bar, swung", 5, 2, 132, 0, {5, 4}, 0.0, true},
      {"six beats a bar", 6, 2, 100, 0, {6, 4}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NotePiece piece = MakeNotePiece(c.perBar, c.division, c.bpm, c.pickup, c.bpm < 60 ? 8 : 16, c.sway, 5, c.swung);
    const std::vector<float> silence(static_cast<size_t>((piece.beats.back() + 1.5) * kRate), 0.0f);
    const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &piece.notes);
    ASSERT_TRUE(track.found);
    EXPECT_EQ(track.meter, c.meter);
    EXPECT_GT(FMeasure(piece.beats, track.beats), 0.9);
    EXPECT_NEAR(track.tempo, c.bpm * c.meter.BeatQuarters(), 0.05 * c.bpm * c.meter.BeatQuarters());
    // The first downbeat found is a true one.
    const double downbeat = track.beats[track.firstDownbeat];
    double nearest = 1e9;
    for (double d : piece.downbeats) nearest = std::min(nearest, std::abs(d - downbeat));
    EXPECT_LT(nearest, 0.07);
    // A pickup of whole beats: the map's first bar holds the pickup's beats.
    EXPECT_NEAR(track.Map().PickupQuarters(), c.pickup * c.meter.BeatQuarters(), 1e-9);
  }
  const std::vector<float> silence(static_cast<size_t>(12 * kRate), 0.0f);
  const OnsetEnvelope envelope = MakeOnsetEnvelope(silence.data(), silence.size(), kRate);
  const std::vector<BeatNote> held = {{0.2, 11.5, 57, 0.7f}, {0.21, 11.5, 61, 0.7f}, {0.22, 11.5, 64, 0.7f}};
  std::vector<BeatNote> few;
  for (double t : {0.5, 2.0, 2.6, 5.1, 8.0}) few.push_back({t, t + 0.4, 60, 0.8f});
  EXPECT_FALSE(TrackBeats(envelope, &held).found);
  EXPECT_FALSE(TrackBeats(envelope, &few).found);
  // Notes far beyond the recording, before it or not numbers count for nothing (and overflow nothing).
  std::vector<BeatNote> wild = few;
  for (double t : {1e300, 1e12, -50.0, std::nan("")})
    for (int k = 0; k < 10; ++k) wild.push_back({t + k, t + k + 0.5, 40 + k, 0.9f});
  EXPECT_FALSE(TrackBeats(envelope, &wild).found);
  // Notes that only tell whether there is a pulse leave the beat to the audio: silence has none.
  const NotePiece reel = MakeNotePiece(4, 2, 100, 0, 8, 0.0, 6);
  EXPECT_FALSE(TrackBeats(envelope, &reel.notes, false).found);
}

// How fast the written beat is, as a musician counts it: a 4/4 at 150 or 170 or a waltz at 160 moving in
// eighths and quarters is counted in quarters, not in half notes (or in bars of one); an air at 60 in
// quarters and eighths is not doubled; a 6/8 at 132 or a lullaby at 48 is counted in dotted quarters, not as
// 3/4 nor in eighths. (The written beat's prior moved from 105 to 115 a minute alone takes the 6/8 at 132
// for 3/4 at 198.)
TEST(BeatTracker, TheBeatIsTheOneAMusicianCountsAtFastAndSlowTempi) {
  struct Case {
    const char* name;
    int perBar, division;
    double bpm;
    int pickup;
    Meter meter;
  };
  const std::vector<Case> cases = {
      {"4/4 at 150", 4, 2, 150, 0, {4, 4}},
      {"4/4 at 170", 4, 2, 170, 0, {4, 4}},
      {"waltz at 160", 3, 2, 160, 0, {3, 4}},
      {"air at 60 with a pickup", 4, 2, 60, 1, {4, 4}},
      {"lullaby at 48", 2, 3, 48, 1, {6, 8}},
      {"6/8 at 132", 2, 3, 132, 0, {6, 8}},
  };
  for (const Case& c : cases) {
    for (unsigned seed : {11u, 12u}) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      const NotePiece piece = MakeNotePiece(c.perBar, c.division, c.bpm, c.pickup, c.bpm < 60 ? 8 : 16, 0.0, seed);
      const std::vector<float> silence(static_cast<size_t>((piece.beats.back() + 1.5) * kRate), 0.0f);
      const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &piece.notes);
      ASSERT_TRUE(track.found);
      EXPECT_NEAR(track.tempo, c.bpm * c.meter.BeatQuarters(), 0.05 * c.bpm * c.meter.BeatQuarters());
      EXPECT_EQ(track.meter, c.meter);
      EXPECT_GT(FMeasure(piece.beats, track.beats), 0.9);
    }
  }
}

// A jig whose tune comes back every other bar (a bar of its own between) over a bass on every beat is in
// 6/8, not in 12/8 with a bar as long as its phrase: the tune repeats two bars later, which is a bar of
// 12/8 later and two bars of 6/8 later alike.
TEST(BeatTracker, ABarIsNotAsLongAsTheTunesPhrase) {
  for (double bpm : {100.0, 130.0}) {
    for (unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(bpm)) + " a minute, seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      auto bar = [&rng] {
        std::array<int, 6> keys{};
        for (int& key : keys) key = 67 + static_cast<int>(rng() % 12);
        return keys;
      };
      const std::array<int, 6> phrase = bar();
      const int roots[] = {43, 50, 48, 45, 47, 40};
      const double beat = 60.0 / bpm;
      std::vector<BeatNote> notes;
      std::vector<double> beats, downbeats;
      for (int b = 0; b < 16; ++b) {
        const std::array<int, 6> keys = b % 2 == 0 ? phrase : bar();
        for (int k = 0; k < 2; ++k) {
          const double t = 0.1 + (2 * b + k) * beat;
          beats.push_back(t);
          if (k == 0) downbeats.push_back(t);
          notes.push_back({t, t + 0.9 * beat, roots[(2 * b + k) % 6], 0.8f});
          for (int d = 0; d < 3; ++d)
            notes.push_back({t + d * beat / 3, t + (d + 0.9) * beat / 3, keys[static_cast<size_t>(3 * k + d)],
                             d == 0 ? 0.8f : 0.7f});
        }
      }
      const BeatTrack track = TrackSixEightFromNotes(notes, beats, bpm);
      std::vector<double> found;
      for (size_t i = track.firstDownbeat; i < track.beats.size(); i += 2) found.push_back(track.beats[i]);
      EXPECT_GT(FMeasure(downbeats, found), 0.9);
    }
  }
}

// A slow compound ballad whose bass sounds every two beats (the root held two beats, and in 12/8 the root
// again on the third beat), a chord on every beat and a tune in eighths on the chord's notes: every bass
// note could start a 6/8 bar, and the harmony's rhythm tells the bar. Changing once every four beats it is
// 12/8, not two bars of 6/8; changing every two beats it is 6/8, not 12/8. The envelope is of silence: the
// notes alone carry the music.
TEST(BeatTracker, ACompoundGroovesBarIsAsLongAsItsHarmonyHolds) {
  struct Case {
    const char* name;
    int perBar;
    double bpm;
    Meter meter;
  };
  const std::vector<Case> cases = {
      {"12/8 at 56", 4, 56, {12, 8}},
      {"12/8 at 66", 4, 66, {12, 8}},
      {"6/8 at 96", 2, 96, {6, 8}},
      {"6/8 at 112", 2, 112, {6, 8}},
  };
  const int roots[] = {48, 50, 52, 50, 48, 46, 48, 50};  // no chord shares a note with the next
  const int tones[] = {0, 4, 7};  // the tune outlines the chord
  for (const Case& c : cases) {
    for (unsigned seed : {3u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      const double beat = 60.0 / c.bpm, eighth = beat / 3;
      std::vector<BeatNote> notes;
      std::vector<double> beats, downbeats;
      const int bars = c.perBar == 4 ? 8 : 16;
      for (int b = 0; b < bars; ++b) {
        const int root = roots[b % 8];
        for (int k = 0; k < c.perBar; ++k) {
          const double t = 0.1 + (b * c.perBar + k) * beat;
          beats.push_back(t);
          if (k == 0) downbeats.push_back(t);
          // The bass on the bar's first beat held two beats, and on its third (12/8) an octave lower, short.
          if (k == 0) notes.push_back({t, t + 2 * beat - 0.03, root, 0.9f});
          if (k == 2) notes.push_back({t, t + beat / 2, root - 12, 0.8f});
          for (int interval : {12, 16, 19}) notes.push_back({t, t + beat / 2, root + interval, 0.5f});
          for (int e = 0; e < 3; ++e)
            if (rng() % 5 < 3)
              notes.push_back({t + e * eighth, t + (e + 1) * eighth - 0.02, root + 24 + tones[rng() % 3], e == 0 ? 0.8f : 0.6f});
        }
      }
      const std::vector<float> silence(static_cast<size_t>((beats.back() + 1.5) * kRate), 0.0f);
      const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &notes);
      ASSERT_TRUE(track.found);
      EXPECT_EQ(track.meter, c.meter);
      EXPECT_GT(FMeasure(beats, track.beats), 0.9);
      std::vector<double> found;
      for (size_t i = track.firstDownbeat; i < track.beats.size(); i += static_cast<size_t>(std::max(1, track.meter.BeatsPerBar())))
        found.push_back(track.beats[i]);
      EXPECT_GT(FMeasure(downbeats, found), 0.9);
    }
  }
}

// A pulse that slips by half a beat half way (a tracker caught by a run of syncopation) gives beats that
// stay on the notes' beats, bar lines and all, before and after the slip.
TEST(BeatTracker, TheBeatsFollowTheNotesWhereThePulseSlips) {
  const NotePiece piece = MakeNotePiece(4, 2, 100, 0, 16, 0.0, 7);
  const std::vector<float> silence(static_cast<size_t>((piece.beats.back() + 1.5) * kRate), 0.0f);
  const OnsetEnvelope envelope = MakeOnsetEnvelope(silence.data(), silence.size(), kRate);
  std::vector<double> pulse;
  for (size_t i = 0; i < piece.beats.size(); ++i) {
    const double slip = i >= piece.beats.size() / 2 ? 0.3 : 0.0;  // half a beat at 100 a minute
    pulse.push_back(envelope.FrameOf(piece.beats[i] + slip));
  }
  const NoteMetre metre = ChooseNoteMetre(envelope, pulse, MakeNoteSeries(piece.notes, envelope), piece.notes);
  std::vector<double> beats;
  for (double frame : metre.beatFrames) beats.push_back(envelope.SecondsOf(frame));
  EXPECT_EQ(metre.meter, (Meter{4, 4}));
  EXPECT_GT(FMeasure(piece.beats, beats), 0.95);
  // Every fourth beat from the first downbeat is a true downbeat, after the slip too.
  std::vector<double> downbeats;
  for (size_t i = metre.firstDownbeat; i < beats.size(); i += 4) downbeats.push_back(beats[i]);
  EXPECT_GT(FMeasure(piece.downbeats, downbeats), 0.95);
}

// A tune whose every beat sounds alike (no bass, no chords, no accent; a bar's pattern played again and
// again) tells its bars by their repetition but not where they start: music starts on its bar line more
// often than not, so the first note is the first downbeat, in two, three and four.
TEST(BeatTracker, BarsThatNothingPlacesStartAtTheFirstNote) {
  for (int perBar : {2, 3, 4}) {
    SCOPED_TRACE(perBar);
    const int pattern[] = {67, 69, 71, 72};  // each beat of other pitches than the one before
    std::vector<BeatNote> notes;
    std::vector<double> beats;
    const double beat = 0.6;
    for (int b = 0; b < 16 * perBar; ++b) {
      const double t = 0.1 + b * beat;
      beats.push_back(t);
      const int key = pattern[b % perBar];
      notes.push_back({t, t + 0.45 * beat, key, 0.7f});
      notes.push_back({t + 0.5 * beat, t + 0.95 * beat, key, 0.7f});
    }
    const std::vector<float> silence(static_cast<size_t>((beats.back() + 1.5) * kRate), 0.0f);
    const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &notes);
    ASSERT_TRUE(track.found);
    EXPECT_GT(FMeasure(beats, track.beats), 0.9);
    ASSERT_LT(track.firstDownbeat, track.beats.size());
    EXPECT_NEAR(track.beats[track.firstDownbeat], beats.front(), 0.05);
    EXPECT_NEAR(track.Map().PickupQuarters(), 0.0, 1e-9);
  }
}

// The network's notes of a slow piece (a chord on every beat at 48 a minute, little between the beats) are
// 48 a minute, not 144 with a bar for each of its beats: that nothing sounds between the beats says the
// finer level is empty, not where a bar starts.
TEST(BeatTracker, TheNotesOfASlowPieceKeepTheirBeat) {
  std::vector<BeatNote> notes;
  for (const RecordedNote& n : kSlowPieceNotes)
    notes.push_back({n.startMs / 1000.0, n.endMs / 1000.0, n.key, static_cast<float>(n.velocity) / 127.0f});
  const std::vector<float> silence(static_cast<size_t>(64 * kRate), 0.0f);
  const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &notes);
  ASSERT_TRUE(track.found);
  EXPECT_NEAR(track.tempo, 48, 2.0);
  std::vector<double> beats;
  for (int b = 0; b < 50; ++b) beats.push_back(0.008 + b * 1.25);
  EXPECT_GT(FMeasure(beats, track.beats), 0.9);
}

// The network's notes of a band's shuffle at 132: bass, kick and tune start together on the first beat, and
// the bass's low roots there come out short, its long notes on the third beat. Music that starts with the
// band has no pickup: the first note is the first downbeat, not two beats before it.
TEST(BeatTracker, MusicThatStartsWithTheBandHasNoPickup) {
  std::vector<BeatNote> notes;
  for (const RecordedNote& n : kShuffleNotes)
    notes.push_back({n.startMs / 1000.0, n.endMs / 1000.0, n.key, static_cast<float>(n.velocity) / 127.0f});
  const std::vector<float> silence(static_cast<size_t>(17 * kRate), 0.0f);
  const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &notes);
  ASSERT_TRUE(track.found);
  EXPECT_EQ(track.meter, (Meter{4, 4}));
  EXPECT_NEAR(track.tempo, 132, 3.0);
  ASSERT_LT(track.firstDownbeat, track.beats.size());
  EXPECT_NEAR(track.beats[track.firstDownbeat], 0.0, 0.07);
  EXPECT_NEAR(track.Map().PickupQuarters(), 0.0, 1e-9);
}

// A band's 6/8 groove, from its notes alone: the bass on each beat (held a quarter) and again on its last
// eighth, the comping chords under middle C on the second and third eighths, a sparse tune above. The chords
// sound apart from the bass: counted as bass notes they put a bass start on two eighths in three, and the
// groove was read as 3/4 at one and a half times its beat.
TEST(BeatTracker, ChordsThatSoundApartFromTheBassAreNoBass) {
  for (double bpm : {88.0, 110.0}) {  // dotted quarters a minute
    for (unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(bpm)) + " a minute, seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      const int roots[] = {36, 33, 41, 43, 38, 31, 40, 36};
      const double beat = 60.0 / bpm, eighth = beat / 3;
      std::vector<BeatNote> notes;
      std::vector<double> beats, downbeats;
      for (int b = 0; b < 12; ++b) {
        const int root = roots[b % 8];
        for (int k = 0; k < 2; ++k) {
          const double t = 0.1 + (2 * b + k) * beat;
          beats.push_back(t);
          if (k == 0) downbeats.push_back(t);
          notes.push_back({t, t + 2 * eighth - 0.02, root + (k == 0 ? 0 : 7), 0.9f});
          notes.push_back({t + 2 * eighth, t + 3 * eighth - 0.02, root + (k == 0 ? 7 : 12), 0.7f});
          for (int e = 1; e <= 2; ++e)
            for (int interval : {12, 16, 19}) notes.push_back({t + e * eighth, t + (e + 1) * eighth - 0.02, root + interval, 0.5f});
          if (rng() % 2 == 0) notes.push_back({t, t + beat - 0.02, 67 + static_cast<int>(rng() % 12), 0.8f});
          if (rng() % 3 == 0) notes.push_back({t + 2 * eighth, t + beat - 0.02, 67 + static_cast<int>(rng() % 12), 0.7f});
        }
      }
      std::sort(notes.begin(), notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
      TrackSixEightFromNotes(notes, beats, bpm);
    }
  }
}

// A tune's lead-in of three beats alone, then the band (a bass and a chord on every beat, the harmony changing
// every two beats, the tune going on above): the band comes in on the bar line. Nothing else places the bars
// (every beat sounds alike, each bar's halves alike); the bar line had gone a beat after the first note.
TEST(BeatTracker, ABassThatComesInAfterATunesLeadInStartsTheBar) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const double beat = 0.6, entry = 0.1 + 3 * beat;
    std::vector<BeatNote> notes;
    for (int k = 0; k < 3; ++k) notes.push_back({0.1 + k * beat, 0.1 + (k + 0.9) * beat, 72 + 2 * k, 0.8f});
    for (int b = 0; b < 64; ++b) {
      const double t = entry + b * beat;
      const bool tonic = b / 2 % 2 == 0;
      notes.push_back({t, t + 0.9 * beat, tonic ? 43 : 48, 0.8f});
      for (int key : tonic ? std::array<int, 3>{62, 67, 71} : std::array<int, 3>{64, 67, 72}) notes.push_back({t, t + 0.45 * beat, key, 0.6f});
      for (int e = 0; e < 2; ++e) notes.push_back({t + e * beat / 2, t + (e + 0.9) * beat / 2, 74 + static_cast<int>(rng() % 8), 0.7f});
    }
    std::sort(notes.begin(), notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
    const std::vector<float> silence(static_cast<size_t>((entry + 65 * beat) * kRate), 0.0f);
    const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &notes);
    ASSERT_TRUE(track.found);
    EXPECT_NEAR(track.tempo, 100, 3.0);
    const size_t perBar = static_cast<size_t>(track.meter.numerator);
    ASSERT_TRUE(perBar == 2 || perBar == 4) << perBar;
    bool entryIsADownbeat = false;
    for (size_t i = track.firstDownbeat; i < track.beats.size(); i += perBar)
      entryIsADownbeat = entryIsADownbeat || std::abs(track.beats[i] - entry) < 0.07;
    EXPECT_TRUE(entryIsADownbeat) << "first downbeat at " << track.beats[track.firstDownbeat] << " s";
  }
}

// A jig as a tune player's arranger plays it: the tune in eighths after a pickup eighth, under it the chord's
// root in the bass on each beat and the chord on each beat's last eighth (tune A: D, G and D, A, D; tune B:
// D, G, D, A), each part played twice, every note held to the next.
std::vector<BeatNote> JigWithChords(double first, double beatsPerMinute) {
  const double eighth = 60.0 / beatsPerMinute / 3;
  // Each bar's six eighths (0: the note before goes on, -1: the next part's pickup) and its chords' roots
  // (keys of the bass, a half bar each).
  const std::vector<std::array<int, 6>> tuneA = {{74, 0, 69, 66, 69, 74}, {71, 0, 67, 66, 69, 74}, {73, 0, 69, 64, 69, 73},
                                                 {74, 78, 76, 74, 71, 69}, {74, 0, 69, 66, 69, 74}, {71, 0, 67, 66, 69, 74},
                                                 {73, 0, 69, 64, 73, 76}, {74, 0, 0, 74, 0, -1}};
  const std::vector<std::array<int, 6>> tuneB = {{78, 0, 81, 81, 78, 74}, {79, 0, 83, 83, 79, 76}, {78, 0, 81, 81, 78, 74},
                                                 {76, 73, 69, 69, 73, 76}, {78, 0, 81, 81, 78, 74}, {79, 0, 83, 83, 79, 76},
                                                 {81, 79, 78, 76, 73, 69}, {74, 0, 0, 74, 0, -1}};
  const std::vector<std::array<int, 2>> rootsA = {{38, 38}, {43, 38}, {45, 45}, {38, 38}, {38, 38}, {43, 38}, {45, 45}, {38, 38}};
  const std::vector<std::array<int, 2>> rootsB = {{38, 38}, {43, 43}, {38, 38}, {45, 45}, {38, 38}, {43, 43}, {45, 45}, {38, 38}};
  std::vector<std::array<int, 6>> tune;
  std::vector<std::array<int, 2>> roots;
  for (int repeat = 0; repeat < 2; ++repeat) tune.insert(tune.end(), tuneA.begin(), tuneA.end()), roots.insert(roots.end(), rootsA.begin(), rootsA.end());
  for (int repeat = 0; repeat < 2; ++repeat) tune.insert(tune.end(), tuneB.begin(), tuneB.end()), roots.insert(roots.end(), rootsB.begin(), rootsB.end());
  std::vector<BeatNote> notes = {{first, first + eighth, 69, 0.8f}};
  const double downbeat = first + eighth;
  for (size_t b = 0; b < tune.size(); ++b) {
    const double bar = downbeat + 6 * eighth * static_cast<double>(b);
    for (int e = 0; e < 6; ++e) {
      int key = tune[b][static_cast<size_t>(e)];
      if (key == -1) key = b + 1 < tune.size() ? (b + 1 < 16 ? 69 : 78) : 0;  // the next part's pickup, none at the end
      if (key == 0) continue;
      int length = 1;
      while (e + length < 6 && tune[b][static_cast<size_t>(e + length)] == 0) ++length;
      notes.push_back({bar + e * eighth, bar + (e + length) * eighth, key, e == 0 ? 0.83f : e == 3 ? 0.75f : 0.63f});
    }
    for (int h = 0; h < 2; ++h) {
      const int root = roots[b][static_cast<size_t>(h)];
      const double beat = bar + 3 * h * eighth;
      notes.push_back({beat, beat + 2 * eighth, root, 0.63f});
      // The major triad an octave above the bass.
      for (int interval : {12, 16, 19}) notes.push_back({beat + 2 * eighth, beat + 3 * eighth, root + interval, 0.6f});
    }
  }
  std::sort(notes.begin(), notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return notes;
}

// The notes heard (each a tone at its key dying away) and tracked with them.
BeatTrack TrackHeardNotes(const std::vector<BeatNote>& notes) {
  std::vector<float> sound(static_cast<size_t>((notes.back().end + 1.0) * kRate), 0.0f);
  for (const BeatNote& note : notes) {
    const double hz = 440 * std::pow(2.0, (note.key - 69) / 12.0);
    const size_t from = static_cast<size_t>(note.start * kRate), length = static_cast<size_t>((note.end - note.start) * kRate);
    for (size_t i = 0; i < length && from + i < sound.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      sound[from + i] += 0.2f * note.strength * static_cast<float>(std::sin(2 * std::numbers::pi * hz * t) * std::exp(-6 * t));
    }
  }
  return TrackBeats(MakeOnsetEnvelope(sound.data(), sound.size(), kRate), &notes);
}

// The jig with chords, heard: its pickup is the tune's eighth alone before the bass's first note, and its bars
// start at that note (read as 12/8, a first bar line two beats and a third after the first note had been
// chosen over one a third of a beat after it, both counted as pickups of no usual length).
TEST(BeatTracker, AJigsPickupEighthBeforeItsChordsStartsItsBarsAtTheBass) {
  for (double bpm : {112.0, 96.0}) {
    SCOPED_TRACE("dotted quarters a minute " + std::to_string(bpm));
    const double first = 0.01, eighth = 60.0 / bpm / 3, downbeat = first + eighth;
    const std::vector<BeatNote> notes = JigWithChords(first, bpm);
    const BeatTrack track = TrackHeardNotes(notes);
    ASSERT_TRUE(track.found);
    ASSERT_LT(track.firstDownbeat, track.beats.size());
    EXPECT_NEAR(track.beats[track.firstDownbeat], downbeat, 0.07);
    // Each found bar line on one of the tune's (a bar of 12/8 holds two of 6/8).
    const size_t perBar = static_cast<size_t>(track.meter.BeatsPerBar());
    size_t onTheirLines = 0, bars = 0;
    for (size_t i = track.firstDownbeat; i < track.beats.size() && track.beats[i] < notes.back().start; i += perBar, ++bars) {
      const double k = std::round((track.beats[i] - downbeat) / (6 * eighth));
      onTheirLines += std::abs(track.beats[i] - downbeat - 6 * eighth * k) < 0.07 ? 1 : 0;
    }
    EXPECT_GE(onTheirLines, bars * 9 / 10) << onTheirLines << " of " << bars;
  }
}

// The jig's grid writes its pickup as the eighth it is, in 6/8 and read swung alike (a bar of 1/8 before
// the first whole bar): not the first beat moved to the start, the pickup and the first downbeat in one beat
// (every later beat then an eighth early against the bars), nor a pickup of a whole beat.
TEST(BeatTracker, AJigsPickupEighthIsWrittenAsAnEighth) {
  for (double bpm : {112.0, 96.0}) {
    SCOPED_TRACE("dotted quarters a minute " + std::to_string(bpm));
    const double first = 0.01, eighth = 60.0 / bpm / 3, downbeat = first + eighth;
    const BeatTrack track = TrackHeardNotes(JigWithChords(first, bpm));
    ASSERT_TRUE(track.found);
    const TempoMap map = track.Map();
    EXPECT_NEAR(map.PickupQuarters(), 0.5, 1e-9);
    EXPECT_EQ(map.BarAtQuarter(map.QuarterAt(first)).number, 0);
    const BeatPoint down = map.BeatNear(downbeat);
    EXPECT_EQ(down.bar, 1);
    EXPECT_EQ(down.beatInBar, 1);
    EXPECT_NEAR(down.seconds, downbeat, 0.07);
    // The tune's later bar lines on the map's.
    for (int bar : {4, 8, 12}) {
      const BeatPoint line = map.BeatNear(downbeat + 6 * eighth * bar);
      EXPECT_EQ(line.beatInBar, 1) << "bar " << bar;
    }
  }
}

// A jig in two voices whose tune starts with a pickup eighth before the bass's first note: the tune in eighths
// (a quarter and an eighth at each phrase's end, on the second beat), the bass in dotted quarters.
std::vector<BeatNote> JigWithABass(double first, double beatsPerMinute) {
  const double eighth = 60.0 / beatsPerMinute / 3;
  // Each bar's six eighths (0: the note before goes on) and its bass's two notes (AABB).
  const std::vector<std::array<int, 6>> tuneA = {{67, 69, 71, 74, 71, 67}, {69, 71, 69, 69, 67, 64}, {67, 69, 71, 74, 71, 67},
                                                 {69, 67, 64, 67, 0, 62}};
  const std::vector<std::array<int, 6>> tuneB = {{74, 79, 78, 79, 74, 71}, {72, 71, 69, 71, 67, 64}, {74, 79, 78, 79, 74, 71},
                                                 {69, 67, 64, 67, 0, 71}, {74, 79, 78, 79, 74, 71}, {72, 71, 69, 71, 67, 64},
                                                 {67, 69, 71, 74, 71, 67}, {69, 67, 64, 67, 0, 62}};
  const std::vector<std::array<int, 2>> bassA = {{55, 50}, {54, 48}, {55, 50}, {48, 43}};
  const std::vector<std::array<int, 2>> bassB = {{55, 59}, {57, 52}, {55, 59}, {48, 43}, {55, 59}, {57, 52}, {55, 50}, {48, 43}};
  std::vector<std::array<int, 6>> tune;
  std::vector<std::array<int, 2>> bass;
  for (int repeat = 0; repeat < 4; ++repeat) tune.insert(tune.end(), tuneA.begin(), tuneA.end()), bass.insert(bass.end(), bassA.begin(), bassA.end());
  for (int repeat = 0; repeat < 2; ++repeat) tune.insert(tune.end(), tuneB.begin(), tuneB.end()), bass.insert(bass.end(), bassB.begin(), bassB.end());
  std::vector<BeatNote> notes = {{first, first + 0.85 * eighth, 62, 0.8f}};
  const double downbeat = first + eighth;
  for (size_t b = 0; b < tune.size(); ++b) {
    const double bar = downbeat + 6 * eighth * static_cast<double>(b);
    for (int e = 0; e < 6; ++e) {
      if (tune[b][static_cast<size_t>(e)] == 0) continue;
      const int length = e + 1 < 6 && tune[b][static_cast<size_t>(e) + 1] == 0 ? 2 : 1;
      notes.push_back({bar + e * eighth, bar + (e + 0.85 * length) * eighth, tune[b][static_cast<size_t>(e)], 0.8f});
    }
    for (int h = 0; h < 2; ++h) notes.push_back({bar + 3 * h * eighth, bar + (3 * h + 2.6) * eighth, bass[b][static_cast<size_t>(h)], 0.7f});
  }
  std::sort(notes.begin(), notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return notes;
}

// The two-voice jig's pickup eighth lies before the tracked pulse's first beat (the bass's first note), where
// the grid's first point holds both: its bars start at the bass, not a beat later on the tune's phrase-end
// quarters, from its notes alone and heard alike.
TEST(BeatTracker, ATwoVoiceJigsPickupEighthStartsItsBarsAtTheBass) {
  for (bool heard : {false, true})
    for (double bpm : {112.0, 96.0}) {
      SCOPED_TRACE(std::string(heard ? "heard" : "notes alone") + ", dotted quarters a minute " + std::to_string(bpm));
      const double first = 0.01, eighth = 60.0 / bpm / 3, downbeat = first + eighth;
      const std::vector<BeatNote> notes = JigWithABass(first, bpm);
      const std::vector<float> silence(static_cast<size_t>((notes.back().end + 1.0) * kRate), 0.0f);
      const BeatTrack track = heard ? TrackHeardNotes(notes) : TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &notes);
      ASSERT_TRUE(track.found);
      EXPECT_EQ(track.meter, (Meter{6, 8}));
      ASSERT_LT(track.firstDownbeat, track.beats.size());
      EXPECT_NEAR(track.beats[track.firstDownbeat], downbeat, 0.07);
      size_t onTheirLines = 0, bars = 0;
      for (size_t i = track.firstDownbeat; i < track.beats.size() && track.beats[i] < notes.back().start; i += 2, ++bars) {
        const double k = std::round((track.beats[i] - downbeat) / (6 * eighth));
        onTheirLines += std::abs(track.beats[i] - downbeat - 6 * eighth * k) < 0.07 ? 1 : 0;
      }
      EXPECT_GE(onTheirLines, bars * 9 / 10) << onTheirLines << " of " << bars;
      const TempoMap map = track.Map();
      EXPECT_EQ(map.BarAtQuarter(map.QuarterAt(first)).number, 0);
      const BeatPoint down = map.BeatNear(downbeat);
      EXPECT_EQ(down.bar, 1);
      EXPECT_EQ(down.beatInBar, 1);
    }
}

// A jig in 6/8 as an arranger backs it: a pickup eighth, then the tune in the jig's figures (a quarter and an
// eighth, or three eighths, to a beat) on the chord's notes, the harmony changing every bar. The backing
// either puts the chord's root in the bass on each beat and the chord on the beat's last eighth (as abc2midi
// does), or the root on each bar's first dotted quarter and the chord on its second. `bars` 6/8 bars from the
// pickup's end at `first` plus an eighth.
NotePiece JigWithChordsEveryBar(double first, double beatsPerMinute, bool chordOnLastEighth, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const double beat = 60.0 / beatsPerMinute, eighth = beat / 3;
  const int roots[] = {50, 55, 57, 52, 47, 55, 45, 50};  // each bar's chord (major triads), none as the bar before
  NotePiece piece;
  piece.notes.push_back({first, first + eighth * 0.9, 69, 0.7f});
  for (int b = 0; b < bars; ++b) {
    const double bar = first + eighth + 2 * beat * b;
    const int root = roots[b % 8];
    piece.downbeats.push_back(bar);
    for (int k = 0; k < 2; ++k) {
      const double t = bar + k * beat;
      piece.beats.push_back(t);
      if (chordOnLastEighth) {
        piece.notes.push_back({t, t + 2 * eighth * 0.95, root - 12, 0.65f});
        for (int interval : {0, 4, 7})
          piece.notes.push_back({t + 2 * eighth, t + 3 * eighth * 0.95, root + interval, 0.6f});
      } else if (k == 0) {
        piece.notes.push_back({t, t + beat * 0.95, root - 12, 0.8f});
      } else {
        for (int interval : {12, 16, 19}) piece.notes.push_back({t, t + beat * 0.9, root + interval, 0.55f});
      }
      const int chordTones[] = {root + 24, root + 28, root + 31, root + 36};
      auto tone = [&] { return chordTones[rng() % 4]; };
      if (rng() % 2 == 0) {
        piece.notes.push_back({t, t + 2 * eighth * 0.9, tone(), k == 0 ? 0.8f : 0.7f});
        piece.notes.push_back({t + 2 * eighth, t + 3 * eighth * 0.95, tone(), 0.6f});
      } else {
        for (int e = 0; e < 3; ++e)
          piece.notes.push_back({t + e * eighth, t + (e + 0.9) * eighth, tone(), e == 0 ? 0.8f : 0.6f});
      }
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(),
            [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// Such a jig is read in bars of two dotted quarters, the tune's, heard and from its notes alone. A bass on the
// beat and a chord on its last eighth sound like a shuffle's long and short notes, and its harmony could as
// well change in the middle of a bar of four; but the tune fills the beat's thirds, and a compound beat comes
// two to a bar far more often than four (it had been read in swung bars of four, written 12/8, each two of
// the tune's bars).
TEST(BeatTracker, AJigWithItsHarmonyChangingEveryBarHasTwoBeatsABar) {
  for (bool chordOnLastEighth : {true, false})
    for (bool heard : {false, true})
      for (double bpm : {96.0, 112.0, 126.0})
        for (unsigned seed : {1u, 2u}) {
          SCOPED_TRACE(std::string(chordOnLastEighth ? "chord on each beat's last eighth"
                                                     : "bass and chord on alternate beats") +
                       (heard ? ", heard" : ", notes alone") + ", dotted quarters a minute " + std::to_string(bpm) +
                       ", seed " + std::to_string(seed));
          const NotePiece jig = JigWithChordsEveryBar(0.01, bpm, chordOnLastEighth, 32, seed);
          const std::vector<float> silence(static_cast<size_t>((jig.beats.back() + 1.5) * kRate), 0.0f);
          const BeatTrack track =
              heard ? TrackHeardNotes(jig.notes)
                    : TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &jig.notes);
          ASSERT_TRUE(track.found);
          EXPECT_EQ(track.meter.BeatsPerBar(), 2);
          EXPECT_GT(FMeasure(jig.beats, track.beats), 0.9);
          ASSERT_LT(track.firstDownbeat, track.beats.size());
          EXPECT_NEAR(track.beats[track.firstDownbeat], jig.downbeats.front(), 0.07);
          std::vector<double> found;
          for (size_t i = track.firstDownbeat; i < track.beats.size();
               i += static_cast<size_t>(std::max(1, track.meter.BeatsPerBar())))
            found.push_back(track.beats[i]);
          EXPECT_GT(FMeasure(jig.downbeats, found), 0.9);
        }
}

// The network's notes of a waltz tune alone (ABC: D|G2 B|d2 B|c2 A|B3|A2 F|D2 E|F2 A|G2 D|G2 B|d2 g|f2 e|d3|c2 A|
// B2 G|A2 F|G2|], in G at 132 quarter notes a minute, sixteen bars played once after a pickup of a beat; abc2midi
// and FluidSynth with FluidR3_GM): start and end in milliseconds, MIDI key, velocity.
constexpr RecordedNote kLoneWaltzNotes[] = {
    {0, 453, 62, 103}, {460, 1347, 67, 104}, {1370, 1800, 71, 101}, {1820, 2705, 74, 108}, {2720, 3146, 71, 108},
    {3180, 4063, 72, 106}, {4090, 4516, 69, 110}, {4550, 5863, 71, 102}, {5900, 6803, 69, 105}, {6820, 7256, 66, 97},
    {7270, 8173, 62, 104}, {8190, 8603, 64, 95}, {8640, 9485, 66, 99}, {9550, 9973, 69, 105},
    {10000, 10890, 67, 105}, {10910, 11343, 62, 103}, {11360, 12260, 67, 105}, {12280, 12701, 71, 99},
    {12730, 13619, 74, 105}, {13640, 13897, 79, 105}, {14090, 14965, 78, 107}, {15000, 15406, 76, 108},
    {15460, 16776, 74, 107}, {16820, 17705, 72, 105}, {17720, 18146, 69, 110}, {18190, 19064, 71, 100},
    {19090, 19516, 67, 104}, {19550, 20434, 69, 106}, {20460, 20875, 66, 96}, {20900, 22001, 67, 105}};

// Such a tune is read in bars of three from its first G: its long note and short note come again every three
// beats, while its stepwise pitches meet again a bar of four later (a bar and a beat) more often than a bar of
// three later, and its repeat of the first phrase lies eight bars on, too far into so short a tune to count (it
// had been read in 4/4 at its tempo). Heard, as a recognition reads them: from the notes over silence the first
// G's bar line goes to the pickup (the beat after each bar's long note has no start, and a bar from the pickup
// leaves fewer beats empty).
TEST(BeatTracker, ALoneWaltzTuneIsReadInBarsOfThree) {
  std::vector<BeatNote> notes;
  for (const RecordedNote& n : kLoneWaltzNotes)
    notes.push_back({n.startMs / 1000.0, n.endMs / 1000.0, n.key, static_cast<float>(n.velocity) / 127.0f});
  const double beat = 60.0 / 132;
  std::vector<double> beats, downbeats;
  for (int b = 0; b < 48; ++b) beats.push_back(b * beat);
  for (int b = 0; b < 16; ++b) downbeats.push_back((1 + 3 * b) * beat);
  {
    const BeatTrack track = TrackHeardNotes(notes);
    ASSERT_TRUE(track.found);
    EXPECT_EQ(track.meter, (Meter{3, 4}));
    EXPECT_NEAR(track.tempo, 132, 3.0);
    EXPECT_GT(FMeasure(beats, track.beats), 0.9);
    ASSERT_LT(track.firstDownbeat, track.beats.size());
    EXPECT_NEAR(track.beats[track.firstDownbeat], downbeats.front(), 0.07);
    std::vector<double> found;
    for (size_t i = track.firstDownbeat; i < track.beats.size(); i += static_cast<size_t>(std::max(1, track.meter.BeatsPerBar())))
      found.push_back(track.beats[i]);
    EXPECT_GT(FMeasure(downbeats, found), 0.9);
  }
}

// A tune in compound time as a band plays it: `perBar` dotted quarters a bar at `bpm` a minute, the harmony
// moving at every bar line; a dance's bass on every beat (the bar's root, then its fifth, held a quarter) and
// its chord on each beat's last eighth, or a blues's walking bass held through each beat under a chord held
// through the bar; the tune's beat a quarter and an eighth, three eighths, or now and then a dotted quarter.
// Its quarter and eighth (with the dance's bass and chord) sound much like a shuffle's long and short notes;
// its running eighths fill the beat's first third too, which a shuffle leaves empty. Of the two beats in five
// whose tune may run in three eighths, `runs` do (the others a quarter and an eighth); the tune's notes start
// `tuneLate` seconds after their time (a bowed note's slow attack).
NotePiece CompoundTune(int perBar, double bpm, int bars, bool walkingBass, unsigned seed, unsigned runs = 2,
                       double tuneLate = 0.0) {
  std::mt19937 rng(seed);
  const double beat = 60.0 / bpm, eighth = beat / 3;
  const int roots[] = {50, 55, 57, 50, 45, 55, 52, 57};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + perBar * beat * b;
    const int root = roots[b % 8];
    piece.downbeats.push_back(bar);
    for (int k = 0; k < perBar; ++k) {
      const double t = bar + k * beat;
      piece.beats.push_back(t);
      if (walkingBass) {
        const int steps[] = {0, 4, 7, 9};
        piece.notes.push_back({t, t + 2 * eighth * 0.95, root - 12 + steps[k % 4], k == 0 ? 0.8f : 0.65f});
        piece.notes.push_back({t + 2 * eighth, t + 3 * eighth * 0.95, root - 12 + steps[k % 4], 0.55f});
        if (k == 0)
          for (int interval : {0, 4, 7, 10}) piece.notes.push_back({t, t + perBar * beat * 0.95, root + interval, 0.45f});
      } else {
        piece.notes.push_back({t, t + 2 * eighth * 0.95, root - 12 + (k % 2 == 1 ? 7 : 0), k == 0 ? 0.8f : 0.65f});
        for (int interval : {0, 4, 7}) piece.notes.push_back({t + 2 * eighth, t + 3 * eighth * 0.95, root + interval, 0.5f});
      }
      const int tones[] = {root + 24, root + 28, root + 31, root + 36};
      auto tone = [&] { return tones[rng() % 4]; };
      const unsigned figure = rng() % 5;
      const double at = t + tuneLate;
      if (figure < 2 || (figure < 4 && figure - 2 >= runs)) {
        piece.notes.push_back({at, t + 2 * eighth * 0.9, tone(), k == 0 ? 0.8f : 0.7f});
        piece.notes.push_back({at + 2 * eighth, t + 3 * eighth * 0.9, tone(), 0.6f});
      } else if (figure < 4) {
        for (int e = 0; e < 3; ++e)
          piece.notes.push_back({at + e * eighth, t + (e + 0.9) * eighth, tone(), e == 0 ? 0.8f : 0.6f});
      } else {
        piece.notes.push_back({at, t + beat * 0.95, tone(), 0.8f});
      }
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// Tracks a piece heard or from its notes alone (over silence) and checks its meter, its beats and its bar lines.
void ExpectMeterBeatsAndBars(const NotePiece& tune, bool heard, Meter meter) {
  const std::vector<float> silence(static_cast<size_t>((tune.beats.back() + 1.5) * kRate), 0.0f);
  const BeatTrack track = heard ? TrackHeardNotes(tune.notes)
                                : TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &tune.notes);
  ASSERT_TRUE(track.found);
  EXPECT_EQ(track.meter, meter);
  EXPECT_GT(FMeasure(tune.beats, track.beats), 0.9);
  ASSERT_LT(track.firstDownbeat, track.beats.size());
  std::vector<double> found;
  for (size_t i = track.firstDownbeat; i < track.beats.size();
       i += static_cast<size_t>(std::max(1, track.meter.BeatsPerBar())))
    found.push_back(track.beats[i]);
  EXPECT_GT(FMeasure(tune.downbeats, found), 0.9);
}

// A slip jig and a slow blues in 12/8 are written in their compound meters, heard and from their notes alone,
// at their dotted quarters with their bar lines: their beats divide in three (they had come out 3/4 and 4/4
// at the right beat and bars, a quarter and an eighth read as a swung beat).
TEST(BeatTracker, ABeatWhoseNotesFillItsThirdsIsWrittenInACompoundMeter) {
  struct Case {
    const char* name;
    int perBar;
    double bpm;
    Meter meter;
  };
  const Case cases[] = {
      {"slip jig", 3, 104, {9, 8}}, {"slip jig", 3, 120, {9, 8}}, {"blues", 4, 50, {12, 8}}, {"blues", 4, 58, {12, 8}}};
  for (const Case& c : cases)
    for (bool heard : {false, true})
      for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(std::string(c.name) + (heard ? ", heard" : ", notes alone") + ", dotted quarters a minute " +
                     std::to_string(c.bpm) + ", seed " + std::to_string(seed));
        ExpectMeterBeatsAndBars(CompoundTune(c.perBar, c.bpm, c.perBar == 3 ? 24 : 12, c.perBar == 4, seed), heard,
                                c.meter);
      }
}

// The same where little of the tune runs in three eighths: a slow blues whose every beat is a long and a short
// note (the tune's quarter and eighth or dotted quarter over the walking bass) is written 12/8, at a tempo where
// the short note is an eighth of its own, not a swung 4/4 at its dotted quarter; and a slip jig whose fiddle
// sounds every note 35 ms late (a twelfth of its beat or less) still fills its beat's thirds. Both had been read
// at the right beat and bars in 4/4 and 3/4. A slow shuffle whose tune sounds the beat now and then, its swung
// eighth and the bass's every time, swings in 4/4 (shuffles at their usual tempi: the tests above).
TEST(BeatTracker, ACompoundBeatIsHeardThroughSlowSwingAndLateAttacks) {
  struct Case {
    const char* name;
    int perBar;
    double bpm;
    unsigned runs;
    double late;
    Meter meter;
  };
  const Case cases[] = {{"blues without runs", 4, 46, 0, 0.0, {12, 8}},
                        {"blues without runs", 4, 56, 0, 0.0, {12, 8}},
                        {"blues with few runs", 4, 52, 1, 0.0, {12, 8}},
                        {"slip jig played late", 3, 104, 2, 0.035, {9, 8}},
                        {"slip jig played late", 3, 120, 2, 0.035, {9, 8}}};
  for (const Case& c : cases)
    for (bool heard : {false, true})
      for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(std::string(c.name) + (heard ? ", heard" : ", notes alone") + ", dotted quarters a minute " +
                     std::to_string(c.bpm) + ", seed " + std::to_string(seed));
        ExpectMeterBeatsAndBars(
            CompoundTune(c.perBar, c.bpm, c.perBar == 3 ? 24 : 12, c.perBar == 4, seed, c.runs, c.late), heard,
            c.meter);
      }
  for (double bpm : {56.0, 64.0})
    for (unsigned seed : {1u, 3u, 4u, 5u}) {
      SCOPED_TRACE("slow shuffle at " + std::to_string(bpm) + ", seed " + std::to_string(seed));
      const NotePiece shuffle = MakeNotePiece(4, 2, bpm, 0, 8, 0.0, seed, true);
      const std::vector<float> silence(static_cast<size_t>((shuffle.beats.back() + 1.5) * kRate), 0.0f);
      const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &shuffle.notes);
      ASSERT_TRUE(track.found);
      EXPECT_EQ(track.meter, (Meter{4, 4}));
      EXPECT_GT(FMeasure(shuffle.beats, track.beats), 0.9);
    }
}

// A band's 6/8 groove at `bpm` dotted quarters a minute: on each beat the bass's quarter (the root, then the fifth)
// and its eighth, the chord on the beat's second and third eighths, and now and then a tune of dotted quarters or
// eighths above them.
NotePiece SixEightGroove(double bpm, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const double beat = 60.0 / bpm, eighth = beat / 3;
  const int roots[] = {48, 45, 53, 55, 50, 43, 52, 48};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + 2 * beat * b;
    const int root = roots[b % 8];
    piece.downbeats.push_back(bar);
    for (int k = 0; k < 2; ++k) {
      const double t = bar + k * beat;
      piece.beats.push_back(t);
      piece.notes.push_back({t, t + 2 * eighth * 0.93, root - 12 + (k == 0 ? 0 : 7), 0.75f});
      piece.notes.push_back({t + 2 * eighth, t + 3 * eighth * 0.93, root - 12 + (k == 0 ? 7 : 12), 0.55f});
      for (int e = 1; e < 3; ++e)
        for (int interval : {12, 16, 19})
          piece.notes.push_back({t + e * eighth, t + (e + 0.9) * eighth, root + interval, 0.45f});
      if (rng() % 20 < 7) continue;
      const int tones[] = {72, 74, 76, 79, 81, 84};
      if (rng() % 2 == 0) {
        piece.notes.push_back({t, t + beat * 0.95, tones[rng() % 6], k == 0 ? 0.7f : 0.6f});
      } else {
        for (int e = 0; e < 3; ++e)
          piece.notes.push_back({t + e * eighth, t + (e + 0.9) * eighth, tones[rng() % 6], e == 0 ? 0.65f : 0.55f});
      }
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(),
            [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// Each 6/8 groove, heard and from its notes alone, at each tempo (dotted quarters a minute) and two seeds, is read
// in 6/8 at its dotted quarter (checked against its tempo too where `checkTempo`), with its beats and bar lines.
void ExpectSixEightGroovesReadAtTheirDottedQuarter(std::initializer_list<double> tempi, bool checkTempo) {
  for (double bpm : tempi)
    for (bool heard : {false, true})
      for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(std::string(heard ? "heard" : "notes alone") + ", dotted quarters a minute " +
                     std::to_string(bpm) + ", seed " + std::to_string(seed));
        const NotePiece groove = SixEightGroove(bpm, static_cast<int>(bpm / 2.5), seed);
        const std::vector<float> silence(static_cast<size_t>((groove.beats.back() + 2.0) * kRate), 0.0f);
        const BeatTrack track =
            heard ? TrackHeardNotes(groove.notes)
                  : TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &groove.notes);
        ASSERT_TRUE(track.found);
        EXPECT_EQ(track.meter, (Meter{6, 8}));
        if (checkTempo) {
          EXPECT_NEAR(track.tempo * 2.0 / 3.0, bpm, 0.05 * bpm);  // quarters a minute to dotted quarters
        }
        EXPECT_GT(FMeasure(groove.beats, track.beats), 0.9);
        ASSERT_LT(track.firstDownbeat, track.beats.size());
        std::vector<double> found;
        for (size_t i = track.firstDownbeat; i < track.beats.size(); i += 2) found.push_back(track.beats[i]);
        EXPECT_GT(FMeasure(groove.downbeats, found), 0.9);
      }
}

// A 6/8 groove is read at its dotted quarter, two a bar, though its bars of six eighths hold three quarters as
// well: the bass's quarter on the second dotted quarter starts off a 3/4 reading's beat and sounds across its
// third beat in every bar (it had been read 3/4 at its quarter, one and a half times its tempo).
TEST(BeatTracker, ASixEightGroovesBassHeldAcrossAThreeFourBeatKeepsItsDottedQuarter) {
  ExpectSixEightGroovesReadAtTheirDottedQuarter({62.0, 75.0}, false);
}

// A slow 6/8 groove is read at its dotted quarter, though its eighths go at a waltz's tempo with the bass on the
// first of each three and the chord on the other two: nothing in it divides an eighth, as a waltz's tune divides
// its beats now and then (it had been read 3/4 at its eighth, three times its tempo).
TEST(BeatTracker, ASlowSixEightGroovesUndividedEighthsAreNotAWaltzsBeats) {
  ExpectSixEightGroovesReadAtTheirDottedQuarter({44.0, 52.0}, true);
}

// A waltz at `bpm` quarters a minute over oom-pah-pah (the bass on the bar line, the root and the fifth in turn,
// the chord on the second and third beats, the harmony moving every two bars) and a tune in quarters, halves and
// dotted halves: like a slow 6/8 groove's eighths, nothing divides its beats.
NotePiece QuarterNoteWaltz(double bpm, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const double beat = 60.0 / bpm;
  const int roots[] = {48, 45, 53, 55, 50, 43, 52, 48};
  const int tones[] = {72, 74, 76, 79, 81};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + 3 * beat * b;
    const int root = roots[(b / 2) % 8];
    piece.downbeats.push_back(bar);
    for (int k = 0; k < 3; ++k) piece.beats.push_back(bar + k * beat);
    piece.notes.push_back({bar, bar + beat * 0.9, root - 12 + (b % 2 == 0 ? 0 : 7), 0.75f});
    for (int k = 1; k < 3; ++k)
      for (int interval : {12, 16, 19}) piece.notes.push_back({bar + k * beat, bar + (k + 0.5) * beat, root + interval, 0.45f});
    for (int k = 0; k < 3;) {
      const int length = k == 0 ? 1 + static_cast<int>(rng() % 3) : k == 1 ? 1 + static_cast<int>(rng() % 2) : 1;
      piece.notes.push_back({bar + k * beat, bar + (k + length - 0.05) * beat, tones[rng() % 5], k == 0 ? 0.7f : 0.6f});
      k += length;
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// The waltz keeps its quarter and its bars of three: its bass and chords make them clearly likelier than a compound
// beat of a bar's length, though its beats are no more divided than a slow 6/8 groove's eighths.
TEST(BeatTracker, AWaltzWhoseTuneMovesInQuartersKeepsItsBeat) {
  for (double bpm : {120.0, 150.0})
    for (bool heard : {false, true})
      for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(std::string(heard ? "heard" : "notes alone") + ", quarters a minute " + std::to_string(bpm) +
                     ", seed " + std::to_string(seed));
        const NotePiece waltz = QuarterNoteWaltz(bpm, static_cast<int>(bpm / 5), seed);
        const std::vector<float> silence(static_cast<size_t>((waltz.beats.back() + 2.0) * kRate), 0.0f);
        const BeatTrack track =
            heard ? TrackHeardNotes(waltz.notes) : TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &waltz.notes);
        ASSERT_TRUE(track.found);
        EXPECT_EQ(track.meter, (Meter{3, 4}));
        EXPECT_NEAR(track.tempo, bpm, 0.05 * bpm);
        EXPECT_GT(FMeasure(waltz.beats, track.beats), 0.9);
        ASSERT_LT(track.firstDownbeat, track.beats.size());
        std::vector<double> found;
        for (size_t i = track.firstDownbeat; i < track.beats.size(); i += 3) found.push_back(track.beats[i]);
        EXPECT_GT(FMeasure(waltz.downbeats, found), 0.9);
      }
}

// A piano waltz at `bpm` quarters a minute as the network hears it: the bar's root in the bass on the bar line, the
// chord an octave above it on the second and third beats, the harmony moving every two bars, a tune of halves,
// quarters and dotted halves that nothing divides; under a quarter of the chords the bass's key is heard again (a
// piano's low string the network takes for a new note), and the tune's long notes are heard a little over a beat.
NotePiece PianoWaltzAsHeard(double bpm, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const double beat = 60.0 / bpm;
  const int roots[] = {41, 36, 41, 43, 38, 36, 41, 36};
  const int tones[] = {65, 67, 69, 70, 72, 74, 76, 77};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + 3 * beat * b;
    const int root = roots[(b / 2) % 8];
    piece.downbeats.push_back(bar);
    for (int k = 0; k < 3; ++k) piece.beats.push_back(bar + k * beat);
    piece.notes.push_back({bar, bar + beat * 0.95, root, 0.75f});
    for (int k = 1; k < 3; ++k) {
      for (int interval : {12, 16, 19}) piece.notes.push_back({bar + k * beat, bar + (k + 0.9) * beat, root + interval, 0.6f});
      if (rng() % 4 == 0) piece.notes.push_back({bar + k * beat, bar + (k + 0.9) * beat, root, 0.6f});
    }
    for (int k = 0; k < 3;) {
      const int length = k == 0 ? 1 + static_cast<int>(rng() % 3) : k == 1 ? 1 + static_cast<int>(rng() % 2) : 1;
      piece.notes.push_back({bar + k * beat, bar + (k + std::min(length - 0.05, 1.2)) * beat, tones[rng() % 8], k == 0 ? 0.7f : 0.6f});
      k += length;
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// A lullaby in 6/8 at `bpm` dotted quarters a minute: the bass on each dotted quarter held through it (the root,
// then the fifth), the chord on its second and third eighths, the harmony moving with the bar; a tune of dotted
// quarters and of quarters and eighths, a dotted half at the end of every fourth bar. Its eighths go at a waltz's
// quarters and nothing divides them.
NotePiece RockingLullaby(double bpm, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const double beat = 60.0 / bpm, eighth = beat / 3;
  const int roots[] = {41, 41, 36, 36, 46, 41, 36, 41};
  const int tones[] = {65, 67, 69, 70, 72, 74, 76, 77};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + 2 * beat * b;
    const int root = roots[b % 8];
    piece.downbeats.push_back(bar);
    for (int k = 0; k < 2; ++k) {
      const double t = bar + k * beat;
      piece.beats.push_back(t);
      piece.notes.push_back({t, t + beat * 0.95, root + (k == 0 ? 0 : 7), 0.75f});
      for (int e = 1; e < 3; ++e)
        for (int interval : {12, 16, 19}) piece.notes.push_back({t + e * eighth, t + (e + 0.9) * eighth, root + interval, 0.5f});
    }
    if (b % 4 == 3) {
      piece.notes.push_back({bar, bar + 2 * beat * 0.95, tones[rng() % 8], 0.7f});
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      const double t = bar + k * beat;
      if (rng() % 2 == 0) {
        piece.notes.push_back({t, t + beat * 0.95, tones[rng() % 8], k == 0 ? 0.7f : 0.6f});
      } else {
        piece.notes.push_back({t, t + 2 * eighth * 0.95, tones[rng() % 8], k == 0 ? 0.7f : 0.6f});
        piece.notes.push_back({t + 2 * eighth, t + 3 * eighth * 0.95, tones[rng() % 8], 0.55f});
      }
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// Tracks a piece heard or from its notes alone and checks its meter, its tempo in quarter notes a minute and its
// beats.
void ExpectMeterAndTempo(const NotePiece& piece, bool heard, Meter meter, double quartersAMinute) {
  const std::vector<float> silence(static_cast<size_t>((piece.beats.back() + 2.0) * kRate), 0.0f);
  const BeatTrack track =
      heard ? TrackHeardNotes(piece.notes) : TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &piece.notes);
  ASSERT_TRUE(track.found);
  EXPECT_EQ(track.meter, meter);
  EXPECT_NEAR(track.tempo, quartersAMinute, 0.05 * quartersAMinute);
  EXPECT_GT(FMeasure(piece.beats, track.beats), 0.9);
}

// A quick piano waltz whose beats nothing divides, as the network hears it, keeps its quarter and its bars of three:
// the tempo's and meter's priors favour it, and the notes leave the compound reading at a bar's length only a little
// behind (it had been written 6/8 at a third of its tempo). A slow lullaby in 6/8 whose eighths nothing divides
// keeps its dotted quarter.
TEST(BeatTracker, AQuickWaltzKeepsItsQuarterAndASlowLullabyItsDottedQuarter) {
  for (double bpm : {116.0, 124.0, 132.0, 140.0})
    for (bool heard : {false, true}) {
      SCOPED_TRACE(std::string("waltz, ") + (heard ? "heard" : "notes alone") + ", quarters a minute " + std::to_string(bpm));
      ExpectMeterAndTempo(PianoWaltzAsHeard(bpm, static_cast<int>(bpm / 5), 1), heard, Meter{3, 4}, bpm);
    }
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("lullaby at 52 dotted quarters a minute, notes alone, seed " + std::to_string(seed));
    ExpectMeterAndTempo(RockingLullaby(52.0, 21, seed), false, Meter{6, 8}, 52.0 * 1.5);
  }
}

// A piano ballad in 4/4 at `bpm` quarters a minute: the bar's root in the bass held through the bar, eighths up and
// down its chord above it, the harmony moving at every bar line, a tune above them in quarters, two eighths or a
// dotted eighth and a sixteenth; every four bars a half note.
NotePiece PianoBallad(double bpm, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const double beat = 60.0 / bpm, eighth = beat / 2;
  const int roots[] = {48, 45, 41, 43, 48, 45, 38, 43};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + 4 * beat * b;
    const int root = roots[b % 8];
    piece.downbeats.push_back(bar);
    piece.notes.push_back({bar, bar + 4 * beat * 0.98, root - 12, 0.7f});
    const int arpeggio[] = {0, 7, 12, 16, 19, 16, 12, 7};
    for (int e = 0; e < 8; ++e)
      piece.notes.push_back({bar + e * eighth, bar + (e + 0.9) * eighth, root + arpeggio[e], e == 0 ? 0.55f : 0.45f});
    const int tones[] = {root + 24, root + 28, root + 31, root + 26, root + 29};
    for (int k = 0; k < 4; ++k) {
      const double t = bar + k * beat;
      piece.beats.push_back(t);
      const int tone = tones[rng() % 5];
      if (b % 4 == 3) {
        if (k % 2 == 0) piece.notes.push_back({t, t + 2 * beat * 0.95, tone, 0.75f});
        continue;
      }
      const unsigned figure = rng() % 4;
      if (figure < 2) {
        piece.notes.push_back({t, t + beat * 0.95, tone, 0.75f});
      } else {
        const double second = figure == 2 ? eighth : 1.5 * eighth;
        piece.notes.push_back({t, t + second * 0.95, tone, 0.75f});
        piece.notes.push_back({t + second, t + beat * 0.95, tone + 2, 0.65f});
      }
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// A slow ballad's beat is its quarter, though its eighths fill every beat a listener at twice its tempo would count:
// the bass comes in at every bar line of the quarter's bars, and at every other one of a bar of four eighths (the
// eighths had been read as the beat at twice the tempo, 4/4 in bars of half the tune's). The same ballad at a
// moderate tempo, its bass at every line of the bars of four eighths a slow reading would make, keeps its quarter.
// Heard and from the notes alone.
TEST(BeatTracker, ASlowBalladsBeatIsItsQuarterNotItsEighths) {
  for (double bpm : {46.0, 56.0, 96.0})
    for (bool heard : {false, true})
      for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(std::string(heard ? "heard" : "notes alone") + ", quarters a minute " + std::to_string(bpm) + ", seed " +
                     std::to_string(seed));
        const NotePiece ballad = PianoBallad(bpm, static_cast<int>(bpm / 2.4), seed);
        const std::vector<float> silence(static_cast<size_t>((ballad.beats.back() + 2.5) * kRate), 0.0f);
        const BeatTrack track =
            heard ? TrackHeardNotes(ballad.notes) : TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &ballad.notes);
        ASSERT_TRUE(track.found);
        EXPECT_NEAR(track.tempo, bpm, 0.05 * bpm);
        EXPECT_EQ(track.meter, (Meter{4, 4}));
        EXPECT_GT(FMeasure(ballad.beats, track.beats), 0.9);
        ASSERT_LT(track.firstDownbeat, track.beats.size());
        std::vector<double> found;
        for (size_t i = track.firstDownbeat; i < track.beats.size(); i += 4) found.push_back(track.beats[i]);
        EXPECT_GT(FMeasure(ballad.downbeats, found), 0.9);
      }
}

// A slow air over strings, as the network hears it: the strings hold a chord through each bar of four beats (the
// bass and three tones above it), a flute above them in halves and quarters, and between the beats short, soft
// starts of the chord's tones where the network hears the held chord again, at any twelfth of a beat.
NotePiece SlowAirOverHeldChords(double bpm, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const double beat = 60.0 / bpm;
  const int roots[] = {51, 56, 58, 51, 48, 56, 58, 51};
  const int tones[] = {70, 72, 74, 75, 77, 79, 80, 82};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + 4 * beat * b;
    const int root = roots[b % 8];
    piece.downbeats.push_back(bar);
    piece.notes.push_back({bar, bar + 4 * beat * 0.97, root - 12, 0.7f});
    for (int interval : {7, 12, 16}) piece.notes.push_back({bar, bar + 4 * beat * 0.97, root + interval, 0.6f});
    for (int k = 0; k < 4;) {
      const double t = bar + k * beat;
      const int length = k % 2 == 0 && rng() % 8 < 5 ? 2 : 1;
      piece.notes.push_back({t, t + length * beat * 0.95, tones[rng() % 8], 0.75f});
      k += length;
    }
    for (int k = 0; k < 4; ++k) {
      piece.beats.push_back(bar + k * beat);
      for (unsigned heardAgain = rng() % 3; heardAgain > 0; --heardAgain) {
        const double at = bar + (k + static_cast<double>(1 + rng() % 11) / 12) * beat;
        piece.notes.push_back({at, at + 0.12, root + (rng() % 2 == 0 ? 7 : 12), 0.3f});
      }
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// A slow air over held chords keeps its simple beat and its bars of four: slower than a compound beat most often
// goes, the tempo's prior favours a dotted quarter, and the stray starts between the beats, some on a third, had
// let a reading in three be weighed (the air was written 12/8). The network's notes of a recorded air and airs
// made here, from the notes alone.
TEST(BeatTracker, ASlowAirOverHeldChordsKeepsItsSimpleBeat) {
  {
    SCOPED_TRACE("the recorded air");
    std::vector<BeatNote> notes;
    for (const RecordedNote& n : kSlowAirNotes)
      notes.push_back({n.startMs / 1000.0, n.endMs / 1000.0, n.key, static_cast<float>(n.velocity) / 127.0f});
    const std::vector<float> silence(static_cast<size_t>(44 * kRate), 0.0f);
    const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &notes);
    ASSERT_TRUE(track.found);
    EXPECT_EQ(track.meter, (Meter{4, 4}));
    ASSERT_LT(track.firstDownbeat, track.beats.size());
    EXPECT_NEAR(track.beats[track.firstDownbeat], 0.02, 0.07);
    EXPECT_NEAR(track.tempo, 48, 0.08 * 48);  // its beats stray after 25 s where the chord is heard again most
  }
  for (double bpm : {44.0, 50.0, 56.0})
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE("beats a minute " + std::to_string(bpm) + ", seed " + std::to_string(seed));
      const NotePiece air = SlowAirOverHeldChords(bpm, static_cast<int>(bpm / 2.5), seed);
      const std::vector<float> silence(static_cast<size_t>((air.beats.back() + 2.5) * kRate), 0.0f);
      const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &air.notes);
      ASSERT_TRUE(track.found);
      EXPECT_EQ(track.meter, (Meter{4, 4}));
      EXPECT_NEAR(track.tempo, bpm, 0.05 * bpm);
      EXPECT_GT(FMeasure(air.beats, track.beats), 0.85);
      ASSERT_LT(track.firstDownbeat, track.beats.size());
      std::vector<double> found;
      for (size_t i = track.firstDownbeat; i < track.beats.size(); i += 4) found.push_back(track.beats[i]);
      EXPECT_GT(FMeasure(air.downbeats, found), 0.85);
    }
}

// A tune in simple time with a triplet here and there: a waltz over oom-pah-pah (the bass on the bar line, the
// chord on the second and third beats) or a shuffle (the bass on the beat and its swung eighth, a chord held
// through the bar), the tune's
// beat a quarter, two eighths (swung in the shuffle) or, one beat in six, a triplet.
NotePiece SimpleTuneWithTriplets(bool shuffle, double bpm, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const int perBar = shuffle ? 4 : 3;
  const double beat = 60.0 / bpm;
  const int roots[] = {48, 53, 55, 48, 45, 50};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + perBar * beat * b;
    const int root = roots[b % 6];
    piece.downbeats.push_back(bar);
    for (int k = 0; k < perBar; ++k) {
      const double t = bar + k * beat;
      piece.beats.push_back(t);
      if (shuffle) {
        piece.notes.push_back({t, t + beat * 0.6, root - 12 + (k % 2) * 7, 0.75f});
        piece.notes.push_back({t + beat * 2 / 3, t + beat * 0.95, root - 12 + (k % 2) * 7, 0.6f});
        if (k == 0)
          for (int interval : {0, 4, 7, 10}) piece.notes.push_back({t, t + perBar * beat * 0.95, root + interval, 0.45f});
      } else if (k == 0) {
        piece.notes.push_back({t, t + beat * 0.95, root - 12, 0.8f});
      } else {
        for (int interval : {0, 4, 7}) piece.notes.push_back({t, t + beat * 0.6, root + interval, 0.5f});
      }
      const int tone = root + 24 + static_cast<int>(rng() % 8);
      const unsigned figure = rng() % 6;
      if (figure == 0) {
        for (int e = 0; e < 3; ++e) piece.notes.push_back({t + e * beat / 3, t + (e + 0.9) * beat / 3, tone + e, 0.6f});
      } else if (figure < 3) {
        piece.notes.push_back({t, t + beat * 0.95, tone, 0.7f});
      } else {
        const double second = shuffle ? beat * 2 / 3 : beat / 2;
        piece.notes.push_back({t, t + second * 0.9, tone, 0.7f});
        piece.notes.push_back({t + second, t + beat * 0.95, tone + 2, 0.6f});
      }
    }
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// Their meters stay simple: a triplet now and then, or a shuffle's long and short notes, do not make a beat in
// three.
TEST(BeatTracker, ATuneInSimpleTimeWithTripletsHereAndThereKeepsItsMeter) {
  for (bool shuffle : {false, true})
    for (bool heard : {false, true})
      for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(std::string(shuffle ? "shuffle" : "waltz") + (heard ? ", heard" : ", notes alone") + ", seed " +
                     std::to_string(seed));
        const NotePiece tune = SimpleTuneWithTriplets(shuffle, shuffle ? 112 : 132, shuffle ? 16 : 24, seed);
        const std::vector<float> silence(static_cast<size_t>((tune.beats.back() + 1.5) * kRate), 0.0f);
        const BeatTrack track =
            heard ? TrackHeardNotes(tune.notes) : TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &tune.notes);
        ASSERT_TRUE(track.found);
        EXPECT_EQ(track.meter, shuffle ? (Meter{4, 4}) : (Meter{3, 4}));
        EXPECT_GT(FMeasure(tune.beats, track.beats), 0.9);
      }
}

// A groove over a bass of 3+3+2 eighths (a tresillo), as a recognition finds its notes: the bass on the bar's
// first, fourth and seventh eighths, a piano's chords on the off-beat eighths (the second, fourth, fifth and
// seventh), now and then a tune on the beats; two bars' harmony to a chord. Its beats and bar lines.
NotePiece TresilloGroove(double beatsPerMinute, int bars, unsigned seed) {
  std::mt19937 rng(seed);
  const double eighth = 30.0 / beatsPerMinute;
  const int roots[] = {36, 33, 41, 43};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.05 + 8 * eighth * b;
    const int root = roots[(b / 2) % 4];
    piece.downbeats.push_back(bar);
    for (int k = 0; k < 4; ++k) piece.beats.push_back(bar + 2 * k * eighth);
    for (auto [e, length, interval] : {std::array<int, 3>{0, 3, 0}, {3, 3, 7}, {6, 2, 12}})
      piece.notes.push_back({bar + e * eighth, bar + (e + length - 0.3) * eighth, root + interval, 0.9f});
    for (int e : {1, 3, 4, 6})
      for (int interval : {24, 28, 31}) piece.notes.push_back({bar + e * eighth, bar + (e + 0.8) * eighth, root + interval, 0.5f});
    for (int k = 0; k < 4; ++k)
      if (rng() % 3 == 0) piece.notes.push_back({bar + 2 * k * eighth, bar + (2 * k + 1.8) * eighth, 72 + static_cast<int>(rng() % 12), 0.7f});
  }
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// The groove's pulse is read at three eighths (a beat and a half, as the bass's 3+3+2 suggests), which meets the
// beat only every other bar's half; the beats laid between its steps slipped onto the off-beats for bars
// together. Every beat stays on the beat, every bar line on the bar's first, from the notes alone.
TEST(BeatTracker, AGroovesBeatsHoldOverABassOfThreeThreeAndTwoEighths) {
  for (double bpm : {100.0, 113.0, 130.0}) {
    SCOPED_TRACE("beats a minute " + std::to_string(bpm));
    const NotePiece piece = TresilloGroove(bpm, 20, 3);
    const std::vector<float> silence(static_cast<size_t>((piece.notes.back().end + 1.0) * kRate), 0.0f);
    const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &piece.notes);
    ASSERT_TRUE(track.found);
    EXPECT_EQ(track.meter, (Meter{4, 4}));
    size_t held = 0;
    for (double t : piece.beats) {
      const auto nearest = std::min_element(track.beats.begin(), track.beats.end(),
                                            [t](double a, double b) { return std::abs(a - t) < std::abs(b - t); });
      held += std::abs(*nearest - t) < 0.05 ? 1 : 0;
    }
    EXPECT_EQ(held, piece.beats.size());
    EXPECT_GT(FMeasure(piece.beats, track.beats), 0.97);
    std::vector<double> downbeats;
    for (size_t i = track.firstDownbeat; i < track.beats.size(); i += 4) downbeats.push_back(track.beats[i]);
    EXPECT_GT(FMeasure(piece.downbeats, downbeats), 0.95);
  }
}

// Where a groove's parts sound, in eighths of its bar of 4/4: the bass's notes (each held to the next, the
// root, its fifth, its octave), a piano's chords, a tune's notes (each with a chance); whether the band comes
// in together on the first bar line (the tune with the bass), or the tune leads in alone an eighth before it.
struct GroovePlaces {
  const char* name;
  std::vector<int> bass, chords, tune;
  int tuneChance;  // of a hundred
  enum Entry { kBandTogether, kTuneLeadsIn } entry;
};

// The first `openingBars` bars follow `opening`'s places when given.
NotePiece OffBeatGroove(const GroovePlaces& groove, double beatsPerMinute, int bars, unsigned seed,
                        const GroovePlaces* opening = nullptr, int openingBars = 0) {
  std::mt19937 rng(seed);
  const double eighth = 30.0 / beatsPerMinute;
  const int roots[] = {36, 33, 41, 43};
  NotePiece piece;
  for (int b = 0; b < bars; ++b) {
    const double bar = 0.3 + 8 * eighth * b;
    const int root = roots[(b / 2) % 4];
    const GroovePlaces& places = opening && b < openingBars ? *opening : groove;
    piece.downbeats.push_back(bar);
    for (int k = 0; k < 4; ++k) piece.beats.push_back(bar + 2 * k * eighth);
    for (size_t i = 0; i < places.bass.size(); ++i) {
      const int e = places.bass[i], next = i + 1 < places.bass.size() ? places.bass[i + 1] : 8;
      piece.notes.push_back({bar + e * eighth, bar + (next - 0.3) * eighth, root + (i == 1 ? 7 : i == 2 ? 12 : 0), 0.9f});
    }
    for (int e : places.chords)
      for (int interval : {24, 28, 31}) piece.notes.push_back({bar + e * eighth, bar + (e + 0.8) * eighth, root + interval, 0.6f});
    for (int e : places.tune)
      if (static_cast<int>(rng() % 100) < places.tuneChance)
        piece.notes.push_back({bar + e * eighth, bar + (e + 1.6) * eighth, 72 + static_cast<int>(rng() % 12), 0.8f});
  }
  const double entry = (opening ? *opening : groove).entry == GroovePlaces::kBandTogether ? 0.3 : 0.3 - eighth;
  piece.notes.push_back({entry, entry + eighth, 76, 0.8f});
  std::sort(piece.notes.begin(), piece.notes.end(), [](const BeatNote& a, const BeatNote& b) { return a.start < b.start; });
  return piece;
}

// The notes of `piece` alone are tracked in 4/4 with its beats and bar lines (F above 0.95 each).
void ExpectBeatsAndBarsOf4_4(const NotePiece& piece) {
  const std::vector<float> silence(static_cast<size_t>((piece.notes.back().end + 1.0) * kRate), 0.0f);
  const BeatTrack track = TrackBeats(MakeOnsetEnvelope(silence.data(), silence.size(), kRate), &piece.notes);
  ASSERT_TRUE(track.found);
  EXPECT_EQ(track.meter, (Meter{4, 4}));
  EXPECT_GT(FMeasure(piece.beats, track.beats), 0.95);
  std::vector<double> downbeats;
  for (size_t i = track.firstDownbeat; i < track.beats.size(); i += 4) downbeats.push_back(track.beats[i]);
  EXPECT_GT(FMeasure(piece.downbeats, downbeats), 0.95);
}

// Grooves whose pulse is read at three eighths and whose off-beats carry the chords and the tune: the meter's
// beats, laid on that pulse, mostly fall on the off-beats, and the beat followed at its own period went there
// with them throughout. Where the band comes in together it comes in on the beat, at the bar line, and the
// beats and bars follow it; a tune's lead-in alone is no bar line and leaves them to the notes' reading.
TEST(BeatTracker, AGroovesOffBeatsGiveWayToTheBeatTheBandComesInOn) {
  const GroovePlaces grooves[] = {
      {"chords and tune on the off-beats", {0, 3, 6}, {1, 3, 5, 7}, {1, 3, 5, 7}, 60, GroovePlaces::kBandTogether},
      {"chords on the off-beats, the tune on the last three", {0, 3, 6}, {1, 3, 5, 7}, {3, 5, 7}, 80, GroovePlaces::kBandTogether},
      {"chords on the second and fourth off-beats, the tune on the others", {0, 3, 6}, {3, 7}, {1, 5}, 70, GroovePlaces::kBandTogether},
      {"the piano's chords of a tresillo, a tune's lead-in", {0, 3, 6}, {1, 3, 4, 6}, {1, 3, 5, 7}, 60, GroovePlaces::kTuneLeadsIn},
  };
  for (const GroovePlaces& groove : grooves)
    for (double bpm : {100.0, 130.0, 150.0}) {
      SCOPED_TRACE(std::string(groove.name) + ", beats a minute " + std::to_string(bpm));
      ExpectBeatsAndBarsOf4_4(OffBeatGroove(groove, bpm, 20, 5));
    }
}

// Grooves whose pulse is the beat itself but whose off-beats carry the chords and most of the tune over a bass
// on the bar's first, fourth and sixth eighths: the pulse and the meter's reading of it settle on the off-beats
// for the whole piece. The band comes in together on the first bar line, and that is where the beats and bars
// are.
TEST(BeatTracker, AGroovesPulseOnItsOffBeatsGivesWayToTheBeatTheBandComesInOn) {
  const GroovePlaces grooves[] = {
      {"chords on every off-beat, the tune on the off-beats", {0, 3, 5}, {1, 3, 5, 7}, {1, 3, 5, 7}, 60, GroovePlaces::kBandTogether},
      {"chords on every off-beat, the tune now and then on the last three", {0, 3, 5}, {1, 3, 5, 7}, {3, 5, 7}, 40, GroovePlaces::kBandTogether},
      {"chords on every off-beat, no tune", {0, 3, 5}, {1, 3, 5, 7}, {}, 0, GroovePlaces::kBandTogether},
  };
  for (const GroovePlaces& groove : grooves)
    for (double bpm : {90.0, 110.0, 140.0}) {
      SCOPED_TRACE(std::string(groove.name) + ", beats a minute " + std::to_string(bpm));
      ExpectBeatsAndBarsOf4_4(OffBeatGroove(groove, bpm, 20, 7));
    }
}

// Music that states its beat plainly for two bars (the tune and the chords on the beats over the bass) and
// then turns syncopated (chords and tune on the off-beats, the bass on the first, fourth and sixth eighths):
// the beat a listener took from the opening holds. The chain followed the off-beats' onsets, which outnumber
// the beats' from the turn on, and slipped onto them over a few steps each near the period.
TEST(BeatTracker, ThePulseHoldsTheOpeningsBeatThroughTheSyncopationThatFollows) {
  const GroovePlaces opening{"on the beats", {0, 4}, {0, 2, 4, 6}, {0, 2, 4, 6}, 100, GroovePlaces::kBandTogether};
  const GroovePlaces groove{"off-beats", {0, 3, 5}, {1, 3, 5, 7}, {1, 3, 5, 7}, 60, GroovePlaces::kBandTogether};
  for (unsigned seed : {5u, 11u})
    for (double bpm : {90.0, 110.0, 130.0}) {
      SCOPED_TRACE("tune " + std::to_string(seed) + ", beats a minute " + std::to_string(bpm));
      ExpectBeatsAndBarsOf4_4(OffBeatGroove(groove, bpm, 20, seed, &opening, 2));
    }
}

// Which stroke's lowest key is a bass note, by the strokes about it.
TEST(BeatNotes, AChordUnderMiddleCIsNoBassWhereTheBassSoundsApartBelowIt) {
  struct Case {
    const char* what;
    std::vector<NoteStroke> strokes;
    std::vector<int> bass;
  };
  const std::vector<Case> cases = {
      {"a jig's bass and its chord on the third eighth, an octave above it",
       {{0.0, {38, 74}}, {0.36, {50, 54, 57}}, {0.54, {38, 66}}, {0.9, {50, 54, 57, 74}}},
       {38, kNoBass, 38, kNoBass}},
      {"a waltz's after-beats a fifth above the bass",
       {{0.0, {41}}, {0.45, {48, 53, 57}}, {0.9, {48, 53, 57}}, {1.35, {36}}, {1.8, {48, 52, 55}}},
       {41, kNoBass, kNoBass, 36, kNoBass}},
      {"the bass struck with the chord is the bass", {{0.0, {36, 48, 52, 55}}, {0.5, {38, 50, 53, 57}}}, {36, 38}},
      {"a chord a fourth above the bass is still the low line", {{0.0, {48}}, {0.25, {50, 55}}, {0.5, {50, 55, 60}}}, {48, 50, 50}},
      {"chords alone, each its own bass (a chorale)", {{0.0, {43, 55, 59, 62}}, {1.0, {48, 55, 60, 64}}, {2.0, {50, 57, 62, 66}}}, {43, 48, 50}},
      {"a lone note high above the bass is a bass line's leap, not harmony", {{0.0, {36}}, {0.3, {55, 72}}}, {36, 55}},
      {"a bass further than a second away does not count", {{0.0, {36}}, {1.2, {48, 52, 55}}}, {36, 48}},
      {"nothing under middle C is no bass", {{0.0, {60, 64, 67}}, {0.5, {72}}}, {kNoBass, kNoBass}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StrokeBasses(c.strokes), c.bass);
  }
}

// The tracker's notes as text come back exactly as they were held, and text that is not such notes is
// refused whole.
TEST(BeatNotesText, GivesBackEveryNoteExactlyAndRefusesWhatIsNoNote) {
  const std::vector<BeatNote> notes = {{0.0099773242630385485, 0.13931972789115646, 48, 0.566929162f},
                                       {1.0 / 3.0, 2.0 / 3.0, 127, 1.0f},
                                       {12.5, 12.5, 0, 0.0f}};
  const std::optional<std::vector<BeatNote>> back = BeatNotesFromText(BeatNotesText(notes));
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ((*back)[i].start, notes[i].start);
    EXPECT_EQ((*back)[i].end, notes[i].end);
    EXPECT_EQ((*back)[i].key, notes[i].key);
    EXPECT_EQ((*back)[i].strength, notes[i].strength);
  }
  EXPECT_EQ(BeatNotesFromText("\n0.5 0.9 60 0.8\r\n\n")->size(), 1u);
  for (const char* bad : {"0.5 0.9 60", "0.5 0.9 sixty 0.8", "0.5 0.9 60 0.8 1", "0.5 0.9 60.5 0.8", "0.5 0.9 60 0.8\nno"})
    EXPECT_FALSE(BeatNotesFromText(bad).has_value()) << bad;
}

}  // namespace

