/*
 * Loads libavutil and libavcodec once, fills the function table from them and silences their
 * logging.
 */
#include "platform/acm/Libav.h"

#include "platform/acm/LibavLibraries.h"

namespace {

const LibavFunctions* Load() {
  static LibavFunctions functions;
  TLibavLibraries libraries{RZ_LIBAV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                            RZ_LIBAV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR)};
  if (!libraries.Open()) return nullptr;
#define RZ_LIBAV_FIND(name) libraries.Find(functions.name, #name);
  RZ_LIBAV_FUNCTIONS(RZ_LIBAV_FIND)
#undef RZ_LIBAV_FIND
  if (!libraries.Complete()) return nullptr;
  functions.av_log_set_level(AV_LOG_QUIET);
  return &functions;
}

}  // namespace

const LibavFunctions* Libav() {
  // The function-local static runs Load once across threads; a failed load stays null for the
  // process.
  static const LibavFunctions* const loaded = Load();
  return loaded;
}
