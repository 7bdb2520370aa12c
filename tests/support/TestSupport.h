// Helpers shared by the test suites: scratch directories, running outside tools, whole-file I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rztest {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

struct RunResult {
  int status = -1;     // the exit status, or -1 when the command did not exit normally
  std::string output;  // stdout and stderr together
};

// Runs a shell command line and collects what it printed.
RunResult Run(const std::string& command);

// Quotes a string for a POSIX shell.
std::string ShellQuote(const std::string& s);

// The Debian interpreter that owns python3-mido, python3-mir-eval and python3-numpy.
inline const char* Python() { return "/usr/bin/python3"; }

// A developer tool built with the tree (rz-decode, rz-midi, ...).
std::string ToolPath(const std::string& name);

// A file of the source tree, named from its top ("tests/midi/midi_oracle.py").
std::string SourcePath(const std::string& relative);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// The 16-bit samples of a WAV file's first "data" chunk (cut to the bytes there are), found by walking its
// chunks; none when it has no such chunk.
std::optional<std::vector<int16_t>> WavDataSamples(const std::vector<uint8_t>& wav);

// Parses "12 34 AB" into bytes, for golden byte images in tests.
std::vector<uint8_t> Hex(const std::string& text);
std::string ToHex(const std::vector<uint8_t>& bytes);

}  // namespace rztest
