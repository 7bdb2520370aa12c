#include "core/FileReplace.h"

#include <sys/stat.h>

#include <cstring>

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string WithSystemReason(const std::string& text, int error) {
  if (error == 0) return text;
  char buffer[256];
  // The GNU strerror_r: the text may be a constant of the library rather than the buffer.
  return text + "\n" + strerror_r(error, buffer, sizeof buffer);
}
