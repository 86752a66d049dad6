#!/usr/bin/python3
"""Stand-in desktop services on the benchmark's private session bus.

A notification daemon that answers every Notify and counts them, and a tray
watcher that accepts item registrations, so the clients talk to the same
peers they meet on a desktop. The runner reads the count through
app.brisquel.Bench.Count to tell when a flood of notifications has drained.
Prints "ready" once both names are owned.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.count = 0

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i",
                         out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.count += 1
        return dbus.UInt32(self.count)

    @dbus.service.method("org.freedesktop.Notifications", in_signature="u")
    def CloseNotification(self, notification_id):
        pass

    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ("bench", "bench", "1", "1.2")

    @dbus.service.method("app.brisquel.Bench", out_signature="u")
    def Count(self):
        return dbus.UInt32(self.count)

    @dbus.service.method("app.brisquel.Bench")
    def Reset(self):
        self.count = 0


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s",
                         sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append(service if service.startswith("/") is False else sender + service)

    @dbus.service.method("org.kde.StatusNotifierWatcher", in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if name == "IsStatusNotifierHostRegistered":
            return True
        if name == "ProtocolVersion":
            return dbus.Int32(0)
        if name == "RegisteredStatusNotifierItems":
            return dbus.Array(self.items, signature="s")
        raise dbus.exceptions.DBusException("no property " + name)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    keep = [
        dbus.service.BusName("org.freedesktop.Notifications", bus),
        dbus.service.BusName("org.kde.StatusNotifierWatcher", bus),
        Notifications(bus),
        Watcher(bus),
    ]
    print("ready", flush=True)
    GLib.MainLoop().run()
    del keep


if __name__ == "__main__":
    sys.exit(main())
