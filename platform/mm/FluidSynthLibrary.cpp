/*
 * Resolves the FluidSynth functions into one table on the first call and hands that same table, or
 * null, to every later call.
 */
#include "platform/mm/FluidSynthLibrary.h"

#include "platform/base/LoadedLibrary.h"

namespace platform::mmdetail {

const FluidSynthApi* FluidSynth() {
  static const FluidSynthApi* const api =
      platform::LoadLibraryFunctions<FluidSynthApi>("libfluidsynth.so.3", [](auto& table, void* library) {
        bool found = true;
// After the first name that is not found, && skips the remaining look-ups and the lambda answers
// false.
#define RZ_FLUIDSYNTH_RESOLVE(name) found = found && RZ_LOOK_UP_FUNCTION(table, library, name);
        RZ_FLUIDSYNTH_FUNCTIONS(RZ_FLUIDSYNTH_RESOLVE)
        return found;
#undef RZ_FLUIDSYNTH_RESOLVE
      });
  return api;
}

}  // namespace platform::mmdetail
