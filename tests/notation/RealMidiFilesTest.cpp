// Real MIDI files (OpenMSX, the music of OpenTTD, in Debian) written as MusicXML by rz-midi and read back by
// MuseScore 3: at least 95 % of their notes come back with the same pitch and onset in quarter notes
// (the originals' onsets on the sixteenths of the grid), every file well-formed and every bar full.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

TEST(RealMidiFiles, MuseScoreReadsBackTheirNotes) {
  const std::string folder = "/usr/share/games/openttd/baseset/openmsx/";
  // 5/4, 4/4 and 6/4; a tempo each; 7,800 notes.
  const char* files[] = {"5432gone_redfarn.mid", "coconut_run2.mid", "the_hobo_redfarn.mid", "city_blues_redfarn.mid",
                         "train_filled_with_cash.mid"};
  rztest::TempDir dir;
  std::string command = std::string(rztest::Python()) + " " +
                        rztest::ShellQuote(rztest::SourcePath("tests/notation/musicxml_oracle.py")) + " realfiles " +
                        rztest::ShellQuote(rztest::ToolPath("rz-midi")) + " " + rztest::ShellQuote(dir.path());
  for (const char* file : files) {
    ASSERT_TRUE(rztest::FileExists(folder + file)) << folder + file << " (package openttd-openmsx)";
    command += " " + rztest::ShellQuote(folder + file);
  }
  const rztest::RunResult result = rztest::Run(command);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("FAIL"), std::string::npos) << result.output;
  const size_t total = result.output.find("TOTAL ");
  ASSERT_NE(total, std::string::npos) << result.output;
  std::istringstream line(result.output.substr(total + 6));
  long kept = 0, all = 0;
  line >> kept >> all;
  EXPECT_GT(all, 7000) << result.output;
  EXPECT_GE(kept * 100, all * 95) << result.output;
}
