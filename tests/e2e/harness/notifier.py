#!/usr/bin/python3
"""A stand-in notification daemon on the private session bus, for the tests
that need one faster than python3-dbusmock's, or one that never answers.

Usage: notifier.py LOG answer|silent [markup|plain]

Owns org.freedesktop.Notifications and writes one JSON record per Notify
call to LOG (a "ready" record first). With "answer" each call gets an id
back; with "silent" no call is ever answered, as with a hung daemon.
"markup" makes it say that it reads markup in bodies (body-markup), as
most desktops' servers do; "plain" (the default) that it does not.
"""

import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>
"""


def main():
    log = open(sys.argv[1], "a", buffering=1, encoding="utf-8")
    answer = sys.argv[2] == "answer"
    markup = len(sys.argv) > 3 and sys.argv[3] == "markup"
    held = []  # unanswered calls stay referenced, so none is answered by accident
    count = [0]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_call(conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            count[0] += 1
            args = params.unpack()
            log.write(json.dumps({"event": "notify", "summary": args[3], "body": args[4],
                                  "markup": markup, "sender": sender}) + "\n")
            if answer:
                invocation.return_value(GLib.Variant("(u)", (count[0],)))
            else:
                held.append(invocation)
            return
        if not answer:
            held.append(invocation)
            return
        if method == "GetCapabilities":
            capabilities = ["body", "body-markup"] if markup else ["body"]
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "e2e", "1", "1.2")))
        else:
            invocation.return_value(None)

    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object("/org/freedesktop/Notifications", info, on_call, None, None)
    Gio.bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
        lambda *a: log.write(json.dumps({"event": "ready"}) + "\n"), None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
