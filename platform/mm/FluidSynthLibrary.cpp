#include "platform/mm/FluidSynthLibrary.h"

#include <dlfcn.h>

namespace platform::mmdetail {

const FluidSynthApi* FluidSynth() {
  static const FluidSynthApi* const api = []() -> const FluidSynthApi* {
    void* library = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;  // kept loaded for the process's life once it is
    auto* loaded = new FluidSynthApi;
#define RZ_FLUIDSYNTH_RESOLVE(name)                                                  \
  loaded->name = reinterpret_cast<decltype(loaded->name)>(dlsym(library, #name)); \
  if (!loaded->name) {                                                             \
    delete loaded;                                                                 \
    return nullptr;                                                                \
  }
    RZ_FLUIDSYNTH_FUNCTIONS(RZ_FLUIDSYNTH_RESOLVE)
#undef RZ_FLUIDSYNTH_RESOLVE
    return loaded;
  }();
  return api;
}

}  // namespace platform::mmdetail
