#include "tests/midi/MidiOracle.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/TestSupport.h"

namespace smftest {

std::string MustRun(const std::string& command) {
  const rztest::RunResult run = rztest::Run(command);
  EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
  return run.output;
}

std::vector<std::string> Oracle(const std::string& args) {
  const std::string script = std::string(RZ_SOURCE_DIR) + "/tests/midi/midi_oracle.py";
  // The tool's warnings would mix with its answer: keep stderr apart.
  const rztest::RunResult run =
      rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(script) + " " + args + " 2>/dev/null");
  EXPECT_EQ(run.status, 0) << "midi_oracle.py " << args << "\n" << run.output;
  std::vector<std::string> lines;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<OracleEvent> OracleEvents(const std::string& path, const std::string& smpte) {
  std::vector<OracleEvent> events;
  for (const std::string& line : Oracle("events " + rztest::ShellQuote(path) + " " + smpte)) {
    std::istringstream in(line);
    OracleEvent e;
    in >> e.status >> e.data1 >> e.data2 >> e.length >> e.track >> e.ms;
    EXPECT_FALSE(in.fail()) << line;
    events.push_back(e);
  }
  return events;
}

std::vector<OracleNote> OracleNotes(const std::string& path, const std::string& smpte) {
  std::vector<OracleNote> notes;
  for (const std::string& line : Oracle("notes " + rztest::ShellQuote(path) + " " + smpte)) {
    std::istringstream in(line);
    OracleNote n;
    in >> n.startMs >> n.endMs >> n.note >> n.velocity >> n.program >> n.track >> n.channel;
    EXPECT_FALSE(in.fail()) << line;
    notes.push_back(n);
  }
  return notes;
}

void SetDivision(const std::string& path, int high, int low) {
  std::vector<uint8_t> bytes = rztest::ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 14u);
  bytes[12] = static_cast<uint8_t>(high);
  bytes[13] = static_cast<uint8_t>(low);
  rztest::WriteFileBytes(path, bytes);
}

}  // namespace smftest
