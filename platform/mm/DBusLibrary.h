// The D-Bus library, loaded when real-time scheduling is first asked of the system's broker rather than when
// the program starts: it brings seven libraries (systemd's, its compression and cryptography), which every
// tool and every start paid for while only a capture thread ever asks.
#pragma once

#include <dbus/dbus.h>

namespace platform::mmdetail {

// The functions the broker's client uses, by their own names.
#define RZ_DBUS_FUNCTIONS(X)                                                                                  \
  X(dbus_error_init) X(dbus_error_free) X(dbus_error_is_set) X(dbus_connection_open_private)                \
  X(dbus_connection_set_exit_on_disconnect) X(dbus_bus_register) X(dbus_connection_close)                  \
  X(dbus_connection_unref) X(dbus_message_unref) X(dbus_message_new_method_call) X(dbus_message_append_args) \
  X(dbus_connection_send_with_reply_and_block) X(dbus_message_iter_init) X(dbus_message_iter_get_arg_type)  \
  X(dbus_message_iter_recurse) X(dbus_message_iter_get_basic)

struct DBusApi {
#define RZ_DBUS_POINTER(name) decltype(&::name) name = nullptr;
  RZ_DBUS_FUNCTIONS(RZ_DBUS_POINTER)
#undef RZ_DBUS_POINTER
};

// The library's functions, loaded on the first call; null when it does not load. Safe from any thread.
const DBusApi* DBus();

}  // namespace platform::mmdetail
