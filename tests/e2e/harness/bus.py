"""What the test asks of the private session bus: the recorded
notifications, and the tray item's properties and menu."""

from gi.repository import Gio, GLib

NOTIFY_NAME = "org.freedesktop.Notifications"
NOTIFY_PATH = "/org/freedesktop/Notifications"
MOCK_IFACE = "org.freedesktop.DBus.Mock"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"


def _notify_record(args):
    app_name, replaces_id, icon, summary, body, actions, hints, timeout = args
    return {"app_name": app_name, "replaces_id": replaces_id, "icon": icon,
            "summary": summary, "body": body, "actions": list(actions),
            "hints": dict(hints), "timeout": timeout}


class NotifyMonitor:
    """Every Notify call on the bus, whoever serves it, as the stand-in
    daemon records them: for a desktop whose own notification server keeps
    no record (GNOME Shell's tray keeps only the last few per application)."""

    RULE = "type='method_call',interface='%s',member='Notify'" % NOTIFY_NAME

    def __init__(self, address):
        self.calls = []
        self.servers = set()  # the names notifications were sent to
        self.conn = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        # Runs on GDBus's own thread: no main loop needed here.
        self.conn.add_filter(self._seen, None)
        self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                            GLib.Variant("(asu)", ([self.RULE], 0)), None,
                            Gio.DBusCallFlags.NONE, 5000, None)

    def _seen(self, conn, message, incoming, data):
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            # Others' calls, seen as a monitor: never to be answered here.
            # Only the calls to the server, by its well-known or its unique
            # name (the client sends to the owner that told it what it
            # reads), not the server's own: GNOME's forwards each to the
            # shell once more.
            destination = message.get_destination() or ""
            if (message.get_member() == "Notify" and message.get_body() is not None
                    and message.get_sender() not in self.servers
                    and (destination == NOTIFY_NAME or destination.startswith(":"))):
                self.servers.add(destination)
                self.calls.append(_notify_record(message.get_body().unpack()))
            return None
        return message

    def notifications(self):
        return list(self.calls)

    def close(self):
        try:
            self.conn.close_sync(None)
        except GLib.Error:
            pass


class Bus:
    def __init__(self, address):
        self.address = address
        self.conn = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def close(self):
        try:
            self.conn.close_sync(None)
        except GLib.Error:
            pass

    def call(self, name, path, iface, method, args=None, reply=None, timeout_ms=5000):
        res = self.conn.call_sync(name, path, iface, method, args,
                                  GLib.VariantType.new(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, timeout_ms, None)
        return res.unpack() if res is not None else None

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]

    def names(self):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ListNames", None, "(as)")[0]

    # --- notifications (python3-dbusmock's notification daemon) ------------------------

    def notifications(self):
        """Every Notify call so far, oldest first, as dicts."""
        calls = self.call(NOTIFY_NAME, NOTIFY_PATH, MOCK_IFACE, "GetCalls", None, "(a(tsav))")[0]
        return [_notify_record(args) for _stamp, method, args in calls if method == "Notify"]

    # --- the tray item ---------------------------------------------------------------

    def item_property(self, item, name):
        bus_name, path = item
        return self.call(bus_name, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (ITEM_IFACE, name)), "(v)")[0]

    def item_properties(self, item):
        bus_name, path = item
        return self.call(bus_name, path, "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", (ITEM_IFACE,)), "(a{sv})")[0]

    def tooltip(self, item):
        """The tooltip's (icon name, pixmaps, title, description)."""
        return tuple(self.item_property(item, "ToolTip"))

    def activate(self, item, x=0, y=0):
        bus_name, path = item
        self.call(bus_name, path, ITEM_IFACE, "Activate", GLib.Variant("(ii)", (x, y)))

    def provide_activation_token(self, item, token):
        """What a tray host on Wayland does before Activate: hands the item
        a token that lets its window take the focus."""
        bus_name, path = item
        self.call(bus_name, path, ITEM_IFACE, "ProvideXdgActivationToken",
                  GLib.Variant("(s)", (token,)))

    def secondary_activate(self, item, x=0, y=0):
        """A middle click on the icon; an item may leave the method out."""
        bus_name, path = item
        try:
            self.call(bus_name, path, ITEM_IFACE, "SecondaryActivate", GLib.Variant("(ii)", (x, y)))
        except GLib.Error:
            pass

    def menu(self, item):
        """The item's menu as a list of entries: dicts with id, label, type,
        toggle_type, toggle_state, enabled, visible."""
        bus_name, _ = item
        menu_path = self.item_property(item, "Menu")
        _rev, layout = self.call(bus_name, menu_path, MENU_IFACE, "GetLayout",
                                 GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        _root_id, _root_props, children = layout
        entries = []
        for child in children:
            cid, props, _sub = child
            entries.append({
                "id": cid,
                "label": props.get("label", ""),
                "type": props.get("type", "standard"),
                "toggle_type": props.get("toggle-type", ""),
                "toggle_state": props.get("toggle-state", -1),
                "enabled": props.get("enabled", True),
                "visible": props.get("visible", True),
            })
        return [e for e in entries if e["visible"]]

    def click_menu(self, item, label):
        """Clicks the visible menu entry with this label, as a tray host does."""
        entries = self.menu(item)
        matches = [e for e in entries if e["label"] == label]
        if len(matches) != 1:
            raise AssertionError("menu entry %r not found once in %r"
                                 % (label, [e["label"] for e in entries]))
        bus_name, _ = item
        menu_path = self.item_property(item, "Menu")
        self.call(bus_name, menu_path, MENU_IFACE, "Event",
                  GLib.Variant("(isvu)", (matches[0]["id"], "clicked", GLib.Variant("i", 0), 0)))
