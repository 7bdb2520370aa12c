// The per-user base directories of the desktop (XDG): configuration, cache.
#pragma once

#include <string>

namespace platform {

// $<variable> when it holds an absolute path, otherwise <home>/<underHome>, where the home is $HOME, or
// the user's entry in the password database, or /tmp.
std::string UserBaseDirectory(const char* variable, const char* underHome);

}  // namespace platform
