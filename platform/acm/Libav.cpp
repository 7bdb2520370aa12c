#include "platform/acm/Libav.h"

#include <dlfcn.h>

#include <type_traits>

namespace {

#define RZ_LIBAV_TEXT(x) #x
#define RZ_LIBAV_SONAME(library, major) "lib" library ".so." RZ_LIBAV_TEXT(major)

const LibavFunctions* Load() {
  static LibavFunctions functions;
  // libavutil first, so that libavcodec finds its own dependency already loaded. The handles stay open
  // for the life of the process. Nothing here allocates through operator new, so a caller that runs out
  // of memory never sees an exception from the loading.
  void* const utilHandle = dlopen(RZ_LIBAV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* const codecHandle =
      utilHandle ? dlopen(RZ_LIBAV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!codecHandle) return nullptr;
  bool complete = true;
  auto find = [&](auto& pointer, const char* name) {
    void* symbol = dlsym(codecHandle, name);
    if (!symbol) symbol = dlsym(utilHandle, name);
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
    complete = complete && symbol;
  };
#define RZ_LIBAV_FIND(name) find(functions.name, #name);
  RZ_LIBAV_FUNCTIONS(RZ_LIBAV_FIND)
#undef RZ_LIBAV_FIND
  if (!complete) return nullptr;
  functions.av_log_set_level(AV_LOG_QUIET);
  return &functions;
}

}  // namespace

const LibavFunctions* Libav() {
  static const LibavFunctions* const loaded = Load();
  return loaded;
}
