// Where the default road puts the start of a tone. The improved resonators answer a tone at band frequency
// f after about their time constant 1/(0.02 x 2 pi f), the sharpness test and three frames of hysteresis, so
// with the default bass shift of 0 a note starts late by band: 180 ms at A1 down to 20 ms at A6. A speed-up
// must not move it. The bass shift (apAdvSensBass) takes that lag off the low bands, and rz-transcribe's
// --set reaches it by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/recognition/StageTestAudio.h"
#include "tests/support/TestSupport.h"

namespace {

using rztest::Run;
using rztest::RunResult;
using rztest::ShellQuote;
using rztest::TempDir;

constexpr double kToneStart = 0.5;  // seconds of silence before the tone

// The start of the first note at the key in rz-transcribe's list, in seconds; -1 when there is none.
double FirstOnset(const std::string& list, int key) {
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    double start = 0, end = 0;
    int noteKey = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %d", &start, &end, &noteKey) == 3 && noteKey == key) return start;
  }
  return -1;
}

// The onset lag in ms of a 1 s sine tone at the key (sox, half the full scale, no fade) after half a second
// of silence.
double OnsetLagMs(const TempDir& dir, int key, const std::string& options) {
  const std::string wav = dir / ("a" + std::to_string(key) + ".wav");
  char frequency[32];
  std::snprintf(frequency, sizeof frequency, "%.4f", 440.0 * std::pow(2.0, (key - 69) / 12.0));
  const RunResult made = Run("sox -n -r 22050 -c 1 -b 16 " + ShellQuote(wav) + " synth 0.5 sine 0 : synth 1.0 sine " +
                             frequency + " vol 0.5 : synth 0.5 sine 0 2>&1");
  EXPECT_EQ(made.status, 0) << made.output;
  const RunResult r = Run(ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + ShellQuote(wav) + " " +
                          ShellQuote(dir / "out.mid") + " --list " + options);
  EXPECT_EQ(r.status, 0) << r.output;
  const double onset = FirstOnset(r.output, key);
  EXPECT_GE(onset, 0) << "no note at " << key << "\n" << r.output;
  return (onset - kToneStart) * 1000;
}

TEST(OnsetLag, TheDefaultRoadStartsNotesLateByBand) {
  TempDir dir;
  const struct {
    int key;
    double lagMs;
  } tones[] = {{33, 180}, {45, 100}, {57, 60}, {69, 40}, {81, 30}, {93, 20}};  // A1 to A6
  for (const auto& t : tones) EXPECT_NEAR(OnsetLagMs(dir, t.key, ""), t.lagMs, 10.001) << "key " << t.key;
}

TEST(OnsetLag, TheBassShiftSetByNameTakesTheLagOffTheLowBands) {
  TempDir dir;
  const double plain = OnsetLagMs(dir, 33, "");
  const double shifted = OnsetLagMs(dir, 33, "--set apAdvSensBass=55");
  EXPECT_LT(shifted, plain - 60) << "A1: " << plain << " ms without, " << shifted << " ms with the shift";
  EXPECT_GE(shifted, -10);
  // The method's own setting is the one taken: the shift of another method changes nothing here.
  EXPECT_NEAR(OnsetLagMs(dir, 33, "--set apSensBass=100"), plain, 0.5);
}

TEST(OnsetLag, SetRefusesUnknownNamesAndValuesOutsideTheRange) {
  TempDir dir;
  stagetest::WriteWav(dir / "a.wav", stagetest::Melody({57}, 0.3));
  const std::string head = ShellQuote(rztest::ToolPath("rz-transcribe")) + " " + ShellQuote(dir / "a.wav") + " " +
                           ShellQuote(dir / "a.mid") + " ";
  const struct {
    std::string options;
    int status;
    std::string message;
  } cases[] = {
      {"--set apNoSuchThing=1", 2, "Использование: rz-transcribe"},
      {"--set apAdvSensBass", 2, "Использование: rz-transcribe"},
      {"--set apAdvSensBass=x", 2, "Использование: rz-transcribe"},
      {"--set", 2, "Использование: rz-transcribe"},
      {"--set apAdvSensBass=101", 1, "Временной сдвиг басов для Улуч. Сенсоров должен лежать в диапазоне 0..100"},
      {"--set apPitchMethod=9", 1, "Установлен неправильный метод преобразования Звук->Тон"},
      {"--set apMinDuration=50 --set apPeakVoice=1", 0, "Нот: "},
  };
  for (const auto& c : cases) {
    const RunResult r = rztest::Run(head + c.options);
    EXPECT_EQ(r.status, c.status) << c.options << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.options << "\n" << r.output;
  }
}

}  // namespace
