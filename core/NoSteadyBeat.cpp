#include "core/NoSteadyBeat.h"

bool IsNoSteadyBeatMarker(std::string_view text) {
  // The English text as the catalogue gives it, for a file written under English but read under Russian.
  return text == kNoSteadyBeatText.source || text == kNoSteadyBeatText.Shown() || text == "No steady beat found";
}
