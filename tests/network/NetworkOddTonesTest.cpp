// Octaves of odd-partial tones told from overtones by the recording: two square waves an octave apart leave the
// lower note's 4th partial silent under its 2nd and 6th, which no one held tone with a 2nd partial does; a
// tone alone, a tone with a weak 4th, a decaying pair and any other interval are not taken for one.
#include "recognition/network/NetworkOddTones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace odd_tones_test {

constexpr double kRate = 22050;
constexpr int kC3 = 27;  // MIDI 48
constexpr int kOctave = 12, kTwelfth = 19;
constexpr int kShortestNote = 6;

double KeyHz(int key) { return 440.0 * std::pow(2.0, (key + 21 - 69) / 12.0); }

using TPartials = std::function<double(int partial)>;
double Square(int h) { return h % 2 == 1 ? 1.0 / h : 0.0; }
double Sawtooth(int h) { return 1.0 / h; }
// An organ-like tone whose 4th partial lies 15.6 dB under its 2nd (as the SoundFonts' organs hold it).
double WeakFourth(int h) {
  static const double amplitudes[] = {1.0, 0.6, 0.4, 0.1, 0.25, 0.15, 0.1, 0.05};
  return h <= 8 ? amplitudes[h - 1] : 0.0;
}
double Silent(int) { return 0.0; }

// Adds a tone from 0.3 s to 1.8 s of the partials under 10.5 kHz, at `level` times the partials' amplitudes,
// decaying by `decay` decibels a second.
void AddTone(std::vector<float>& sound, double hz, const TPartials& partials, double level, double decay) {
  for (size_t i = 0; i < sound.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (t < 0.3 || t >= 1.8) continue;
    const double gain = level * std::pow(10.0, -decay * (t - 0.3) / 20);
    double v = 0;
    for (int h = 1; h * hz < 10500; ++h) v += partials(h) * std::sin(2 * M_PI * h * hz * t);
    sound[i] += static_cast<float>(gain * v);
  }
}

TEST(NetworkOddTones, AnOctaveOfTwoOddPartialTonesIsHeardAsANoteOfItsOwn) {
  struct Case {
    const char* what;
    TPartials lower, upper;
    int interval;
    double upperLevel, decay;
    bool heard;
  };
  const Case cases[] = {
      {"two square waves an octave apart", Square, Square, kOctave, 0.25, 0, true},
      {"the upper one 12 dB quieter", Square, Square, kOctave, 0.0625, 0, true},
      {"a square wave alone", Square, Silent, kOctave, 0, 0, false},
      {"a sawtooth alone: its 4th partial sounds", Sawtooth, Silent, kOctave, 0, 0, false},
      {"a tone whose 4th partial lies 15 dB under its 2nd", WeakFourth, Silent, kOctave, 0, 0, false},
      {"two square waves an octave apart, decaying 120 dB a second", Square, Square, kOctave, 0.25, 120, false},
      {"two square waves a twelfth apart", Square, Square, kTwelfth, 0.25, 0, false},
  };
  const TNetworkNote lower{26, 129, kC3, 0.9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> sound(static_cast<size_t>(2.2 * kRate), 0.0f);
    AddTone(sound, KeyHz(kC3), c.lower, 0.25, c.decay);
    AddTone(sound, KeyHz(kC3 + c.interval), c.upper, c.upperLevel, c.decay);
    const TNetworkSampleReader read = [&](float* out, long long first, int count) {
      std::copy_n(sound.begin() + first, count, out);
    };
    const TNetworkNote upper{26, 129, kC3 + c.interval, 0.5};
    EXPECT_EQ(IsOctaveOfOddTones(upper, lower, static_cast<long long>(sound.size()), read), c.heard);
  }
}

// An onset peak that made no note, an octave over a held note, is given back where the recording hears the
// octave: from the peak to the lower note's held end, at its amplitude; not where its own key already sounds,
// where the lower note ends within the shortest length or starts later, nor over a tone with a 4th partial.
TEST(NetworkOddTones, AnOnsetPeakThatMadeNoNoteIsGivenBackAsTheOctave) {
  std::vector<float> octave(static_cast<size_t>(2.2 * kRate), 0.0f), sawtooth(octave);
  AddTone(octave, KeyHz(kC3), Square, 0.25, 0);
  AddTone(octave, KeyHz(kC3 + kOctave), Square, 0.25, 0);
  AddTone(sawtooth, KeyHz(kC3), Sawtooth, 0.25, 0);
  struct Case {
    const char* what;
    const std::vector<float>* sound;
    std::vector<TNetworkNote> notes;
    std::vector<int> held;
    TNetworkOnsetPeak peak;
    bool given;
  };
  const TNetworkNote c3{26, 100, kC3, 0.9};
  const Case cases[] = {
      {"struck with the lower note", &octave, {c3}, {129}, {27, kC3 + kOctave, 0.7}, true},
      {"over a sawtooth", &sawtooth, {c3}, {129}, {27, kC3 + kOctave, 0.7}, false},
      {"its key already sounding", &octave, {c3, {20, 40, kC3 + kOctave, 0.3}}, {129, 40}, {27, kC3 + kOctave, 0.7}, false},
      {"the lower note starting later", &octave, {{40, 100, kC3, 0.9}}, {115}, {27, kC3 + kOctave, 0.7}, false},
      {"the lower note ending too soon", &octave, {{20, 12, kC3, 0.9}}, {12}, {27, kC3 + kOctave, 0.7}, false},
      {"a twelfth above", &octave, {c3}, {129}, {27, kC3 + kTwelfth, 0.7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TNetworkNote> notes = c.notes;
    std::vector<int> held = c.held;
    std::vector<std::vector<TNetworkJoint>> joints(notes.size());
    const TNetworkSampleReader read = [&](float* out, long long first, int count) {
      std::copy_n(c.sound->begin() + first, count, out);
    };
    AddOctavesOfOddTones(notes, held, joints, {c.peak}, static_cast<long long>(c.sound->size()), read, kShortestNote);
    ASSERT_EQ(held.size(), notes.size());
    ASSERT_EQ(joints.size(), notes.size());
    ASSERT_EQ(notes.size(), c.notes.size() + (c.given ? 1 : 0));
    if (!c.given) continue;
    EXPECT_EQ(notes.back(), (TNetworkNote{27, 26 + 129 - 27, kC3 + kOctave, 0.9}));
    EXPECT_EQ(held.back(), 26 + 129 - 27);
    EXPECT_TRUE(joints.back().empty());
  }
}

}  // namespace odd_tones_test
