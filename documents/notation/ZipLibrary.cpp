/*
 * Resolves libzip's archive functions once, on the first call to Zip, into one table that every
 * later call returns.
 */
#include "documents/notation/ZipLibrary.h"

#include "platform/base/LoadedLibrary.h"

namespace notation::zipdetail {

const ZipApi* Zip() {
  static const ZipApi* const api =
      platform::LoadLibraryFunctions<ZipApi>("libzip.so.4", [](auto& table, void* library) {
        bool found = true;
// Once a lookup fails, && skips every later lookup and the loader gets false.
#define RZ_ZIP_RESOLVE(name) found = found && RZ_LOOK_UP_FUNCTION(table, library, name);
        RZ_ZIP_FUNCTIONS(RZ_ZIP_RESOLVE)
        return found;
#undef RZ_ZIP_RESOLVE
      });
  return api;
}

}  // namespace notation::zipdetail
