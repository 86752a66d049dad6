#!/usr/bin/python3
"""The client's desktop services as the desktop sees them on the wire.

Runs under dbus-run-session: a private session bus on which the check
program (given as the first argument) puts the tray item, notifications and
the launcher badge, and on which this driver stands in for the tray's
StatusNotifierWatcher and host, the notification daemon (python-dbusmock's
notification_daemon template) and a launcher listening for count badges.
"""

import json
import os
import queue
import subprocess
import sys
import threading
import time
import unittest

import dbusmock
from gi.repository import Gio, GLib

CHECK = None
TIMEOUT = 10.0

ITEM_IFACE = 'org.kde.StatusNotifierItem'
WATCHER_NAME = 'org.kde.StatusNotifierWatcher'
MENU_IFACE = 'com.canonical.dbusmenu'
NOTIFY_NAME = 'org.freedesktop.Notifications'
NOTIFY_PATH = '/org/freedesktop/Notifications'

WATCHER_XML = '''<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>'''

NOTIFY_XML = '''<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>'''


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def pump(predicate, what, timeout=TIMEOUT):
    """Runs this process's main loop until predicate() holds."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out waiting for {what}')
        if not context.iteration(False):
            time.sleep(0.005)


def private_connection():
    """A connection of its own, so a stand-in can vanish and come back."""
    return Gio.DBusConnection.new_for_address_sync(
        os.environ['DBUS_SESSION_BUS_ADDRESS'],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def own_name(connection, name):
    reply = connection.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
                                 'org.freedesktop.DBus', 'RequestName',
                                 GLib.Variant('(su)', (name, 4)), GLib.VariantType('(u)'),
                                 Gio.DBusCallFlags.NONE, -1, None)
    assert reply.unpack()[0] == 1, f'{name} is taken'


def name_owner(name):
    try:
        return session_bus().call_sync(
            'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetNameOwner', GLib.Variant('(s)', (name,)), GLib.VariantType('(s)'),
            Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    except GLib.Error:
        return None


class Watcher:
    """A StatusNotifierWatcher that records who registered which item."""

    def __init__(self):
        self.registrations = []  # (sender, service)
        self.connection = private_connection()
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.connection.register_object('/StatusNotifierWatcher', info, self._call,
                                        self._property, None)
        own_name(self.connection, WATCHER_NAME)

    def _call(self, connection, sender, path, iface, method, params, invocation):
        if method == 'RegisterStatusNotifierItem':
            self.registrations.append((sender, params.unpack()[0]))
        invocation.return_value(None)

    def _property(self, connection, sender, path, iface, name):
        return {
            'RegisteredStatusNotifierItems': GLib.Variant('as', []),
            'IsStatusNotifierHostRegistered': GLib.Variant('b', True),
            'ProtocolVersion': GLib.Variant('i', 0),
        }[name]

    def stop(self):
        self.connection.close_sync(None)


class Daemon:
    """A notification daemon on a connection of its own: it says it reads
    `capabilities`, and holds every Notify call (in `held`) until the test
    answers it. With capabilities None it never answers GetCapabilities."""

    def __init__(self, capabilities=('body',)):
        self.held = []
        self.asked = 0
        self.capabilities = capabilities
        self.connection = private_connection()
        info = Gio.DBusNodeInfo.new_for_xml(NOTIFY_XML).interfaces[0]
        self.connection.register_object(NOTIFY_PATH, info, self._call, None, None)
        own_name(self.connection, NOTIFY_NAME)

    def _call(self, connection, sender, path, iface, method, params, invocation):
        if method == 'GetCapabilities':
            self.asked += 1
            if self.capabilities is None:
                self.held.append(invocation)  # never answered
            else:
                invocation.return_value(GLib.Variant('(as)', (list(self.capabilities),)))
            return
        self.held.append(invocation)

    def notifies(self):
        return [i for i in self.held if i.get_method_name() == 'Notify']

    def texts(self):
        """(summary, body) of each Notify call held."""
        return [tuple(i.get_parameters().unpack()[3:5]) for i in self.notifies()]

    def stop(self):
        self.connection.close_sync(None)


class Check:
    """The check program, its commands on stdin and its events on stdout."""

    def __init__(self, stderr=None):
        self.process = subprocess.Popen([CHECK], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=stderr, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()
        ready = self.next_line()
        assert ready.startswith('ready '), ready
        self.pid = int(ready.split()[1])

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip('\n'))
        self.lines.put(None)

    def next_line(self, timeout=TIMEOUT):
        """The next line of output, running the main loop while waiting."""
        box = []

        def arrived():
            try:
                box.append(self.lines.get_nowait())
                return True
            except queue.Empty:
                return False

        pump(arrived, 'output of the check program', timeout)
        line = box[0]
        assert line is not None, 'the check program ended'
        self.seen.append(line)
        return line

    def command(self, line):
        """Sends a command and returns its acknowledgement; events that came
        before it are returned too."""
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()
        verb = line.split(' ', 1)[0]
        events = []
        while True:
            out = self.next_line()
            if out.startswith(('ok ', 'error ')) and out.split(' ', 1)[1].startswith(verb):
                assert out.startswith('ok '), out
                return events
            events.append(out)

    @property
    def item_name(self):
        return f'org.kde.StatusNotifierItem-{self.pid}-1'

    def stop(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write('quit\n')
                self.process.stdin.flush()
                self.process.wait(timeout=TIMEOUT)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        if self.process.stderr:
            self.stderr = self.process.stderr.read()
            self.process.stderr.close()


def call(name, path, iface, method, args=None, reply=None):
    variant = session_bus().call_sync(name, path, iface, method, args,
                                      GLib.VariantType(reply) if reply else None,
                                      Gio.DBusCallFlags.NONE, 5000, None)
    return variant


class Signals:
    """Records one signal from one sender as it arrives."""

    def __init__(self, sender, iface, member, path=None):
        self.received = []
        self.bus = session_bus()
        self.id = self.bus.signal_subscribe(sender, iface, member, path, None,
                                            Gio.DBusSignalFlags.NONE, self._got)
        # The match rule goes out without waiting; a round trip to the bus
        # after it makes sure it is in force before anything is sent.
        self.bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                           'GetId', None, None, Gio.DBusCallFlags.NONE, -1, None)

    def _got(self, connection, sender, path, iface, member, params):
        self.received.append((sender, path, params))

    def wait(self, count):
        pump(lambda: len(self.received) >= count, f'{count} signal(s)')
        return self.received

    def drain(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def close(self):
        self.bus.signal_unsubscribe(self.id)


def expected_pixmap():
    """The check program's icon pattern as ARGB32 in network byte order."""
    data = bytearray()
    for y in range(32):
        for x in range(32):
            data += bytes([255 - x - y, (x * 8) & 255, (y * 8) & 255, x + y])
    return bytes(data)


class TrayWithWatcher(unittest.TestCase):
    """A tray host that was already there when the client started."""

    def setUp(self):
        self.watcher = Watcher()
        self.check = Check()
        pump(lambda: self.watcher.registrations, 'the item to register')
        self.service = self.watcher.registrations[0][1]

    def tearDown(self):
        self.check.stop()
        self.watcher.stop()

    def item_properties(self):
        return call(self.service, '/StatusNotifierItem', 'org.freedesktop.DBus.Properties',
                    'GetAll', GLib.Variant('(s)', (ITEM_IFACE,)), '(a{sv})').unpack()[0]

    def layout(self):
        # The menu library exports the menu a moment after the item appears
        # (hosts re-read it on LayoutUpdated); on a busy machine the first
        # read can come before that, so wait for the object briefly.
        deadline = time.monotonic() + 5
        while True:
            try:
                revision, (root_id, root_props, children) = call(
                    self.service, '/MenuBar', MENU_IFACE, 'GetLayout',
                    GLib.Variant('(iias)', (0, -1, [])), '(u(ia{sv}av))').unpack()
                break
            except GLib.GError as error:
                if 'UnknownMethod' not in str(error) or time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        return revision, [{'id': c[0], **c[1]} for c in children]

    def click(self, item_id):
        call(self.service, '/MenuBar', MENU_IFACE, 'Event',
             GLib.Variant('(isvu)', (item_id, 'clicked', GLib.Variant('i', 0), 0)))

    def test_item_registers_under_its_own_bus_name(self):
        sender, service = self.watcher.registrations[0]
        self.assertEqual(service, self.check.item_name)
        self.assertEqual(name_owner(service), sender)

    def test_item_properties(self):
        props = self.item_properties()
        self.assertEqual(props['Category'], 'ApplicationStatus')
        self.assertEqual(props['Id'], 'brisquel')
        self.assertEqual(props['Title'], 'brisquel')
        self.assertEqual(props['Status'], 'Active')
        self.assertEqual(props['WindowId'], 0)
        self.assertEqual(props['IconName'], '')
        self.assertIs(props['ItemIsMenu'], False)
        self.assertEqual(props['Menu'], '/MenuBar')
        self.assertEqual(props['ToolTip'], ('', [], 'brisquel', ''))
        self.assertEqual(len(props['IconPixmap']), 1)
        width, height, pixels = props['IconPixmap'][0]
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(bytes(pixels), expected_pixmap())

    def test_tooltip_follows_the_unread_count_and_signals_only_changes(self):
        signals = Signals(self.check_unique_name(), ITEM_IFACE, 'NewToolTip', '/StatusNotifierItem')
        try:
            self.check.command('tooltip brisquel: 7 unread')
            signals.wait(1)
            self.assertEqual(self.item_properties()['ToolTip'][2], 'brisquel: 7 unread')
            # The same text again is no change; the bus keeps the order, so a
            # signal for it would arrive before the next one.
            self.check.command('tooltip brisquel: 7 unread')
            self.check.command('tooltip brisquel : 4294967295 non lus')
            signals.wait(2)
            self.assertEqual(self.item_properties()['ToolTip'],
                             ('', [], 'brisquel : 4294967295 non lus', ''))
            # The answer above left after every signal sent before it.
            signals.drain()
            self.assertEqual(len(signals.received), 2)
        finally:
            signals.close()

    def test_text_that_is_not_utf8_still_reaches_the_host(self):
        # A byte that is not UTF-8 would make GVariant refuse the whole text.
        self.check.process.stdin.buffer.write(b'tooltip caf\xe9 7\n')
        self.check.process.stdin.flush()
        self.assertEqual(self.check.next_line(), 'ok tooltip')
        self.assertEqual(self.item_properties()['ToolTip'][2], 'caf\ufffd 7')

    def check_unique_name(self):
        return name_owner(self.check.item_name)

    def test_activate_reports_a_left_click_and_nothing_else_does(self):
        item = ('/StatusNotifierItem', ITEM_IFACE)
        call(self.service, *item, 'Activate', GLib.Variant('(ii)', (10, 20)))
        self.assertEqual(self.check.next_line(), 'icon:click-left')
        call(self.service, *item, 'SecondaryActivate', GLib.Variant('(ii)', (10, 20)))
        self.assertEqual(self.check.next_line(), 'icon:click-middle')
        # Neither the menu gesture nor scrolling reaches the client; the next
        # event it reports is the following left click.
        call(self.service, *item, 'ContextMenu', GLib.Variant('(ii)', (10, 20)))
        call(self.service, *item, 'Scroll', GLib.Variant('(is)', (120, 'vertical')))
        call(self.service, *item, 'Activate', GLib.Variant('(ii)', (0, 0)))
        self.assertEqual(self.check.next_line(), 'icon:click-left')

    def test_menu_layout_clicks_and_replacement(self):
        revision, items = self.layout()
        self.assertEqual([i.get('label') for i in items],
                         ['Open brisquel', 'Keep running when the window is closed', None, 'Quit'])
        self.assertEqual([i.get('type', 'standard') for i in items],
                         ['standard', 'standard', 'separator', 'standard'])
        self.assertTrue(all(i.get('enabled', True) for i in items))
        open_item, keep, _, quit_item = items
        self.assertEqual(keep['toggle-type'], 'checkmark')
        self.assertEqual(keep['toggle-state'], 1)
        self.assertNotIn('toggle-type', open_item)

        # A click on the check item reports its id and flips its own mark.
        self.click(keep['id'])
        self.assertEqual(self.check.next_line(), 'menu:keep-running')
        self.assertEqual(self.layout()[1][1]['toggle-state'], 0)
        self.click(keep['id'])
        self.assertEqual(self.check.next_line(), 'menu:keep-running')
        self.assertEqual(self.layout()[1][1]['toggle-state'], 1)
        self.click(open_item['id'])
        self.assertEqual(self.check.next_line(), 'menu:open')
        self.click(quit_item['id'])
        self.assertEqual(self.check.next_line(), 'menu:quit')

        # Replacing the menu announces a new layout revision; hosts re-read.
        updates = Signals(self.check_unique_name(), MENU_IFACE, 'LayoutUpdated', '/MenuBar')
        try:
            for version in ['1.3.0', '1.4.0']:
                menu = [
                    {'kind': 'plain', 'id': 'update', 'text': f'Update to {version}'},
                    {'kind': 'plain', 'id': 'open', 'text': 'Open brisquel'},
                    {'kind': 'check', 'id': 'keep-running', 'text': 'keep_running off',
                     'checked': False},
                    {'kind': 'separator'},
                    {'kind': 'plain', 'id': 'quit', 'text': 'Quit', 'enabled': False},
                ]
                seen = len(updates.received)
                self.check.command('menu ' + json.dumps(menu))
                updates.wait(seen + 1)
                new_revision, items = self.layout()
                self.assertGreater(new_revision, revision)
                revision = new_revision
                self.assertEqual(
                    [i.get('label') for i in items],
                    [f'Update to {version}', 'Open brisquel', 'keep__running off', None, 'Quit'])
                self.assertEqual(items[2]['toggle-state'], 0)
                self.assertIs(items[4]['enabled'], False)
                self.assertTrue(items[0].get('enabled', True))
        finally:
            updates.close()
        self.click(items[0]['id'])
        self.assertEqual(self.check.next_line(), 'menu:update')
        self.click(items[2]['id'])
        self.assertEqual(self.check.next_line(), 'menu:keep-running')
        self.assertEqual(self.layout()[1][2]['toggle-state'], 1)


class TrayBeforeWatcher(unittest.TestCase):
    """The client starts before the tray host, and the host restarts."""

    def test_item_registers_when_a_watcher_appears_and_again_when_it_returns(self):
        check = Check()
        try:
            pump(lambda: name_owner(check.item_name), 'the item bus name')
            first = Watcher()
            pump(lambda: first.registrations, 'a registration with the late watcher')
            self.assertEqual(first.registrations[0][1], check.item_name)
            first.stop()
            second = Watcher()
            try:
                pump(lambda: second.registrations, 'a registration with the restarted watcher')
                self.assertEqual(second.registrations[0][1], check.item_name)
                self.assertEqual(name_owner(check.item_name), second.registrations[0][0])
            finally:
                second.stop()
        finally:
            check.stop()


class Notifications(dbusmock.DBusTestCase):
    """Notify as a notification daemon receives it."""

    def setUp(self):
        self.daemon = None
        self.check = None

    def start(self, parameters):
        self.daemon, _ = self.spawn_server_template('notification_daemon', parameters,
                                                    stdout=subprocess.DEVNULL)
        self.check = Check()

    def tearDown(self):
        if self.check:
            self.check.stop()
        if self.daemon:
            self.daemon.terminate()
            self.daemon.wait()
        pump(lambda: name_owner(NOTIFY_NAME) is None, 'the mock daemon to leave')

    def notify_calls(self, count):
        def calls():
            reply = call(NOTIFY_NAME, NOTIFY_PATH, 'org.freedesktop.DBus.Mock', 'GetMethodCalls',
                         GLib.Variant('(s)', ('Notify',)), '(a(tav))')
            found = reply.get_child_value(0)
            return [found.get_child_value(i).get_child_value(1)
                    for i in range(found.n_children())] if found.n_children() >= count else None
        return pump(calls, f'{count} Notify call(s)')

    def test_notify_fields_on_a_markup_server_and_a_plain_one(self):
        cases = [
            # title, body, body for a server that reads markup
            ('Alice', 'Lunch at noon?', 'Lunch at noon?'),
            ('', '', ''),
            ('Zoë & <b>🍞</b>', 'two\nlines & <b>markup</b>',
             'two\nlines &amp; &lt;b&gt;markup&lt;/b&gt;'),
            ('a\x00b', 'x\x00', 'x\ufffd'),
        ]
        for capabilities, markup in (('body body-markup', True), ('body', False)):
            with self.subTest(capabilities=capabilities):
                if self.daemon:
                    self.tearDown()
                self.start({'capabilities': capabilities})
                for title, body, _ in cases:
                    self.check.command('notify ' + json.dumps({'title': title, 'body': body}))
                calls = self.notify_calls(len(cases))
                self.assertEqual(len(calls), len(cases))
                for (title, body, for_markup), args in zip(cases, calls):
                    types = [args.get_child_value(i).get_variant().get_type_string()
                             for i in range(args.n_children())]
                    self.assertEqual(types, ['s', 'u', 's', 's', 's', 'as', 'a{sv}', 'i'])
                    values = [args.get_child_value(i).get_variant().unpack()
                              for i in range(args.n_children())]
                    # The summary is plain text everywhere; only invalid
                    # bytes (here a NUL) are replaced.
                    shown_title = title.replace('\x00', '\ufffd')
                    shown_body = for_markup if markup else body.replace('\x00', '\ufffd')
                    self.assertEqual(values, ['brisquel', 0, 'app.brisquel.desktop', shown_title,
                                              shown_body, [],
                                              {'desktop-entry': 'app.brisquel.desktop'}, -1])
                    hint = args.get_child_value(6).get_variant().lookup_value('desktop-entry',
                                                                              None)
                    self.assertEqual(hint.get_type_string(), 's')

    def test_every_notify_is_a_new_notification(self):
        self.start({})
        for n in range(10):
            self.check.command('notify ' + json.dumps({'title': 'same', 'body': 'same'}))
        calls = self.notify_calls(10)
        self.assertEqual(len(calls), 10)
        self.assertTrue(all(c.get_child_value(1).get_variant().unpack() == 0 for c in calls))


class NotificationServers(unittest.TestCase):
    """Stand-in daemons that answer slowly, never, or change hands."""

    def test_notify_does_not_wait_for_the_daemon(self):
        daemon = Daemon()
        check = Check()
        try:
            check.process.stdin.write('notify {"title": "t", "body": "b"}\nbadge 3\n')
            check.process.stdin.flush()
            pump(daemon.notifies, 'the Notify call')
            # The call stays unanswered; the program has moved on regardless.
            self.assertEqual(check.next_line(), 'ok notify')
            self.assertEqual(check.next_line(), 'ok badge')
            self.assertEqual(len(daemon.notifies()), 1)
            daemon.held[0].return_value(GLib.Variant('(u)', (1,)))
        finally:
            check.stop()
            daemon.stop()

    def test_open_calls_and_the_queue_are_bounded_and_nothing_kept_is_lost(self):
        daemon = Daemon()
        check = Check(stderr=subprocess.PIPE)

        def settle():
            until = time.monotonic() + 0.5
            pump(lambda: time.monotonic() > until, 'a settling pause')

        def answer_all():
            titles = [title for title, _ in daemon.texts()]
            for invocation in daemon.held:
                invocation.return_value(GLib.Variant('(u)', (1,)))
            daemon.held.clear()
            settle()
            return titles

        try:
            check.command('notifier 4 8')
            for n in range(20):
                check.command('notify ' + json.dumps({'title': f'n{n}', 'body': 'b'}))
            pump(lambda: len(daemon.held) >= 4, '4 Notify calls')
            settle()
            # Four calls open, eight waiting, the other eight dropped; each
            # answer lets a waiting one go, in order.
            self.assertEqual(answer_all(), ['n0', 'n1', 'n2', 'n3'])
            self.assertEqual(answer_all(), ['n4', 'n5', 'n6', 'n7'])
            self.assertEqual(answer_all(), ['n8', 'n9', 'n10', 'n11'])
            self.assertEqual(daemon.held, [])
            check.command('notify ' + json.dumps({'title': 'after', 'body': 'b'}))
            pump(lambda: daemon.held, 'the Notify call after the answers')
            self.assertEqual(answer_all(), ['after'])
            # One owner of the name is asked what it reads once.
            self.assertEqual(daemon.asked, 1)
        finally:
            check.stop()
            daemon.stop()
        # Dropping is warned about once per stall, not once per notification.
        self.assertEqual(check.stderr.count('the notification service does not answer'), 1,
                         check.stderr)

    def test_a_replaced_server_is_asked_again_and_gets_bodies_for_what_it_reads(self):
        check = Check()
        servers = [('body',), ('body', 'body-markup'), ('body',)]
        try:
            for n, capabilities in enumerate(servers):
                daemon = Daemon(capabilities)
                try:
                    check.command('notify ' + json.dumps({'title': f'<i>{n}</i>',
                                                          'body': 'a <b> & c'}))
                    pump(daemon.notifies, f'the Notify call at server {n}')
                    body = 'a &lt;b&gt; &amp; c' if 'body-markup' in capabilities else 'a <b> & c'
                    self.assertEqual(daemon.texts(), [(f'<i>{n}</i>', body)])
                    self.assertEqual(daemon.asked, 1)
                    daemon.held[0].return_value(GLib.Variant('(u)', (1,)))
                finally:
                    daemon.stop()
                pump(lambda: name_owner(NOTIFY_NAME) is None, 'the daemon to leave')
        finally:
            check.stop()

    def test_a_server_that_never_says_what_it_reads_gets_bodies_escaped(self):
        daemon = Daemon(capabilities=None)
        check = Check()
        try:
            check.command('notify ' + json.dumps({'title': 't', 'body': '<b>x</b>'}))
            # The client is not held up by the question meanwhile.
            check.command('badge 1')
            pump(daemon.notifies, 'the Notify call after the question timed out', timeout=20)
            self.assertEqual(daemon.texts(), [('t', '&lt;b&gt;x&lt;/b&gt;')])
        finally:
            check.stop()
            daemon.stop()


class LauncherBadge(unittest.TestCase):
    def test_bursts_send_the_latest_count_and_repeats_send_nothing(self):
        check = Check()
        signals = Signals(None, 'com.canonical.Unity.LauncherEntry', 'Update')
        try:
            for count in [1, 2, 3, 4, 5]:
                check.command(f'badge {count}')
            received = signals.wait(2)
            self.assertEqual([params.unpack()[1]['count'] for _, _, params in received],
                             [1, 5])
            def linger(seconds):
                until = time.monotonic() + seconds
                pump(lambda: time.monotonic() > until, 'a while')
            linger(0.3)
            check.command('badge 5')
            linger(0.3)
            self.assertEqual(len(signals.received), 2, 'an unchanged count is not sent again')
        finally:
            check.stop()

    def test_count_badge_updates(self):
        check = Check()
        signals = Signals(None, 'com.canonical.Unity.LauncherEntry', 'Update')
        try:
            # Spaced wider than the badge's 100 ms interval: each is sent.
            counts = [0, 7, 4294967295, 0]
            for count in counts:
                check.command(f'badge {count}')
                time.sleep(0.15)
            received = signals.wait(len(counts))
            self.assertEqual(len(received), len(counts))
            sender = pump(lambda: name_owner(check.item_name), 'the client on the bus')
            for count, (from_, path, params) in zip(counts, received):
                with self.subTest(count=count):
                    self.assertEqual(from_, sender)
                    self.assertTrue(Gio.dbus_is_name(from_))
                    self.assertTrue(path.startswith('/'))
                    self.assertEqual(params.get_type_string(), '(sa{sv})')
                    uri, props = params.unpack()
                    self.assertEqual(uri, 'application://app.brisquel.desktop.desktop')
                    self.assertEqual(props, {'count': count, 'count-visible': count > 0})
                    dictionary = params.get_child_value(1)
                    self.assertEqual(dictionary.lookup_value('count', None).get_type_string(), 'x')
                    self.assertEqual(
                        dictionary.lookup_value('count-visible', None).get_type_string(), 'b')
        finally:
            signals.close()
            check.stop()


if __name__ == '__main__':
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        sys.exit('usage: test_desktop_services.py <desktop_services_check> [unittest options]')
    if 'DBUS_SESSION_BUS_ADDRESS' not in os.environ:
        sys.exit('run under dbus-run-session')
    CHECK = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
