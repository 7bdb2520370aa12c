// What the network's tests read from the scripts that run rz-transcribe (network_bends.py,
// network_notes.py): numbers of their JSON lines, and whether the network's model is there to run.
#pragma once

#include <string>

#include "recognition/NetworkAnalysis.h"
#include "recognition/network/NetworkModel.h"

namespace network_report {

// The number after "name": in a JSON line, -1 when it is not there.
inline double NumberAfter(const std::string& text, const std::string& name) {
  const size_t at = text.find("\"" + name + "\": ");
  if (at == std::string::npos) return -1;
  return std::stod(text.substr(at + name.size() + 4));
}

// Whether the model's files are missing (why: the loader's message); a damaged model throws.
inline bool ModelMissing(std::string& why) {
  try {
    RequireNetworkModel();
    return false;
  } catch (const TNetworkModelError& e) {
    if (!e.Missing()) throw;
    why = e.what();
    return true;
  }
}

}  // namespace network_report
