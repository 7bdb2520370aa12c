#!/usr/bin/python3
"""A stand-in RealtimeKit on a private bus, written with Python's own D-Bus binding.

usage: fake_realtimekit.py LOG MAX_PRIORITY RTTIME_USEC_MAX [refuse | no-service]

Starts a private dbus-daemon, prints its address on one line and serves until its standard input ends.
The broker claims org.freedesktop.RealtimeKit1 (unless "no-service") with the two integer properties
MaxRealtimePriority (int32) and RTTimeUSecMax (int64) and the method MakeThreadRealtime(t thread,
u priority). Each call is written to LOG as "thread priority rttime_cur rttime_max" (the caller's
RLIMIT_RTTIME read from /proc at the time of the call), then the thread is put under SCHED_RR at that
priority where this process may do so, as the real broker does; "refuse" answers with an error instead.
"""
import os
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.RealtimeKit1"
PATH = "/org/freedesktop/RealtimeKit1"


def rttime_limits(pid):
    with open(f"/proc/{pid}/limits") as limits:
        for line in limits:
            if line.startswith("Max realtime timeout"):
                soft, hard = line.split()[3:5]
                return soft, hard
    return "?", "?"


class Broker(dbus.service.Object):
    def __init__(self, bus, log, max_priority, rttime_max, refuse):
        super().__init__(bus, PATH)
        self.log, self.max_priority, self.rttime_max, self.refuse = log, max_priority, rttime_max, refuse

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v",
                         sender_keyword="sender")
    def Get(self, interface, name, sender=None):
        if interface != NAME:
            raise dbus.exceptions.DBusException("no such interface", name="org.freedesktop.DBus.Error.UnknownInterface")
        if name == "MaxRealtimePriority":
            return dbus.Int32(self.max_priority, variant_level=1)
        if name == "RTTimeUSecMax":
            return dbus.Int64(self.rttime_max, variant_level=1)
        raise dbus.exceptions.DBusException(name, name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(NAME, in_signature="tu", out_signature="", sender_keyword="sender",
                         connection_keyword="connection")
    def MakeThreadRealtime(self, thread, priority, sender=None, connection=None):
        pid = connection.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", "s", (sender,))
        soft, hard = rttime_limits(pid)
        with open(self.log, "a") as log:
            log.write(f"{int(thread)} {int(priority)} {soft} {hard}\n")
        if self.refuse:
            raise dbus.exceptions.DBusException("not allowed", name="org.freedesktop.DBus.Error.AccessDenied")
        if priority > self.max_priority:
            raise dbus.exceptions.DBusException("priority too high", name="org.freedesktop.DBus.Error.InvalidArgs")
        try:
            os.sched_setscheduler(int(thread), os.SCHED_RR | getattr(os, "SCHED_RESET_ON_FORK", 0),
                                  os.sched_param(int(priority)))
        except PermissionError:
            pass


def main():
    log, max_priority, rttime_max = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    mode = sys.argv[4] if len(sys.argv) > 4 else ""
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, text=True)
    address = daemon.stdout.readline().strip()
    try:
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        bus = dbus.bus.BusConnection(address)
        if mode != "no-service":
            bus.request_name(NAME)
            Broker(bus, log, max_priority, rttime_max, mode == "refuse")
        print(address, flush=True)
        loop = GLib.MainLoop()
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, lambda *_: loop.quit())
        loop.run()
    finally:
        daemon.terminate()
        daemon.wait()


if __name__ == "__main__":
    main()
