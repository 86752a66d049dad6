#!/usr/bin/python3
"""A stand-in tray and launcher on the private session bus.

Owns org.kde.StatusNotifierWatcher (with a registered host), records every
item that registers and every signal that items and launcher entries send,
one JSON record per line in the log file given as the only argument. The
test reads the log and talks to the items itself. Killing this process is a
tray host that vanished; starting it again is one that came back.
"""

import json
import sys
import time

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""

WATCHER_PATH = "/StatusNotifierWatcher"


class TrayHost:
    def __init__(self, log_path):
        self.log = open(log_path, "a", buffering=1, encoding="utf-8")
        self.items = []  # "busname/path" texts, as the watcher announces them
        self.watches = {}
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object(WATCHER_PATH, info, self.on_call, self.on_get_property, None)
        for iface, member in [("com.canonical.Unity.LauncherEntry", "Update"),
                              ("org.kde.StatusNotifierItem", None),
                              ("com.canonical.dbusmenu", None)]:
            self.bus.signal_subscribe(None, iface, member, None, None, Gio.DBusSignalFlags.NONE,
                                      self.on_signal)
        # The host announces itself the way desktop trays do.
        Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierHost-%d" % 1,
                                       Gio.BusNameOwnerFlags.NONE, None, None)
        Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher",
                                       Gio.BusNameOwnerFlags.NONE, self.on_name_acquired, None)

    def record(self, **rec):
        rec["time"] = time.monotonic()
        self.log.write(json.dumps(rec) + "\n")

    def on_name_acquired(self, conn, name):
        self.record(event="ready")
        conn.emit_signal(None, WATCHER_PATH, "org.kde.StatusNotifierWatcher",
                         "StatusNotifierHostRegistered", None)

    def on_call(self, conn, sender, path, iface, method, params, invocation):
        args = params.unpack()
        if method == "RegisterStatusNotifierItem":
            service = args[0]
            if service.startswith("/"):
                bus_name, obj_path = sender, service
            else:
                bus_name, obj_path = service, "/StatusNotifierItem"
            key = bus_name + obj_path
            if key not in self.items:
                self.items.append(key)
            self.record(event="registered", sender=sender, service=service, bus_name=bus_name,
                        path=obj_path)
            if bus_name not in self.watches:
                self.watches[bus_name] = Gio.bus_watch_name_on_connection(
                    conn, bus_name, Gio.BusNameWatcherFlags.NONE, None, self.on_vanished)
            invocation.return_value(None)
            conn.emit_signal(None, WATCHER_PATH, "org.kde.StatusNotifierWatcher",
                             "StatusNotifierItemRegistered", GLib.Variant("(s)", (key,)))
            return
        if method == "RegisterStatusNotifierHost":
            self.record(event="host", sender=sender, service=args[0])
            invocation.return_value(None)
            return
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get_property(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def on_vanished(self, conn, name):
        gone = [k for k in self.items if k.startswith(name + "/")]
        self.items = [k for k in self.items if k not in gone]
        self.record(event="vanished", bus_name=name)
        for key in gone:
            conn.emit_signal(None, WATCHER_PATH, "org.kde.StatusNotifierWatcher",
                             "StatusNotifierItemUnregistered", GLib.Variant("(s)", (key,)))

    def on_signal(self, conn, sender, path, iface, member, params):
        rec = {"event": "signal", "sender": sender, "path": path, "interface": iface,
               "member": member}
        if iface == "com.canonical.Unity.LauncherEntry" and member == "Update":
            uri, props = params.unpack()
            rec.update(event="launcher", uri=uri, props=props)
        else:
            try:
                rec["args"] = json.loads(json.dumps(params.unpack(), default=repr))
            except (TypeError, ValueError):
                rec["args"] = repr(params)
        self.record(**rec)


def main():
    TrayHost(sys.argv[1])
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
