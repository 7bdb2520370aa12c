// rz-transcribe writes sheet music when its output is named .mxl: MuseScore reads back the notes that
// rz-transcribe lists, each at its onset on the sixteenth nearest to its start (120 quarter notes a
// minute, the settings' default tempo), in a well-formed archive whose bars are full.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

TEST(TranscribedSheet, RzTranscribeWritesTheNotesItFindsAsMusicXml) {
  rztest::TempDir dir;
  // C4 E4 G4 C5 in quarters and a half-note G4.
  ASSERT_EQ(rztest::Run("sox -n -r 22050 -b 16 " + rztest::ShellQuote(dir / "tune.wav") +
                        " synth 0.5 sine 261.63 : synth 0.5 sine 329.63 : synth 0.5 sine 392 : synth 0.5 sine 523.25"
                        " : synth 1 sine 392")
                .status,
            0);
  const rztest::RunResult run = rztest::Run(rztest::ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                                            rztest::ShellQuote(dir / "tune.wav") + " " +
                                            rztest::ShellQuote(dir / "tune.mxl") + " --list 2>/dev/null");
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream lines(run.output);
  std::ostringstream json;
  json << "{\"lengths\": false, \"notes\": [";
  int count = 0;
  for (double start, end; lines >> start >> end;) {
    int key, volume, track, channel;
    lines >> key >> volume >> track >> channel;
    json << (count++ ? ", " : "") << "[" << key << ", " << std::round(start * 2 * 4) / 4 << ", 0]";
  }
  json << "]}\n";
  ASSERT_EQ(count, 5) << run.output;
  rztest::WriteFileText(dir / "tune.json", json.str());
  const rztest::RunResult check = rztest::Run(std::string(rztest::Python()) + " " +
                                              rztest::ShellQuote(rztest::SourcePath("tests/notation/musicxml_oracle.py")) +
                                              " cases " + rztest::ShellQuote(dir.path()));
  EXPECT_EQ(check.output, "tune.mxl ok\n");
}

// A score gets the bars of the music whatever the method (the network's when none is named): the beat is
// tracked for sheet music unless the run sets the tracker's switch itself. Plucked quarters at 90 a minute,
// a low note on each downbeat.
TEST(TranscribedSheet, AScoreIsWrittenOnTheBeatsFoundWhateverTheMethod) {
  rztest::TempDir dir;
  std::string chain;
  for (int i = 0; i < 24; ++i) {
    const int key = i % 4 == 0 ? 48 : 60 + (i * 5) % 12;
    chain += (chain.empty() ? "" : " : ") + std::string("synth 0.6667 pluck %") + std::to_string(key - 69) + " gain -n -3";
  }
  const rztest::RunResult made = rztest::Run("sox -R -D -r 44100 -c 1 -n -r 22050 -b 16 " +
                                             rztest::ShellQuote(dir / "beats.wav") + " " + chain + " 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;
  const struct {
    const char* name;
    std::string options;
    double tempo;  // the first tempo mark
  } cases[] = {
      {"the improved resonators", " --method 3", 90},
      {"the beat tracker switched off", " --method 3 --set apBeats=0", 120},
      {"no method named: the network", "", 90},
      {"the network's beat tracker switched off", " --set apNetBeats=0", 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / "beats.musicxml";
    const rztest::RunResult run = rztest::Run(rztest::ShellQuote(rztest::ToolPath("rz-transcribe")) + " " +
                                              rztest::ShellQuote(dir / "beats.wav") + " " + rztest::ShellQuote(out) +
                                              c.options + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string text = rztest::ReadFileText(out);
    const size_t at = text.find("<per-minute>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(text.substr(at + 12)), c.tempo, c.tempo * 0.02);
  }
}
