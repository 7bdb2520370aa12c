// Access to the independent MIDI tools that the tests use as oracles: python3-mido (through
// tests/midi/midi_oracle.py), midicsv/csvmidi and abc2midi.
#pragma once

#include <string>
#include <vector>

namespace smftest {

// Runs midi_oracle.py with the arguments (already quoted) and returns its output lines; fails the test
// (with the tool's output) when it exits with an error.
std::vector<std::string> Oracle(const std::string& args);

// One event as mido reads it: "status data1 data2 length track ms".
struct OracleEvent {
  int status = 0, data1 = 0, data2 = 0;
  unsigned length = 0;
  int track = 0;
  double ms = 0;
};
std::vector<OracleEvent> OracleEvents(const std::string& path, const std::string& smpte = "");
// Writes a random file (midi_oracle.py random) and returns its events in one run of the tool; smpte is
// empty or "HIGH LOW", the division bytes of an SMPTE-timed file.
std::vector<OracleEvent> RandomFileEvents(const std::string& path, int seed, int format, int division,
                                          const std::string& smpte = "");

// One note as the file holds it: "start_ms end_ms note velocity program track channel".
struct OracleNote {
  double startMs = 0, endMs = 0;
  int note = 0, velocity = 0, program = 0, track = 0, channel = 0;
  bool operator==(const OracleNote&) const = default;
};
std::vector<OracleNote> OracleNotes(const std::string& path, const std::string& smpte = "");
std::vector<OracleNote> RandomFileNotes(const std::string& path, int seed, int format, int division,
                                        const std::string& smpte = "");

// Runs a shell command and fails the test when it does not exit with 0; returns its output.
std::string MustRun(const std::string& command);

}  // namespace smftest
