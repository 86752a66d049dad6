// Puts the tray item, the notifier and the launcher badge on the session bus
// and lets a driver steer them line by line on standard input:
//   tooltip <text>
//   menu <JSON array of {kind: plain|check|separator, id, text, enabled, checked}>
//   notify <JSON object {title, body}>
//   notifier <open calls> <waiting>   a new notifier with these limits
//   badge <count>
//   quit
// Every command is acknowledged with "ok <command>" or "error <command>: why".
// Clicks reported by the tray come out as "menu:<id>" and
// "icon:<kind>-<button>[-down]". The first line is "ready <pid>".
//
// The tray's icon is a fixed pattern whose every byte the driver can predict,
// so a slip in the pixel conversion shows.
#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "adapter/desktop/desktop_services.h"
#include "adapter/platform/gobject_ptr.h"
#include "core/app/platform.h"
#include "core/base/json.h"

namespace {

using brisquel::Icon;
using brisquel::Json;
using brisquel::Menu;
using brisquel::MenuItem;
using brisquel::MouseButton;
using brisquel::TrayIconEvent;
using namespace brisquel::adapter;

// Puts the three services on one bus connection and runs a GLib main loop that takes commands from
// standard input. A line goes from on_stdin through run_command to a service, and the answer
// leaves through say, which flushes at once because a driver reading a pipe would otherwise wait
// for a full buffer. Tray callbacks write through say too, so clicks and answers share one ordered
// output. The end of the input or "quit" stops the loop.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Each channel has its own formula, so swapped channels, rows or columns change the bytes. Pixel
// x=1, y=2 starts at byte (2*32+1)*4 = 260 and holds 8, 16, 3, 252. With x and y at most 31 no
// value leaves the range of a byte.
std::array<std::uint8_t, 32 * 32 * 4> test_pattern() {
  std::array<std::uint8_t, 32 * 32 * 4> rgba{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = &rgba[static_cast<std::size_t>(y * 32 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 8);        // red
      p[1] = static_cast<std::uint8_t>(y * 8);        // green
      p[2] = static_cast<std::uint8_t>(x + y);        // blue
      p[3] = static_cast<std::uint8_t>(255 - x - y);  // alpha
    }
  }
  return rgba;
}

// The button is part of the name for every kind of event, pointer moves included; a pressed left
// button gives "icon:click-left-down".
std::string event_name(const TrayIconEvent& event) {
  std::string kind;
  switch (event.kind) {
    case TrayIconEvent::Kind::Click:
      kind = "click";
      break;
    case TrayIconEvent::Kind::DoubleClick:
      kind = "double";
      break;
    case TrayIconEvent::Kind::Enter:
      kind = "enter";
      break;
    case TrayIconEvent::Kind::Move:
      kind = "move";
      break;
    case TrayIconEvent::Kind::Leave:
      kind = "leave";
      break;
  }
  std::string button;
  switch (event.button) {
    case MouseButton::Left:
      button = "left";
      break;
    case MouseButton::Middle:
      button = "middle";
      break;
    case MouseButton::Right:
      button = "right";
      break;
    case MouseButton::Other:
      button = "other";
      break;
  }
  return "icon:" + kind + "-" + button + (event.button_down ? "-down" : "");
}

// A field that is left out takes its default (plain, empty texts, enabled, unchecked), so a
// separator needs nothing but its kind. An unknown kind becomes a plain item.
Menu parse_menu(const Json& items) {
  Menu menu;
  for (const Json& j : items) {
    MenuItem item;
    const std::string kind = j.value("kind", "plain");
    item.kind = kind == "check"       ? MenuItem::Kind::Check
                : kind == "separator" ? MenuItem::Kind::Separator
                                      : MenuItem::Kind::Plain;
    item.id = j.value("id", "");
    item.text = j.value("text", "");
    item.enabled = j.value("enabled", true);
    item.checked = j.value("checked", false);
    menu.push_back(item);
  }
  return menu;
}

// Owns the three services but only borrows the bus and the loop from main. The bus is kept here
// because the "notifier" command builds a new notifier on it.
struct Services {
  std::unique_ptr<StatusNotifierTray> tray;
  std::unique_ptr<DesktopNotifier> notifier;
  std::unique_ptr<LauncherBadge> badge;
  GDBusConnection* bus = nullptr;
  GMainLoop* loop = nullptr;
};

// Only the first space separates, so "tooltip a b" sets "a b". A line without a space is a command
// with an empty argument.
void run_command(Services& s, const std::string& line) {
  const auto space = line.find(' ');
  const std::string command = line.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  auto answer = [&](const brisquel::Status& status) {
    say(status ? "ok " + command : "error " + command + ": " + status.reason());
  };
  if (command == "tooltip") {
    answer(s.tray->set_tooltip(rest));
  } else if (command == "menu") {
    // The false turns exceptions off: text that is not JSON gives a discarded value, which the
    // array test below refuses like any other wrong type.
    const Json items = Json::parse(rest, nullptr, false);
    if (!items.is_array()) return say("error menu: not a JSON array");
    answer(s.tray->set_menu(parse_menu(items)));
  } else if (command == "notify") {
    const Json n = Json::parse(rest, nullptr, false);
    if (!n.is_object()) return say("error notify: not a JSON object");
    // notify returns nothing, so the "ok" says that the call was made, not that a notification was
    // shown.
    s.notifier->notify(n.value("title", ""), n.value("body", ""));
    say("ok notify");
  } else if (command == "notifier") {
    // A notifier with other limits: "notifier <open calls> <waiting>".
    DesktopNotifier::Limits limits;
    // "%zu" writes a size_t, so the number is read into one and then assigned to the limit.
    std::size_t waiting = 0;
    if (std::sscanf(rest.c_str(), "%d %zu", &limits.open, &waiting) != 2) {
      return say("error notifier: limits");
    }
    limits.waiting = waiting;
    s.notifier = std::make_unique<DesktopNotifier>(s.bus, limits);
    say("ok notifier");
  } else if (command == "badge") {
    std::uint32_t count = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), count);
    // The whole argument must be the number: "12x" stops before the end, while an empty text, "-1"
    // and 4294967296 fail in from_chars itself.
    if (ec != std::errc() || end != rest.data() + rest.size()) return say("error badge: count");
    answer(s.badge->set_count(count));
  } else if (command == "quit") {
    g_main_loop_quit(s.loop);
  } else {
    say("error " + command + ": unknown command");
  }
}

// Handles one line for each wake-up and keeps the watch alive by its return value.
gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& s = *static_cast<Services*>(data);
  gchar* raw = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &raw, &length, nullptr, nullptr);
  // Takes ownership before the status is tested, so the line is freed on both ways out.
  CharPtr line(raw);
  // The driver closing its end arrives here as end of file and ends the program like "quit".
  if (status != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(s.loop);
    return G_SOURCE_REMOVE;
  }
  // The length counts the line ending, which is stripped below before the command is read.
  std::string text(line.get(), length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  run_command(s, text);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GError* raw = nullptr;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr error(raw);
  if (!bus) {
    say(std::string("error bus: ") + (error ? error->message : "none"));
    return 1;
  }

  // Icon gets only a pointer to these bytes. Static storage keeps them in place for as long as the
  // tray could read them.
  static const auto pattern = test_pattern();
  brisquel::TraySpec desc;
  desc.id = brisquel::kTrayId;
  desc.icon = Icon{32, 32, pattern.data()};
  desc.tooltip = "brisquel";
  desc.menu = parse_menu(Json::parse(R"([
      {"kind": "plain", "id": "open", "text": "Open brisquel"},
      {"kind": "check", "id": "keep-running", "text": "Keep running when the window is closed",
       "checked": true},
      {"kind": "separator"},
      {"kind": "plain", "id": "quit", "text": "Quit"}])"));
  desc.on_menu = [](const std::string& id) { say("menu:" + id); };
  desc.on_icon_event = [](const TrayIconEvent& event) { say(event_name(event)); };

  // Declared after the bus, so it is destroyed first and the services go while main still holds
  // its bus reference.
  Services services;
  auto tray = StatusNotifierTray::create(bus.get(), desc);
  if (!tray) {
    say("error tray: " + tray.reason());
    return 1;
  }
  services.tray = std::move(*tray);
  services.bus = bus.get();
  services.notifier = std::make_unique<DesktopNotifier>(bus.get());
  services.badge = std::make_unique<LauncherBadge>(bus.get());
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  services.loop = loop;

  g_autoptr(GIOChannel) input = g_io_channel_unix_new(STDIN_FILENO);
  // Raw bytes: the driver also sends text that is not UTF-8.
  g_io_channel_set_encoding(input, nullptr, nullptr);
  // Hang-up and error are watched too, so a closed pipe also wakes on_stdin.
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin,
                 &services);

  // Printed once the services and the input watch exist, so the driver can send commands as soon
  // as it reads this line.
  say("ready " + std::to_string(getpid()));
  g_main_loop_run(loop);
  return 0;
}
