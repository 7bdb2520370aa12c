// Notes that end where their sound falls: a release or a room's tail after a tone stops ends its note at the
// tone's end, also after a dip its level climbs back from or a strike's quick first decay, while a steady
// tone, a slow decay, a vibrato and another key's note beside it keep the note as long as the network's
// output held it.
#include "recognition/network/NetworkSoundEnds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "recognition/network/NetworkFrames.h"

namespace {

constexpr double kRate = 22050;
constexpr int kA4 = 48;  // key of MIDI 69, 440 Hz

// Samples of `seconds`, each the sum of the parts' values at its time.
std::vector<float> Signal(double seconds, const std::vector<std::function<double(double)>>& parts) {
  std::vector<float> samples(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < samples.size(); ++i)
    for (const auto& part : parts) samples[i] += static_cast<float>(part(static_cast<double>(i) / kRate));
  return samples;
}

// A sine of `hz` from `from` to `to` at `amplitude`, shaped after `to` by `tail` (its gain at seconds after).
std::function<double(double)> Tone(double hz, double from, double to, double amplitude,
                                   std::function<double(double)> tail = [](double) { return 0.0; },
                                   std::function<double(double)> shape = [](double) { return 1.0; }) {
  return [=](double t) {
    if (t < from) return 0.0;
    const double gain = t < to ? shape(t - from) : tail(t - to);
    return amplitude * gain * std::sin(2 * M_PI * hz * t);
  };
}

// A tone of `hz` with its second and third partials (at 0.5 and 0.35 of the fundamental's amplitude),
// each shaped after `to` by `tail`.
std::vector<std::function<double(double)>> HarmonicTone(double hz, double from, double to, double amplitude,
                                                        std::function<double(double)> tail = [](double) { return 0.0; }) {
  return {Tone(hz, from, to, amplitude, tail), Tone(2 * hz, from, to, 0.5 * amplitude, tail),
          Tone(3 * hz, from, to, 0.35 * amplitude, tail)};
}

std::vector<std::function<double(double)>> Together(std::vector<std::function<double(double)>> parts,
                                                    const std::vector<std::function<double(double)>>& more) {
  parts.insert(parts.end(), more.begin(), more.end());
  return parts;
}

TNetworkSampleReader ReaderOf(const std::vector<float>& samples) {
  return [&samples](float* out, long long first, int count) {
    for (int i = 0; i < count; ++i) out[i] = samples[static_cast<size_t>(first + i)];
  };
}

int Frame(double seconds) { return static_cast<int>(std::lround(seconds * kRate / kNetworkFrameHop)); }
double Seconds(int frame) { return frame * kNetworkFrameHop / kRate; }

// The refined making's note of A4 from 0.5 s (it ended at 0.8 s), which the network's output held to
// `heldTo` seconds, ended where its sound falls: the note left, with its start and key.
TNetworkNote EndedBySound(const std::vector<float>& samples, double heldTo) {
  const TNetworkNote note{Frame(0.5), Frame(0.3), kA4, 0.6};
  const std::vector<TNetworkNote> ended = EndNotesWhereTheSoundFalls(
      {note}, {Frame(heldTo) - Frame(0.5)}, static_cast<long long>(samples.size()), ReaderOf(samples), 6);
  EXPECT_EQ(ended.size(), 1u);
  return ended.empty() ? note : ended[0];
}

}  // namespace

TEST(NetworkSoundEnds, ANoteEndsWhereItsSoundIsReleasedAndHeldSoundsKeepTheirNote) {
  const auto none = [](double) { return 0.0; };
  const struct {
    const char* name;
    std::vector<std::function<double(double)>> parts;
    double end;  // the note's end in seconds: where the tone stops, or the end of what the output held
  } cases[] = {
      {"a release of 60 dB in 0.4 s", {Tone(440, 0.5, 1.5, 0.5, [](double t) { return std::pow(10.0, -3 * t / 0.4); })}, 1.5},
      {"a room's tail 12 dB down, 60 dB in a second",
       {Tone(440, 0.5, 1.5, 0.5, [](double t) { return 0.25 * std::pow(10.0, -3 * t); })},
       1.5},
      {"a steady tone", {Tone(440, 0.5, 2.5, 0.5, none)}, 2.0},
      {"a struck note decaying 15 dB a second",
       {Tone(440, 0.5, 2.5, 0.5, none, [](double t) { return std::pow(10.0, -0.75 * t); })},
       2.0},
      {"a vibrato of 50 cents at 5.5 Hz",
       {[](double t) {
         return t < 0.5 ? 0.0 : 0.5 * std::sin(2 * M_PI * 440 * t + 0.5 / 12 * std::log(2.0) * 440 / 5.5 *
                                                                          std::sin(2 * M_PI * 5.5 * t));
       }},
       2.0},
      {"a louder fifth struck beside it", {Tone(440, 0.5, 2.5, 0.3, none), Tone(660, 1.2, 2.5, 0.6, none)}, 2.0},
      // A dip where partials beat or a bow turns climbs back, a strike's quick first decay settles; the
      // release at the tone's end goes deep.
      {"a dip of 6 dB for 0.1 s",
       {Tone(440, 0.5, 1.5, 0.5, [](double t) { return std::pow(10.0, -3 * t / 0.1); },
             [](double t) { return t > 0.3 && t < 0.4 ? 0.5 : 1.0; })},
       1.5},
      {"a strike's first decay of 7 dB in 0.1 s, then 3 dB a second",
       {Tone(440, 0.5, 1.5, 0.5, [](double t) { return std::pow(10.0, -0.35 - 0.15 * 0.9 - 3 * t / 0.1); },
             [](double t) { return std::pow(10.0, t < 0.1 ? -3.5 * t : -0.35 - 0.15 * (t - 0.1)); })},
       1.5},
      {"a dip of 5 dB for 0.15 s",
       {Tone(440, 0.5, 1.5, 0.5, [](double t) { return std::pow(10.0, -3 * t / 0.1); },
             [](double t) { return t > 0.3 && t < 0.45 ? 0.56 : 1.0; })},
       1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TNetworkNote ended = EndedBySound(Signal(3.0, c.parts), 2.0);
    EXPECT_NEAR(Seconds(ended.start + ended.frames), c.end, 0.05);
    EXPECT_EQ(ended.start, Frame(0.5));
    EXPECT_EQ(ended.key, kA4);
    EXPECT_EQ(ended.amplitude, 0.6);
  }
}

TEST(NetworkSoundEnds, NotesKeepTheirShortestLengthAndOrderAndANoteWithoutHeldFramesStays) {
  // A tone of 30 ms: its sound falls within the shortest note.
  const std::vector<float> samples = Signal(1.0, {Tone(440, 0.2, 0.23, 0.5), Tone(880, 0.2, 0.8, 0.5)});
  const TNetworkSampleReader read = ReaderOf(samples);
  const long long count = static_cast<long long>(samples.size());
  const std::vector<TNetworkNote> notes = {{Frame(0.2), 20, kA4, 0.5}, {Frame(0.2), 3, kA4 + 12, 0.5},
                                           {Frame(0.2), 4, kA4 + 12, 0.4}};
  // The first falls at once and keeps 6 frames; the second was held only 3 frames; the third has no held
  // frames given.
  const std::vector<TNetworkNote> ended = EndNotesWhereTheSoundFalls(notes, {20, 3}, count, read, 6);
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_EQ(ended[0].frames, 6);
  EXPECT_EQ(ended[1].frames, 3);
  EXPECT_EQ(ended[2], notes[2]);
  // The held frames never shorten a note: a note longer than them may grow no further.
  EXPECT_EQ(EndNotesWhereTheSoundFalls({{Frame(0.2), 40, kA4 + 12, 0.5}}, {10}, count, read, 6)[0].frames, 40);
}

// The level of a key: a sine of amplitude 0.5 on the key reads -6 dB, and 30 cents off still within a decibel
// and a half; an octave up reads far lower, the key next to it 9 dB lower at least; frames past the signal's
// ends read silence.
TEST(NetworkSoundEnds, AKeysLevelIsTheSoundsLevelAtItsPitch) {
  const struct {
    const char* name;
    double hz;
    double low, high;
  } cases[] = {
      {"on the key", 440, -6.5, -5.5},
      {"30 cents sharp", 440 * std::pow(2.0, 0.3 / 12), -7.5, -5.5},
      {"30 cents flat", 440 * std::pow(2.0, -0.3 / 12), -7.5, -5.5},
      {"an octave up", 880, -200, -50},
      {"the key above", 440 * std::pow(2.0, 1 / 12.0), -200, -15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> samples = Signal(1.0, {Tone(c.hz, 0.0, 1.0, 0.5)});
    const std::vector<float> levels =
        NetworkKeyLevels(kA4, 20, 40, static_cast<long long>(samples.size()), ReaderOf(samples));
    ASSERT_EQ(levels.size(), 40u);
    for (float level : levels) {
      EXPECT_GE(level, c.low);
      EXPECT_LE(level, c.high);
    }
  }
  const std::vector<float> samples = Signal(0.5, {Tone(440, 0.0, 0.5, 0.5)});
  const std::vector<float> outside =
      NetworkKeyLevels(kA4, Frame(0.5) + 10, 5, static_cast<long long>(samples.size()), ReaderOf(samples));
  ASSERT_EQ(outside.size(), 5u);
  for (float level : outside) EXPECT_LT(level, -150);
}

// A release falls at its own pace, and the level is read through a window of some eight frames, so its fall
// reaches its decibels some frames after the tone was let go, the later the slower the release: the note
// still ends within 40 ms of the release, whether the release takes the sound away at once or over most of
// a second, dry or over a room's tail (a note ended at the fall's own frame lay 56 ms late after the
// slowest release).
TEST(NetworkSoundEnds, ANoteEndsNearItsReleaseAtAnyPaceOfTheRelease) {
  const struct {
    const char* name;
    double seconds;  // for 60 dB
    double tail;     // the room's tail under it, as a gain
  } cases[] = {
      {"at once", 0.02, 0},
      {"60 dB in 0.1 s", 0.1, 0},
      {"60 dB in 0.25 s", 0.25, 0},
      {"60 dB in 0.5 s", 0.5, 0},
      {"60 dB in 0.8 s", 0.8, 0},
      {"60 dB in 0.25 s over a tail 20 dB down", 0.25, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double seconds = c.seconds, tail = c.tail;
    const std::vector<float> samples = Signal(3.0, {Tone(440, 0.5, 1.5, 0.5, [=](double t) {
      return std::max(std::pow(10.0, -3 * t / seconds), tail * std::pow(10.0, -t));
    })});
    const TNetworkNote ended = EndedBySound(samples, 2.5);
    EXPECT_NEAR(Seconds(ended.start + ended.frames), 1.5, 0.04);
  }
}

// A release silences the whole tone, so a tone's partials fall with its fundamental. Where only the level at
// the key's own pitch falls, another sound there has stopped or beats against it while the tone is held: the
// note keeps the frames the network's output held (to 2 s); a tone let go ends at its release, and a sine,
// which has no partials to hear, ends at its fall as before.
TEST(NetworkSoundEnds, AFallAtTheKeysPitchAloneWhileTheTonesPartialsSoundOnIsNotItsEnd) {
  const auto atOnce = [](double t) { return std::pow(10.0, -3 * t / 0.02); };
  const auto slowly = [](double t) { return std::pow(10.0, -3 * t / 0.3); };
  const struct {
    const char* name;
    std::vector<std::function<double(double)>> parts;
    double end;
  } cases[] = {
      {"a louder unison partner stops at 1 s", Together(HarmonicTone(440, 0.5, 2.5, 0.3), {Tone(440, 0.5, 1.0, 0.4)}), 2.0},
      {"the octave below, its second partial on this pitch, stops at 1 s",
       Together(HarmonicTone(440, 0.5, 2.5, 0.2), HarmonicTone(220, 0.5, 1.0, 0.6)), 2.0},
      {"a detuned sample beating 3 times a second", Together(HarmonicTone(440, 0.5, 2.5, 0.3), {Tone(443, 0.5, 2.5, 0.3)}),
       2.0},
      {"the tone let go at once at 1.5 s", HarmonicTone(440, 0.5, 1.5, 0.3, atOnce), 1.5},
      {"the tone let go over 0.3 s at 1.5 s", HarmonicTone(440, 0.5, 1.5, 0.3, slowly), 1.5},
      {"the tone let go at 1.5 s while its unison partner stopped at 1 s",
       Together(HarmonicTone(440, 0.5, 1.5, 0.3, atOnce), {Tone(440, 0.5, 1.0, 0.4)}), 1.5},
      {"the tone let go at 1.5 s while its octave is held",
       Together(HarmonicTone(440, 0.5, 1.5, 0.3, atOnce), HarmonicTone(880, 0.5, 2.5, 0.3)), 1.5},
      {"a sine let go at once at 1 s", {Tone(440, 0.5, 1.0, 0.5, atOnce)}, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TNetworkNote ended = EndedBySound(Signal(3.0, c.parts), 2.0);
    EXPECT_NEAR(Seconds(ended.start + ended.frames), c.end, 0.05);
  }
}

// A tone whose sound never falls but fades (a struck or plucked string decaying while its key is held) ends
// where the output let it go less the frame or two the output follows the fading tone after its release: two
// frames (23 ms) before. A tone that holds its level keeps every frame the output held, and so does a fading
// tone whose key is struck again where the output let it go (the two notes still touch).
TEST(NetworkSoundEnds, AFadingToneEndsALittleBeforeTheOutputLetItGoUnlessItsKeyIsStruckAgainThere) {
  // A tone of 440 Hz with its second and third partials from `from` to `to`, shaped by `gain` (of the seconds
  // since `from`).
  const auto tone = [](double from, double to, std::function<double(double)> gain) {
    const auto none = [](double) { return 0.0; };
    return std::vector<std::function<double(double)>>{Tone(440, from, to, 0.3, none, gain),
                                                      Tone(880, from, to, 0.15, none, gain),
                                                      Tone(1320, from, to, 0.1, none, gain)};
  };
  const auto decibels = [](double perSecond) { return [=](double t) { return std::pow(10.0, -perSecond * t / 20); }; };
  const int held = Frame(2.0) - Frame(0.5);
  const struct {
    const char* name;
    std::vector<std::function<double(double)>> parts;
    bool struckAgain;  // a note of the key starts where the output let the first go
    int frames;
  } cases[] = {
      {"decaying 15 dB a second", tone(0.5, 3.0, decibels(15)), false, held - 2},
      {"decaying 4 dB a second", tone(0.5, 3.0, decibels(4)), false, held - 2},
      {"steady", tone(0.5, 3.0, decibels(0)), false, held},
      {"fading 1 dB a second", tone(0.5, 3.0, decibels(1)), false, held},
      {"decaying 15 dB a second, struck again at 2 s",
       Together(tone(0.5, 2.0, decibels(15)), tone(2.0, 3.0, decibels(15))), true, held},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> samples = Signal(3.0, c.parts);
    std::vector<TNetworkNote> notes = {{Frame(0.5), Frame(0.3), kA4, 0.6}};
    std::vector<int> heldFrames = {held};
    if (c.struckAgain) {
      notes.push_back({Frame(0.5) + held, Frame(0.3), kA4, 0.6});
      heldFrames.push_back(Frame(0.8));
    }
    const std::vector<TNetworkNote> ended = EndNotesWhereTheSoundFalls(
        notes, heldFrames, static_cast<long long>(samples.size()), ReaderOf(samples), 6);
    ASSERT_EQ(ended.size(), notes.size());
    EXPECT_EQ(ended[0].frames, c.frames);
    EXPECT_EQ(ended[0].start, notes[0].start);
  }
}

// A struck string's partials decay at their own rates: where the key's level falls while one partial sinks at
// its own even pace and the other sounds on, the tone is still held and keeps the frames the output held (to
// 2 s). A release takes the partials down together, in the same frames as the fundamental: that tone let go
// ends at its release.
TEST(NetworkSoundEnds, APartialSinkingAtItsOwnPaceWhileTheKeysLevelFallsIsNotARelease) {
  const auto atOnce = [](double t) { return std::pow(10.0, -3 * t / 0.02); };
  // A tone of 440 Hz from 0.5 s to `to` whose second partial decays 40 dB a second from 0.8 s to 1.1 s and then
  // holds, each part shaped after `to` by `tail`; a louder unison partner sounds from 0.5 s to `partnerTo`.
  const auto tone = [](double to, std::function<double(double)> tail, double partnerTo) {
    const auto sinking = [](double t) { return std::pow(10.0, -40 * std::clamp(t - 0.3, 0.0, 0.3) / 20); };
    return std::vector<std::function<double(double)>>{
        Tone(440, 0.5, to, 0.3, tail), Tone(880, 0.5, to, 0.15, tail, sinking), Tone(1320, 0.5, to, 0.1, tail),
        Tone(440, 0.5, partnerTo, 0.4)};
  };
  const struct {
    const char* name;
    std::vector<std::function<double(double)>> parts;
    double end;
  } cases[] = {
      {"its unison partner stops at 1 s", tone(2.5, atOnce, 1.0), 2.0},
      {"its unison partner stops at 1 s, the tone let go at once at 1.5 s", tone(1.5, atOnce, 1.0), 1.5},
      {"the tone let go at once at 1 s with its partner", tone(1.0, atOnce, 1.0), 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TNetworkNote ended = EndedBySound(Signal(3.0, c.parts), 2.0);
    EXPECT_NEAR(Seconds(ended.start + ended.frames), c.end, 0.05);
  }
}

// A key sounds alike from strike to strike in one piece: here each strike of a tone with two partials decays
// 2 dB a second and dips 10 dB, partials and all, from 0.12 s to 0.22 s after it (two samples of the key
// beating), then climbs back; each is released at once. Where the piece's other notes of the key make the same
// dip at the same time after their strikes and climb back, the dip is the key's sound: every strike ends at its
// release. With one other such note only, or none, the dip ends its note as a release would. A strike released
// when the others dip ends there: its sound falls on far under their dip.
TEST(NetworkSoundEnds, ADipThatThePiecesOtherNotesOfTheKeyMakeAndClimbBackFromIsNotARelease) {
  struct TStrike {
    double at, release;
    bool dips;
  };
  // The tone of a strike: 440 Hz with its second and third partials.
  const auto tone = [](const TStrike& s) {
    const auto shape = [s](double t) {
      const double dip = s.dips && t >= 0.12 && t < 0.22 ? std::pow(10.0, -10.0 / 20) : 1.0;
      return dip * std::pow(10.0, -2.0 * t / 20);
    };
    const auto tail = [](double t) { return std::pow(10.0, -3 * t / 0.02); };
    return std::vector<std::function<double(double)>>{Tone(440, s.at, s.release, 0.3, tail, shape),
                                                      Tone(880, s.at, s.release, 0.15, tail, shape),
                                                      Tone(1320, s.at, s.release, 0.1, tail, shape)};
  };
  const double dipEnd = 0.12;  // a note the dip ends ends before the dip's own start
  const struct {
    const char* name;
    std::vector<TStrike> strikes;
    std::vector<double> ends;  // each strike's end after its start, in seconds
  } cases[] = {
      {"three strikes that dip", {{0.3, 1.0, true}, {1.3, 2.0, true}, {2.3, 3.0, true}}, {0.7, 0.7, 0.7}},
      {"four strikes that dip",
       {{0.3, 1.0, true}, {1.3, 1.9, true}, {2.3, 3.1, true}, {3.5, 4.2, true}},
       {0.7, 0.6, 0.8, 0.7}},
      {"two strikes that dip", {{0.3, 1.0, true}, {1.3, 2.0, true}}, {dipEnd, dipEnd}},
      {"one strike that dips among steady ones",
       {{0.3, 1.0, false}, {1.3, 2.0, true}, {2.3, 3.0, false}},
       {0.7, dipEnd, 0.7}},
      {"three strikes that dip and one released when they dip",
       {{0.3, 1.0, true}, {1.3, 2.0, true}, {2.3, 3.0, true}, {3.5, 3.62, false}},
       {0.7, 0.7, 0.7, 0.12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::function<double(double)>> parts;
    std::vector<TNetworkNote> notes;
    std::vector<int> held;
    for (const TStrike& s : c.strikes) {
      parts = Together(parts, tone(s));
      notes.push_back({Frame(s.at), Frame(0.3), kA4, 0.6});
      held.push_back(Frame(s.release + 0.15) - Frame(s.at));  // the output lingers after the release
    }
    const std::vector<float> samples = Signal(c.strikes.back().release + 0.5, parts);
    const std::vector<TNetworkNote> ended =
        EndNotesWhereTheSoundFalls(notes, held, static_cast<long long>(samples.size()), ReaderOf(samples), 6);
    ASSERT_EQ(ended.size(), notes.size());
    for (size_t i = 0; i < ended.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ended[i].start, notes[i].start);
      EXPECT_NEAR(Seconds(ended[i].frames), c.ends[i], 0.05);
    }
  }
}
