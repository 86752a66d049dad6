// The tray icon as a StatusNotifierItem, spoken directly over GDBus, with its
// menu (dbus_menu.cpp) served as com.canonical.dbusmenu by libdbusmenu-glib.
//
// Names on the bus:
//   item bus name   org.kde.StatusNotifierItem-<pid>-1 (owned on the shared
//                   session-bus connection; the unique name stands in when it
//                   cannot be had)
//   item object     /StatusNotifierItem, interface org.kde.StatusNotifierItem
//   menu object     /MenuBar, interface com.canonical.dbusmenu
//   item Id         "brisquel": hosts key their per-application settings
//                   (shown, hidden) on it, so it names the product; the
//                   tray's label `tray` stays the client's own look-up key.
//
// The item is announced to org.kde.StatusNotifierWatcher whenever a watcher
// appears, so a tray host that starts late or restarts still finds it.
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adapter/desktop/dbus_menu.h"
#include "adapter/desktop/dbus_text.h"
#include "adapter/desktop/desktop_services.h"
#include "adapter/platform/activation_token.h"
#include "adapter/platform/gobject_ptr.h"
#include "adapter/platform/weak_data.h"
#include "core/base/report.h"
#include "core/base/throttle.h"
#include "core/service/packaged.h"

namespace brisquel::adapter {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The shortest time between two tooltip announcements.
constexpr std::chrono::milliseconds kAnnounceInterval{100};
constexpr const char* kItemId = "brisquel";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// The item's icon as SNI pixmaps: ARGB32, not premultiplied, in network byte
// order. No usable image gives an empty list.
VariantPtr icon_pixmaps(const std::optional<Icon>& icon) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (icon && icon->rgba && icon->width > 0 && icon->height > 0 && icon->width <= 1024 &&
      icon->height <= 1024) {
    const std::size_t pixels = std::size_t{icon->width} * icon->height;
    std::vector<std::uint8_t> argb(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* rgba = icon->rgba + i * 4;
      argb[i * 4 + 0] = rgba[3];
      argb[i * 4 + 1] = rgba[0];
      argb[i * 4 + 2] = rgba[1];
      argb[i * 4 + 3] = rgba[2];
    }
    g_variant_builder_add(
        &pixmaps, "(ii@ay)", static_cast<gint32>(icon->width), static_cast<gint32>(icon->height),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return adopt_variant(g_variant_builder_end(&pixmaps));
}

using NodeInfoPtr = Owned<GDBusNodeInfo, g_dbus_node_info_unref>;

// A watcher's answer changes nothing: a refusal leaves the item exported
// for the next watcher, and is only written down.
void watcher_answered(GObject* source, GAsyncResult* result, gpointer /*user_data*/) noexcept {
  ErrorPtr error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  if (error) report::debug(std::string("the tray watcher refused the item: ") + error->message);
}

// The item and everything its bus callbacks touch. The tray holds it alone;
// the bus name, the watch and the exported object reach it weakly
// (weak_data.h), so traffic GIO dispatches after the tray went finds nothing.
class SniItem final : public std::enable_shared_from_this<SniItem> {
 public:
  SniItem(GDBusConnection* bus, const TraySpec& desc)
      : bus_(GObjectPtr<GDBusConnection>::ref(bus)),
        sink_(std::make_shared<MenuSink>(MenuSink{desc.on_menu})),
        on_icon_event_(desc.on_icon_event),
        tooltip_(dbus_text(desc.tooltip)),
        item_is_menu_(desc.menu_on_left_click),
        pixmaps_(icon_pixmaps(desc.icon)),
        bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1") {}

  ~SniItem() {
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (own_id_) g_bus_unown_name(own_id_);
    if (registration_id_) g_dbus_connection_unregister_object(bus_.get(), registration_id_);
  }

  Status start(const Menu& menu) {
    auto root = build_menu_root(menu, sink_);
    if (!root) return root.error();
    // The menu exports itself on the shared session-bus connection, so the
    // item must live on that same connection for hosts to find /MenuBar
    // under the item's bus name.
    ErrorPtr error;
    auto shared =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    if (shared.get() != bus_.get()) {
      return fail("the tray needs the shared session-bus connection: " +
                  error_text(error, "another connection"));
    }
    server_ = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(kMenuPath));
    if (!server_) return fail("cannot serve the tray menu");
    dbusmenu_server_set_root(server_.get(), root->get());
    root_ = std::move(*root);

    NodeInfoPtr node(g_dbus_node_info_new_for_xml(kItemXml, out(error)));
    if (!node) return fail("cannot describe the tray item: " + error_text(error, "bad XML"));
    static const GDBusInterfaceVTable vtable = {
        &SniItem::method_call, &SniItem::get_property, nullptr, {}};
    const auto self = shared_from_this();
    registration_id_ =
        g_dbus_connection_register_object(bus_.get(), kItemPath, node->interfaces[0], &vtable,
                                          weak_data(self), &free_weak_data<SniItem>, out(error));
    if (!registration_id_) {
      return fail("cannot export the tray item: " + error_text(error, "unknown error"));
    }

    own_id_ = g_bus_own_name_on_connection(
        bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, &SniItem::name_acquired,
        &SniItem::name_lost, weak_data(self), &free_weak_data<SniItem>);
    watch_id_ = g_bus_watch_name_on_connection(
        bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &SniItem::watcher_appeared,
        &SniItem::watcher_vanished, weak_data(self), &free_weak_data<SniItem>);
    return {};
  }

  Status set_tooltip(const std::string& text) {
    std::string valid = dbus_text(text);
    if (valid == tooltip_) return {};
    tooltip_ = std::move(valid);
    // Hosts read the text back on the signal, so a page that updates its
    // count many times a second costs one announcement per interval, and
    // the last text is always announced.
    auto decision = tooltip_throttle_.changed();
    if (decision.kind == Throttle::Decision::Kind::Now) return announce_tooltip();
    if (decision.kind == Throttle::Decision::Kind::Later) {
      tooltip_timer_ = g_timeout_add(static_cast<guint>(decision.delay.count()),
                                     &SniItem::tooltip_interval_over, this);
    }
    return {};
  }

  Status set_menu(const Menu& menu) {
    auto root = build_menu_root(menu, sink_);
    if (!root) return root.error();
    // A new root bumps the layout revision, so hosts read the menu anew.
    dbusmenu_server_set_root(server_.get(), root->get());
    root_ = std::move(*root);
    return {};
  }

 private:
  Status emit(const char* signal, GVariant* args) {
    ErrorPtr error;
    g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, signal, args,
                                  out(error));
    if (error) return fail(error->message);
    return {};
  }

  Status announce_tooltip() {
    tooltip_throttle_.sent();
    return emit("NewToolTip", nullptr);
  }

  static gboolean tooltip_interval_over(gpointer self) noexcept {
    // The timer is the item's own and goes with it.
    auto* tray = static_cast<SniItem*>(self);
    tray->tooltip_timer_.fired();
    tray->tooltip_throttle_.fired();
    report::ignored("cannot announce the tray tooltip", tray->announce_tooltip());
    return G_SOURCE_REMOVE;
  }

  // Announces the item to the current watcher once the item's bus name is
  // settled; the answer is not awaited.
  void register_with_watcher() {
    if (!watcher_present_ || !name_settled_) return;
    const char* name =
        name_owned_ ? bus_name_.c_str() : g_dbus_connection_get_unique_name(bus_.get());
    if (!name) return;
    g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", name), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, watcher_answered, nullptr);
  }

  static void name_acquired(GDBusConnection*, const gchar*, gpointer self) noexcept {
    auto tray = lock_weak_data<SniItem>(self);
    if (!tray) return;
    tray->name_settled_ = true;
    tray->name_owned_ = true;
    tray->register_with_watcher();
  }

  static void name_lost(GDBusConnection*, const gchar*, gpointer self) noexcept {
    auto tray = lock_weak_data<SniItem>(self);
    if (!tray) return;
    tray->name_settled_ = true;
    tray->name_owned_ = false;
    // Without its well-known name the item is still reachable under the
    // connection's unique name.
    tray->register_with_watcher();
  }

  static void watcher_appeared(GDBusConnection*, const gchar*, const gchar*,
                               gpointer self) noexcept {
    auto tray = lock_weak_data<SniItem>(self);
    if (!tray) return;
    tray->watcher_present_ = true;
    tray->register_with_watcher();
  }

  static void watcher_vanished(GDBusConnection*, const gchar*, gpointer self) noexcept {
    if (auto tray = lock_weak_data<SniItem>(self)) tray->watcher_present_ = false;
  }

  static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self) noexcept {
    auto tray = lock_weak_data<SniItem>(self);
    if (!tray) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                            "The tray item is gone");
      return;
    }
    // Answer first: the click handler may take its time showing a window.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string name = method;
    if (name == "ProvideXdgActivationToken") {
      // Hosts on Wayland send the token of the click just before Activate;
      // the window shown for the click presents it to the compositor.
      const gchar* token = nullptr;
      g_variant_get(parameters, "(&s)", &token);
      use_activation_token(gdk_display_get_default(), token ? token : "");
      return;
    }
    // A copy: the handler may remove the tray, and with it the item's own.
    const auto handler = tray->on_icon_event_;
    if (!handler) return;
    // The host reports a click once the button is up. ContextMenu needs no
    // answer: the host shows the dbusmenu itself. Scrolling means nothing here.
    if (name == "Activate") {
      handler(TrayIconEvent{TrayIconEvent::Kind::Click, MouseButton::Left, false});
    } else if (name == "SecondaryActivate") {
      handler(TrayIconEvent{TrayIconEvent::Kind::Click, MouseButton::Middle, false});
    }
  }

  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* property, GError** error, gpointer self) noexcept {
    auto tray = lock_weak_data<SniItem>(self);
    if (!tray) {
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "The tray item is gone");
      return nullptr;
    }
    const std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(kItemId);
    if (name == "Title") return g_variant_new_string(std::string(kProductName).c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") return g_variant_new_string("");
    if (name == "IconPixmap") return g_variant_ref(tray->pixmaps_.get());
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "",
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           tray->tooltip_.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(tray->item_is_menu_);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
  }

  GObjectPtr<GDBusConnection> bus_;
  std::shared_ptr<MenuSink> sink_;
  std::function<void(const TrayIconEvent&)> on_icon_event_;
  std::string tooltip_;
  Throttle tooltip_throttle_{kAnnounceInterval};
  SourceId tooltip_timer_;
  bool item_is_menu_ = false;
  VariantPtr pixmaps_;
  std::string bus_name_;
  GObjectPtr<DbusmenuServer> server_;
  GObjectPtr<DbusmenuMenuitem> root_;
  guint registration_id_ = 0;
  guint own_id_ = 0;
  guint watch_id_ = 0;
  bool name_settled_ = false;
  bool name_owned_ = false;
  bool watcher_present_ = false;
};

// The tray as the platform owns it: the only lasting owner of its item.
class SniTray final : public StatusNotifierTray {
 public:
  explicit SniTray(std::shared_ptr<SniItem> item) : item_(std::move(item)) {}
  Status set_tooltip(const std::string& text) override { return item_->set_tooltip(text); }
  Status set_menu(const Menu& menu) override { return item_->set_menu(menu); }

 private:
  std::shared_ptr<SniItem> item_;
};

}  // namespace

Result<std::unique_ptr<StatusNotifierTray>> StatusNotifierTray::create(GDBusConnection* bus,
                                                                       const TraySpec& desc) {
  if (!bus || g_dbus_connection_is_closed(bus)) return fail("no session bus for the tray");
  auto item = std::make_shared<SniItem>(bus, desc);
  if (auto started = item->start(desc.menu); !started) return started.error();
  return std::unique_ptr<StatusNotifierTray>(std::make_unique<SniTray>(std::move(item)));
}

}  // namespace brisquel::adapter
