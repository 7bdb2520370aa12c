#include "platform/mm/RealtimeScheduling.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/mm/DBusLibrary.h"

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kSystemBusAddress = "unix:path=/var/run/dbus/system_bus_socket";
// How long a thread about to capture waits for the bus's answer: a broker that does not answer must not
// hold the start of a recording for long.
constexpr int kAnswerMs = 500;

// The library, loaded by AskRealtimeKit before anything here is used.
const mmdetail::DBusApi& Bus() { return *mmdetail::DBus(); }

struct DbusError {
  DBusError e;
  DbusError() { Bus().dbus_error_init(&e); }
  ~DbusError() { Bus().dbus_error_free(&e); }
  DbusError(const DbusError&) = delete;
  DbusError& operator=(const DbusError&) = delete;
  bool Set() const { return Bus().dbus_error_is_set(&e); }
  std::string Text() const { return e.message ? e.message : e.name ? e.name : "unknown D-Bus error"; }
};

// A private connection to the system bus, closed when it goes: a shared one would belong to whoever
// else in the process uses the bus. The address is read at each connection (the library's own lookup
// keeps the first one it saw for the life of the process).
class SystemBus {
public:
  explicit SystemBus(DbusError& error) {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    bus_ = Bus().dbus_connection_open_private(address && *address ? address : kSystemBusAddress, &error.e);
    if (!bus_) return;
    Bus().dbus_connection_set_exit_on_disconnect(bus_, FALSE);
    if (!Bus().dbus_bus_register(bus_, &error.e)) {
      Bus().dbus_connection_close(bus_);
      Bus().dbus_connection_unref(bus_);
      bus_ = nullptr;
    }
  }
  ~SystemBus() {
    if (!bus_) return;
    Bus().dbus_connection_close(bus_);
    Bus().dbus_connection_unref(bus_);
  }
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;
  DBusConnection* get() const { return bus_; }

private:
  DBusConnection* bus_ = nullptr;
};

struct Message {
  DBusMessage* m;
  explicit Message(DBusMessage* message) : m(message) {}
  ~Message() {
    if (m) Bus().dbus_message_unref(m);
  }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
};

// Reads an integer property of the broker (its type "i" or "x"); false when it cannot.
bool ReadProperty(DBusConnection* bus, const char* name, int64_t& value, std::string& why) {
  Message call(Bus().dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get"));
  if (!call.m) return why = "out of memory", false;
  const char* interface = kService;
  if (!Bus().dbus_message_append_args(call.m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
    return why = "out of memory", false;
  DbusError error;
  Message reply(Bus().dbus_connection_send_with_reply_and_block(bus, call.m, kAnswerMs, &error.e));
  if (!reply.m) return why = error.Text(), false;
  DBusMessageIter args, variant;
  if (!Bus().dbus_message_iter_init(reply.m, &args) || Bus().dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
    return why = std::string("the property ") + name + " is not a variant", false;
  Bus().dbus_message_iter_recurse(&args, &variant);
  switch (Bus().dbus_message_iter_get_arg_type(&variant)) {
    case DBUS_TYPE_INT32: {
      dbus_int32_t v;
      Bus().dbus_message_iter_get_basic(&variant, &v);
      value = v;
      return true;
    }
    case DBUS_TYPE_INT64: {
      dbus_int64_t v;
      Bus().dbus_message_iter_get_basic(&variant, &v);
      value = v;
      return true;
    }
    default: return why = std::string("the property ") + name + " is not an integer", false;
  }
}

}  // namespace

bool AskRealtimeKit(pid_t tid, int priority, std::string* why) {
  std::string reason;
  auto refuse = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (!mmdetail::DBus()) return refuse("the D-Bus library does not load");
  DbusError error;
  SystemBus bus(error);
  if (!bus.get()) return refuse(error.Text());

  int64_t maxPriority = 0, maxRtTimeUs = 0;
  if (!ReadProperty(bus.get(), "MaxRealtimePriority", maxPriority, reason)) return refuse(reason);
  if (!ReadProperty(bus.get(), "RTTimeUSecMax", maxRtTimeUs, reason)) return refuse(reason);
  if (maxPriority < 1 || maxRtTimeUs < 1) return refuse("RealtimeKit grants no real-time scheduling");

  // The broker grants only to a process that a runaway real-time thread cannot freeze: one whose limit of
  // real-time CPU time without a blocking call is at most the broker's. A lower limit already set stays.
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return refuse("cannot read RLIMIT_RTTIME");
  const rlim_t wanted = static_cast<rlim_t>(maxRtTimeUs);
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted) {
    limit.rlim_cur = limit.rlim_max = wanted;
    if (setrlimit(RLIMIT_RTTIME, &limit) != 0) return refuse("cannot lower RLIMIT_RTTIME");
  }

  Message call(Bus().dbus_message_new_method_call(kService, kPath, kService, "MakeThreadRealtime"));
  if (!call.m) return refuse("out of memory");
  const dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
  const dbus_uint32_t granted = static_cast<dbus_uint32_t>(std::clamp<int64_t>(priority, 1, maxPriority));
  if (!Bus().dbus_message_append_args(call.m, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &granted, DBUS_TYPE_INVALID))
    return refuse("out of memory");
  Message reply(Bus().dbus_connection_send_with_reply_and_block(bus.get(), call.m, kAnswerMs, &error.e));
  if (!reply.m) return refuse(error.Text());
  return true;
}

RealtimeGrant MakeCurrentThreadRealtime(int priority) {
  sched_param param{};
  param.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
  // On Linux, 0 names the calling thread, not the whole process.
  if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return RealtimeGrant::Kernel;
  if (AskRealtimeKit(gettid(), priority)) return RealtimeGrant::RealtimeKit;
  return RealtimeGrant::Refused;
}

}  // namespace platform
