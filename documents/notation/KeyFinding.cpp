#include "documents/notation/KeyFinding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace notation {

namespace {

// Krumhansl and Kessler's probe-tone ratings of the twelve degrees above the tonic.
constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// Pearson's correlation of the weights with the profile turned to the tonic.
double Correlation(const std::array<double, 12>& weights, const std::array<double, 12>& profile, int tonic) {
  double meanW = 0, meanP = 0;
  for (int i = 0; i < 12; ++i) {
    meanW += weights[i] / 12;
    meanP += profile[i] / 12;
  }
  double sum = 0, sumW = 0, sumP = 0;
  for (int i = 0; i < 12; ++i) {
    const double w = weights[(tonic + i) % 12] - meanW;
    const double p = profile[i] - meanP;
    sum += w * p;
    sumW += w * w;
    sumP += p * p;
  }
  return sumW > 0 && sumP > 0 ? sum / std::sqrt(sumW * sumP) : 0.0;
}

// Where a spelling lies on the line of fifths: F is -1, C 0, G 1 ... B 5; each sharp adds 7, each flat
// takes 7.
constexpr char kLettersFromF[7] = {'F', 'C', 'G', 'D', 'A', 'E', 'B'};

// How much better a key found from the notes must fit them than the key a file names to replace it.
constexpr double kNamedKeyMargin = 0.3;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

ScoreKey KeyOfTonic(int tonicPitchClass, bool minor) {
  const int majorTonic = ((tonicPitchClass + (minor ? 3 : 0)) % 12 + 12) % 12;
  int fifths = majorTonic * 7 % 12;  // 0..11 sharps
  if (fifths > 6) fifths -= 12;
  return {fifths, minor};
}

std::optional<ScoreKey> KeyNamed(const std::string& name) {
  if (name.empty()) return std::nullopt;
  static const char kLetters[] = "FCGDAEB";
  const char letter = static_cast<char>(name[0] >= 'a' && name[0] <= 'g' ? name[0] - 'a' + 'A' : name[0]);
  const char* found = std::char_traits<char>::find(kLetters, 7, letter);
  if (!found) return std::nullopt;
  int fifths = static_cast<int>(found - kLetters) - 1;
  size_t at = 1;
  if (at < name.size() && (name[at] == '#' || name[at] == 'b')) fifths += name[at++] == '#' ? 7 : -7;
  const bool minor = at < name.size() && name[at] == 'm';
  at += minor ? 1 : 0;
  if (at != name.size()) return std::nullopt;
  if (minor) fifths -= 3;
  if (fifths < -7 || fifths > 7) return std::nullopt;
  return ScoreKey{fifths, minor};
}

ScoreKey FindKey(const std::array<double, 12>& weights) {
  double best = -2;
  ScoreKey found;
  for (int minor = 0; minor < 2; ++minor) {
    for (int tonic = 0; tonic < 12; ++tonic) {
      const double r = Correlation(weights, minor ? kMinorProfile : kMajorProfile, tonic);
      if (r > best + 1e-12) {
        best = r;
        found = KeyOfTonic(tonic, minor != 0);
      }
    }
  }
  return best > 0 ? found : ScoreKey{};
}

double KeyFit(const std::array<double, 12>& weights, ScoreKey key) {
  const int majorTonic = ((key.fifths * 7) % 12 + 12) % 12;
  return Correlation(weights, key.minor ? kMinorProfile : kMajorProfile, key.minor ? (majorTonic + 9) % 12 : majorTonic);
}

bool ClearlyAnotherThanCMajor(const std::array<double, 12>& weights) {
  const ScoreKey found = FindKey(weights);
  const double cMajor = std::max(KeyFit(weights, {0, false}), KeyFit(weights, {0, true}));
  return found.fifths != 0 && KeyFit(weights, found) > cMajor + kNamedKeyMargin;
}

ScoreKey ConcertKey(const std::array<double, 12>& weights, ScoreKey named) {
  const ScoreKey found = FindKey(weights);
  const int below = named.fifths - found.fifths;
  if (found.minor != named.minor || below < 1 || below > 3) return named;
  return KeyFit(weights, found) > KeyFit(weights, named) + kNamedKeyMargin ? found : named;
}

SpelledPitch SpellPitch(int midiKey, ScoreKey key) {
  const int pitchClass = ((midiKey % 12) + 12) % 12;
  const int base = pitchClass * 7 % 12;  // a position on the line of fifths that names this pitch class
  // The key's scale spans fifths - 1 .. fifths + 5; its centre is fifths + 2. Minor leans one further to
  // the sharp side, where its raised degrees lie.
  const int centre = key.fifths + (key.minor ? 3 : 2);
  int chosen = 0;
  int chosenDistance = 1 << 30;
  for (int position = base - 24; position <= base + 24; position += 12) {
    const int alter = FloorDiv(position + 1, 7);
    if (std::abs(alter) > 1) continue;
    const int distance = std::abs(position - centre);
    const bool tieWins = distance == chosenDistance && (key.minor ? position > chosen : position < chosen);
    if (distance < chosenDistance || tieWins) {
      chosen = position;
      chosenDistance = distance;
    }
  }
  const int alter = FloorDiv(chosen + 1, 7);
  const int letter = chosen - 7 * alter + 1;  // 0..6 from F
  const int natural = midiKey - alter;        // the MIDI key of the unaltered letter
  return {kLettersFromF[letter], alter, FloorDiv(natural, 12) - 1};
}

}  // namespace notation
