/*
 * Loads the D-Bus library on the first call and resolves every function RZ_DBUS_FUNCTIONS names
 * into one table kept for the process.
 */
#include "platform/mm/DBusLibrary.h"

#include "platform/base/LoadedLibrary.h"

namespace platform::mmdetail {

const DBusApi* DBus() {
  static const DBusApi* const api =
      platform::LoadLibraryFunctions<DBusApi>("libdbus-1.so.3", [](auto& table, void* library) {
        bool found = true;
// Once a name is missing, found stays false and the && skips the remaining look-ups.
#define RZ_DBUS_RESOLVE(name) found = found && RZ_LOOK_UP_FUNCTION(table, library, name);
        RZ_DBUS_FUNCTIONS(RZ_DBUS_RESOLVE)
        return found;
#undef RZ_DBUS_RESOLVE
      });
  return api;
}

}  // namespace platform::mmdetail
