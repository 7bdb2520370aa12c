// The extension of a tool's output name, which chooses what the tool writes there: a name whose extension
// names nothing the tool writes (a .txt, an audio file's, .xml) is refused before anything is done, rather
// than filled with a file of another kind.
#pragma once

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>

#include "platform/base/SaveOutput.h"

namespace tools {

// The extension after the name's last dot, in small letters; empty without one (a dot that starts the
// name, or one in a folder's name, begins no extension).
inline std::string OutputExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= start) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// The output's extension when it is none of those the tool writes; empty otherwise. A name without one is
// taken as the tool's own kind (a pipe, a device), and a name the save itself refuses (another user's link
// in /tmp) is left to the save, which says why.
inline std::string ForeignOutputExtension(const std::string& path, std::initializer_list<const char*> written) {
  const std::string ext = OutputExtension(path);
  if (ext.empty() || std::any_of(written.begin(), written.end(), [&](const char* w) { return ext == w; })) return {};
  std::string target;
  return platform::ResolveSaveTarget(path, target) ? ext : std::string();
}

}  // namespace tools
