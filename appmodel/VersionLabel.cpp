#include "appmodel/VersionLabel.h"

std::string VersionLabelFromFileVersion(const std::string& fileVersion) {
  const std::size_t dot = fileVersion.rfind('.');
  if (dot == std::string::npos) return {};
  const std::size_t d = dot + 1;  // 1-based position of the last dot
  // Below 3, the unsigned d - 3 would wrap around.
  if (d < 3) return {};
  const std::string build = fileVersion.substr(d, 1000);
  const std::string version = fileVersion.substr(0, d - 3);
  return "Version " + version + " Build " + build;
}
