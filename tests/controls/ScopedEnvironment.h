/*
 * Sets environment variables for a test through setenv and, on destruction, puts each back to its
 * value from before its first Set, or unsets it if it had none.
 */
#pragma once
// Environment variables set for a test and put back afterwards.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace controlstest {

class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const std::string& value) {
    // Only the first Set of a name saves the old value, so setting it twice still restores the
    // value from before the test.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace controlstest
