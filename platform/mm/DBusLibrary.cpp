#include "platform/mm/DBusLibrary.h"

#include <dlfcn.h>

namespace platform::mmdetail {

const DBusApi* DBus() {
  static const DBusApi* const api = []() -> const DBusApi* {
    void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;  // kept loaded for the process's life once it is
    auto* loaded = new DBusApi;
#define RZ_DBUS_RESOLVE(name)                                                        \
  loaded->name = reinterpret_cast<decltype(loaded->name)>(dlsym(library, #name)); \
  if (!loaded->name) {                                                             \
    delete loaded;                                                                 \
    return nullptr;                                                                \
  }
    RZ_DBUS_FUNCTIONS(RZ_DBUS_RESOLVE)
#undef RZ_DBUS_RESOLVE
    return loaded;
  }();
  return api;
}

}  // namespace platform::mmdetail
