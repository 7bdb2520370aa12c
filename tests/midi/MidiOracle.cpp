/*
 * Runs the Python oracle script and shell commands for the MIDI tests, turning their text output
 * into records. Each public function builds a command line, runs it through rztest::Run and reads
 * each non-empty output line as whitespace-separated fields in a fixed order. Failures are
 * reported with non-fatal gtest expectations, so the caller still gets whatever lines came back,
 * possibly none, and the test goes on. The random-file helpers write a file and read it back in
 * one run of the script by appending "events" or "notes" after the random arguments.
 */
#include "tests/midi/MidiOracle.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/TestSupport.h"

namespace smftest {

std::string MustRun(const std::string& command) {
  const rztest::RunResult run = rztest::Run(command);
  // EXPECT rather than ASSERT, so the output is returned even when the command fails.
  EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
  return run.output;
}

std::vector<std::string> Oracle(const std::string& args) {
  const std::string script = rztest::SourcePath("tests/midi/midi_oracle.py");
  // The tool's warnings would mix with its answer: keep stderr apart.
  const rztest::RunResult run =
      rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(script) + " " + args + " 2>/dev/null");
  EXPECT_EQ(run.status, 0) << "midi_oracle.py " << args << "\n" << run.output;
  std::vector<std::string> lines;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    // Blank lines, such as one left by a trailing newline, yield no record.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

namespace {

// smpte is appended as it stands. Seed 8, format 1, division 96 and smpte "231 40" give "random
// <quoted path> 8 1 96 231 40"; an empty smpte leaves only a trailing space, which the shell
// ignores.
std::string RandomArgs(const std::string& path, int seed, int format, int division, const std::string& smpte) {
  return "random " + rztest::ShellQuote(path) + " " + std::to_string(seed) + " " + std::to_string(format) + " " +
         std::to_string(division) + " " + smpte;
}

std::vector<OracleEvent> ParseEvents(const std::vector<std::string>& lines) {
  std::vector<OracleEvent> events;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    OracleEvent e;
    in >> e.status >> e.data1 >> e.data2 >> e.length >> e.track >> e.ms;
    // A line with fewer than six numeric fields fails the test, but the partly read event is still
    // kept, so there is one record per line.
    EXPECT_FALSE(in.fail()) << line;
    events.push_back(e);
  }
  return events;
}

std::vector<OracleNote> ParseNotes(const std::vector<std::string>& lines) {
  std::vector<OracleNote> notes;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    OracleNote n;
    in >> n.startMs >> n.endMs >> n.note >> n.velocity >> n.program >> n.track >> n.channel;
    // The same rule as for events, with seven fields per note.
    EXPECT_FALSE(in.fail()) << line;
    notes.push_back(n);
  }
  return notes;
}

}  // namespace

std::vector<OracleEvent> OracleEvents(const std::string& path, const std::string& smpte) {
  return ParseEvents(Oracle("events " + rztest::ShellQuote(path) + " " + smpte));
}

std::vector<OracleEvent> RandomFileEvents(const std::string& path, int seed, int format, int division,
                                          const std::string& smpte) {
  return ParseEvents(Oracle(RandomArgs(path, seed, format, division, smpte) + " events"));
}

std::vector<OracleNote> OracleNotes(const std::string& path, const std::string& smpte) {
  return ParseNotes(Oracle("notes " + rztest::ShellQuote(path) + " " + smpte));
}

std::vector<OracleNote> RandomFileNotes(const std::string& path, int seed, int format, int division,
                                        const std::string& smpte) {
  return ParseNotes(Oracle(RandomArgs(path, seed, format, division, smpte) + " notes"));
}

}  // namespace smftest
