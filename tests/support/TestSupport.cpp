/*
 * Implements the shared test helpers. TempDir makes a unique directory with mkdtemp and removes
 * it, with everything in it, when it dies. Run hands a command line to the shell through popen,
 * with stderr joined to stdout, and turns the wait status into an exit code. The whole-file
 * readers and writers work on bytes, and the text forms convert through them. WavDataSamples walks
 * the RIFF chunks of a WAV image, and Hex and ToHex turn spaced hex text into bytes and back.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>

namespace rztest {

// An unset or empty TMPDIR falls back to /tmp. mkdtemp rewrites the six X's in place, so the
// pattern is copied into a writable, NUL-terminated buffer first.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/rz-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = buffer.data();
}

// The error_code form keeps the destructor from throwing: a directory that is already gone, or
// that cannot be fully removed, is left without complaint.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunResult Run(const std::string& command) {
  RunResult result;
  // The parentheses make 2>&1 cover the whole line, so a pipeline or a sequence of commands has
  // all of its stderr collected too.
  std::string full = "(" + command + ") 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  // When popen fails, the result keeps its defaults: status -1 and empty output.
  if (!pipe) return result;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
  int status = pclose(pipe);
  // A command killed by a signal, or a failing pclose, gives -1; otherwise the status is the exit
  // code, 0 to 255.
  result.status = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

// Each single quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
// 'it'\''s'. An empty string becomes ''.
std::string ShellQuote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::string ToolPath(const std::string& name) { return std::string(RZ_TOOLS_DIR) + "/" + name; }

std::string SourcePath(const std::string& relative) { return std::string(RZ_SOURCE_DIR) + "/" + relative; }

// Throws only when the file cannot be opened. A short read is not an error: the result is cut to
// what arrived.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Read whole into room made once: a byte at a time, a file of a hundred megabytes (an hour decoded)
  // took seconds, and many times that under the sanitizers.
  std::vector<uint8_t> bytes;
  std::error_code error;
  const bool regular = std::filesystem::is_regular_file(path, error);
  // file_size is asked only of a regular file. On any error the size stays unknown and the chunked
  // loop below reads everything.
  const auto size = regular ? std::filesystem::file_size(path, error) : 0;
  if (regular && !error && size > 0) {
    bytes.resize(size_t(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    // gcount trims the vector if the file shrank between the size query and the read.
    bytes.resize(size_t(in.gcount()));
  }
  // What is left: all of a file whose size is not known ahead (one of /proc, a pipe), or what one grew by.
  std::vector<char> piece(size_t(1) << 16);
  // Reading exactly the sized bytes does not set end-of-file, so this loop always makes at least
  // one more read. That read picks up any growth and ends on its short read.
  while (in) {
    in.read(piece.data(), std::streamsize(piece.size()));
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + in.gcount());
  }
  return bytes;
}

std::string ReadFileText(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The single check after the write catches both a failed open and a failed write, since writing to
// a stream that never opened sets its failure state.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFileText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::optional<std::vector<int16_t>> WavDataSamples(const std::vector<uint8_t>& wav) {
  // The walk starts at 12, past the RIFF header, its size and the form type. Each chunk is a
  // 4-byte id and a 4-byte size read in host order, and odd sizes are padded by one byte. A "fmt "
  // chunk of size 16 at 12 moves the walk to 36.
  for (size_t at = 12; at + 8 <= wav.size();) {
    uint32_t size;
    std::memcpy(&size, &wav[at + 4], 4);
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      // A data size larger than the file is cut to the bytes present, and an odd last byte is
      // dropped. For example, a claimed size of 1000 with 601 bytes after the header gives 300
      // samples.
      std::vector<int16_t> samples(std::min<size_t>(size, wav.size() - at - 8) / 2);
      std::memcpy(samples.data(), &wav[at + 8], samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// Whitespace is skipped even between the two digits of a byte, so "1 2" gives 0x12 and "0a FF"
// gives {0x0A, 0xFF}. Case does not matter, and an empty text gives no bytes.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  int nibbles = 0, value = 0;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("not hex: " + text);
    value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    if (++nibbles == 2) {
      bytes.push_back(static_cast<uint8_t>(value));
      nibbles = value = 0;
    }
  }
  if (nibbles) throw std::invalid_argument("odd number of hex digits: " + text);
  return bytes;
}

// Output is uppercase pairs separated by single spaces, with none at the ends, which Hex reads
// back to the same bytes. An empty vector gives an empty string.
std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace rztest
