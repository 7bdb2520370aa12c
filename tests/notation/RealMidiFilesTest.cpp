// Real MIDI files (OpenMSX, the music of OpenTTD, in Debian) written as MusicXML by rz-midi and read back by
// MuseScore 3: at least 99 % of their notes come back with the same pitch and onset in quarter notes
// (the originals' onsets on the sixteenths of the grid), drums and unisons of two instruments included, also
// from format 0 copies whose instruments only their channels tell; every file well-formed and every bar full.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

TEST(RealMidiFiles, MuseScoreReadsBackTheirNotes) {
  const std::string folder = "/usr/share/games/openttd/baseset/openmsx/";
  // 5/4, 4/4 and 6/4; one with 31 tempo changes (its tempo map read with it); 7,960 notes.
  const char* files[] = {"5432gone_redfarn.mid", "coconut_run2.mid", "the_hobo_redfarn.mid", "midnight_snow_run.mid",
                         "train_filled_with_cash.mid"};
  rztest::TempDir dir;
  std::string command = std::string(rztest::Python()) + " " +
                        rztest::ShellQuote(rztest::SourcePath("tests/notation/musicxml_oracle.py")) + " realfiles " +
                        rztest::ShellQuote(rztest::ToolPath("rz-midi")) + " " + rztest::ShellQuote(dir.path());
  for (const char* file : files) {
    ASSERT_TRUE(rztest::FileExists(folder + file)) << folder + file << " (package openttd-openmsx)";
    command += " " + rztest::ShellQuote(folder + file);
  }
  // Format 0: five and six channels, drums among them, in one track.
  for (const char* file : {"coconut_run2.mid", "midnight_snow_run.mid"}) command += " " + rztest::ShellQuote("format0:" + folder + file);
  const rztest::RunResult result = rztest::Run(command);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("FAIL"), std::string::npos) << result.output;
  const size_t total = result.output.find("TOTAL ");
  ASSERT_NE(total, std::string::npos) << result.output;
  std::istringstream line(result.output.substr(total + 6));
  long kept = 0, all = 0;
  line >> kept >> all;
  EXPECT_GT(all, 10000) << result.output;
  EXPECT_GE(kept * 100, all * 99) << result.output;
}

TEST(RealMidiFiles, RzMidiWritesTheKeyAskedFor) {
  const std::string file = "/usr/share/games/openttd/baseset/openmsx/coconut_run2.mid";
  rztest::TempDir dir;
  struct Case {
    const char* key;
    int status;
    const char* written;
  };
  const Case cases[] = {{"Ebm", 0, "<fifths>-6</fifths><mode>minor</mode>"},
                        {"A", 0, "<fifths>3</fifths><mode>major</mode>"},
                        {"H", 2, nullptr}};
  for (const Case& c : cases) {
    const std::string out = dir / "out.musicxml";
    std::remove(out.c_str());
    const rztest::RunResult run = rztest::Run(rztest::ShellQuote(rztest::ToolPath("rz-midi")) + " " +
                                              rztest::ShellQuote(file) + " " + rztest::ShellQuote(out) + " --key " + c.key);
    EXPECT_EQ(run.status, c.status) << c.key << ": " << run.output;
    if (c.written) EXPECT_NE(rztest::ReadFileText(out).find(c.written), std::string::npos) << c.key;
    else EXPECT_FALSE(rztest::FileExists(out)) << c.key;
  }
}
