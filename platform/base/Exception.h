// The form library's own exceptions. They deliberately do not derive from std::exception: the shell tells
// the library's failures (a registry value of the wrong type, a window that cannot be made) apart from the
// engine's standard exceptions, and code that catches std::exception lets them pass.
#pragma once

#include <string>

namespace platform {

class Exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  virtual ~Exception() = default;
  const std::string& Message() const { return message_; }

private:
  std::string message_;
};

// A registry key or value could not be read or written as asked.
class ERegistryException : public Exception {
public:
  using Exception::Exception;
};

}  // namespace platform
