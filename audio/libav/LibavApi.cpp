#include "audio/libav/LibavApi.h"

#include <string>

#include "platform/acm/LibavLibraries.h"

namespace libav {
namespace {

const Functions* Load() {
  static Functions functions;
  TLibavLibraries libraries{RZ_LIBAV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                            RZ_LIBAV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                            RZ_LIBAV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
  if (!libraries.Open()) return nullptr;
#define RZ_LIBAV_FORMAT_FIND(name) libraries.Find(functions.name, #name);
  RZ_LIBAV_FORMAT_FUNCTIONS(RZ_LIBAV_FORMAT_FIND)
#undef RZ_LIBAV_FORMAT_FIND
  if (!libraries.Complete()) return nullptr;
  functions.av_log_set_level(AV_LOG_QUIET);
  return &functions;
}

}  // namespace

const Functions* Api() {
  static const Functions* const loaded = Load();
  return loaded;
}

std::string ErrorString(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (const Functions* av = Api()) av->av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace libav
