#include "documents/notation/ZipLibrary.h"

#include <dlfcn.h>

namespace notation::zipdetail {

const ZipApi* Zip() {
  static const ZipApi* const api = []() -> const ZipApi* {
    void* library = dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;  // kept loaded for the process's life once it is
    auto* loaded = new ZipApi;
#define RZ_ZIP_RESOLVE(name)                                                         \
  loaded->name = reinterpret_cast<decltype(loaded->name)>(dlsym(library, #name)); \
  if (!loaded->name) {                                                             \
    delete loaded;                                                                 \
    return nullptr;                                                                \
  }
    RZ_ZIP_FUNCTIONS(RZ_ZIP_RESOLVE)
#undef RZ_ZIP_RESOLVE
    return loaded;
  }();
  return api;
}

}  // namespace notation::zipdetail
