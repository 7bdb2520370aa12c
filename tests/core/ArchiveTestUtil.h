// Helpers of the core tests: writing records into memory and comparing byte images.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/TMemStream.h"
#include "tests/support/TestSupport.h"

namespace coretest {

// The bytes that a writer puts into a fresh memory stream.
inline std::vector<uint8_t> Written(const std::function<void(TBaseStream&)>& write) {
  std::vector<char> data;
  TMemStream stream(data);
  write(stream);
  return std::vector<uint8_t>(data.begin(), data.end());
}

inline std::vector<char> Chars(const std::vector<uint8_t>& bytes) {
  return std::vector<char>(bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The n low bytes of v, most significant first: a stored number built independently of the writer.
inline std::vector<uint8_t> BE(uint64_t v, int n) {
  std::vector<uint8_t> r;
  for (int i = n - 1; i >= 0; --i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return r;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Appends the parts in place: a record built a field at a time grows in linear time.
inline void Append(std::vector<uint8_t>& to, std::initializer_list<std::vector<uint8_t>> parts) {
  for (const auto& p : parts) to.insert(to.end(), p.begin(), p.end());
}

// The message of the exception that f throws, or "" when it throws none.
template <class F>
std::string ThrownText(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace coretest
