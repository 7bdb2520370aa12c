#include "audio/libav/LibavApi.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace libav {
namespace {

#define RZ_LIBAV_TEXT(x) #x
#define RZ_LIBAV_SONAME(library, major) "lib" library ".so." RZ_LIBAV_TEXT(major)

const Functions* Load() {
  static Functions functions;
  // Each library after the ones it depends on. The handles stay open for the life of the process; the
  // codec layer of WAV files loads the same libavutil and libavcodec, and dlopen hands both the same.
  void* const util = dlopen(RZ_LIBAV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* const codec = util ? dlopen(RZ_LIBAV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
  void* const format = codec ? dlopen(RZ_LIBAV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!format) return nullptr;
  bool complete = true;
  auto find = [&](auto& pointer, const char* name) {
    void* symbol = dlsym(format, name);
    if (!symbol) symbol = dlsym(codec, name);
    if (!symbol) symbol = dlsym(util, name);
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
    complete = complete && symbol;
  };
#define RZ_LIBAV_FORMAT_FIND(name) find(functions.name, #name);
  RZ_LIBAV_FORMAT_FUNCTIONS(RZ_LIBAV_FORMAT_FIND)
#undef RZ_LIBAV_FORMAT_FIND
  if (!complete) return nullptr;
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
