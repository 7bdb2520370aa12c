#pragma once
// Runs a Python program over lines of input and gives its lines of output: the tests hand a whole table of
// cases to one run of the oracle.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace routinestest {

inline std::vector<std::string> PythonLines(const std::string& program, const std::vector<std::string>& input) {
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "oracle.py", program);
  std::string text;
  for (const std::string& line : input) text += line + "\n";
  rztest::WriteFileText(dir / "input.txt", text);
  const rztest::RunResult r = rztest::Run(std::string(rztest::Python()) + " " + rztest::ShellQuote(dir / "oracle.py") +
                                          " < " + rztest::ShellQuote(dir / "input.txt"));
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Hexadecimal digits of a byte string, so that any bytes pass through the oracle's lines.
inline std::string HexOf(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace routinestest
