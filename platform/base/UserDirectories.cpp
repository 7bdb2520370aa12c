/*
 * A relative value of the variable counts as unset: ("XDG_CACHE_HOME", ".cache") with it set to
 * "cache" and HOME=/home/u gives "/home/u/.cache".
 */
#include "platform/base/UserDirectories.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::string UserBaseDirectory(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/" + underHome;
}

}  // namespace platform
