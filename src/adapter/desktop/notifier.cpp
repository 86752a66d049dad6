// Desktop notifications through org.freedesktop.Notifications. Calls go out
// without waiting for their answer: a missing or slow notification daemon
// must never hold up the user-interface thread (libnotify's show would).
//
// Each server is asked once what it can do (GetCapabilities): a body for a
// server that reads markup is escaped, so that what it shows is the text
// the client was given. Notifications go to the server that answered, by its
// unique name, so a body escaped for one server never reaches another; when
// the name changes hands (a shell restart, one daemon replaced by another)
// the next notification asks the new owner first.
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adapter/desktop/dbus_text.h"
#include "adapter/desktop/desktop_services.h"
#include "adapter/platform/gobject_ptr.h"
#include "core/base/report.h"
#include "core/service/notification_body.h"
#include "core/service/packaged.h"

namespace brisquel::adapter {

namespace {

constexpr const char* kNotificationsName = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
// Every server answers what it can do at once; one that does not within
// this long is taken to read markup rather than hold notifications longer.
constexpr int kCapabilitiesTimeoutMs = 5000;

struct Notification {
  std::string title;
  std::string body;
  bool resent = false;  // already sent once to a server that was gone
};

}  // namespace

struct DesktopNotifier::Calls {
  GObjectPtr<GDBusConnection> bus;
  Limits limits;
  int unanswered = 0;
  std::deque<Notification> waiting;
  bool dropping = false;  // warned about dropping since the last answer
  bool ended = false;     // the notifier is gone: nothing more goes out
  // The server that answered the capability question, by its unique name;
  // empty until one has. Notifications wait for it.
  std::string server;
  bool server_reads_markup = true;
  bool asking = false;  // a capability question is out
  guint watch = 0;
};

namespace {

using CallsPtr = std::shared_ptr<DesktopNotifier::Calls>;

void send_waiting(const CallsPtr& calls);

bool name_is_gone(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

void forget_server(const CallsPtr& calls) {
  calls->server.clear();
  calls->server_reads_markup = true;
}

void capabilities_answered(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<CallsPtr> owned(static_cast<CallsPtr*>(data));
  const CallsPtr& calls = *owned;
  calls->asking = false;
  ErrorPtr error;
  auto reply = GObjectPtr<GDBusMessage>::adopt(g_dbus_connection_send_message_with_reply_finish(
      G_DBUS_CONNECTION(source), result, out(error)));
  if (!error) g_dbus_message_to_gerror(reply.get(), out(error));
  if (error && name_is_gone(error.get())) {
    // Nobody shows notifications: those waiting are lost, as a call to an
    // absent server would be.
    report::debug(std::string("no notification server: ") + error->message);
    calls->waiting.clear();
    return;
  }
  const char* sender = reply && !error ? g_dbus_message_get_sender(reply.get()) : nullptr;
  if (error) {
    // A server that cannot say what it reads gets bodies escaped: shown
    // with visible entities at worst, never read as markup.
    report::warning(std::string("the notification server does not say what it shows: ") +
                    error->message);
    calls->server = kNotificationsName;
    calls->server_reads_markup = true;
  } else {
    std::vector<std::string> capabilities;
    GVariant* body = g_dbus_message_get_body(reply.get());
    if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"))) {
      VariantPtr list(g_variant_get_child_value(body, 0));
      GVariantIter iter;
      g_variant_iter_init(&iter, list.get());
      const char* capability = nullptr;
      while (g_variant_iter_next(&iter, "&s", &capability)) capabilities.emplace_back(capability);
    }
    // A peer-to-peer connection has no names: the well-known one stands.
    calls->server = sender ? sender : kNotificationsName;
    calls->server_reads_markup = reads_body_markup(capabilities);
  }
  send_waiting(calls);
}

void ask_capabilities(const CallsPtr& calls) {
  calls->asking = true;
  auto question = GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_method_call(
      kNotificationsName, kNotificationsPath, kNotificationsName, "GetCapabilities"));
  g_dbus_connection_send_message_with_reply(
      calls->bus.get(), question.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, kCapabilitiesTimeoutMs,
      nullptr, nullptr, capabilities_answered, new CallsPtr(calls));
}

struct SentCall {
  CallsPtr calls;
  std::string server;
  Notification notification;
};

void notify_answered(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<SentCall> sent(static_cast<SentCall*>(data));
  const CallsPtr& calls = sent->calls;
  ErrorPtr error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  --calls->unanswered;
  calls->dropping = false;
  if (error && name_is_gone(error.get()) && !sent->notification.resent) {
    // The server went between its answer and this call: the next owner of
    // the name is asked what it reads, and gets this notification once more.
    if (calls->server == sent->server) forget_server(calls);
    sent->notification.resent = true;
    calls->waiting.push_front(std::move(sent->notification));
  } else if (error) {
    report::debug(std::string("a notification was not shown: ") + error->message);
  }
  send_waiting(calls);
}

void send(const CallsPtr& calls, Notification notification) {
  // The desktop entry names the application, so the desktop lists the
  // notification under the client's own name and icon.
  const std::string entry(kDesktopEntryId);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));
  // The summary is plain text on every server.
  const std::string summary = dbus_text(notification.title);
  const std::string text =
      notification_body(dbus_text(notification.body), calls->server_reads_markup);
  GVariant* args =
      g_variant_new("(susss@asa{sv}i)", std::string(kProductName).c_str(), 0u, entry.c_str(),
                    summary.c_str(), text.c_str(), g_variant_new_strv(nullptr, 0), &hints, -1);
  ++calls->unanswered;
  auto* sent = new SentCall{calls, calls->server, std::move(notification)};
  g_dbus_connection_call(calls->bus.get(), sent->server.c_str(), kNotificationsPath,
                         kNotificationsName, "Notify", args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, notify_answered, sent);
}

void send_waiting(const CallsPtr& calls) {
  if (calls->ended || calls->waiting.empty() || g_dbus_connection_is_closed(calls->bus.get()))
    return;
  if (calls->server.empty()) {
    if (!calls->asking) ask_capabilities(calls);
    return;
  }
  while (!calls->waiting.empty() && calls->unanswered < calls->limits.open) {
    Notification next = std::move(calls->waiting.front());
    calls->waiting.pop_front();
    send(calls, std::move(next));
  }
}

void owner_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) noexcept {
  const CallsPtr& calls = *static_cast<CallsPtr*>(data);
  if (!calls->server.empty() && calls->server != owner) forget_server(calls);
  send_waiting(calls);
}

void owner_vanished(GDBusConnection*, const gchar*, gpointer data) noexcept {
  forget_server(*static_cast<CallsPtr*>(data));
}

}  // namespace

DesktopNotifier::DesktopNotifier(GDBusConnection* bus) : DesktopNotifier(bus, Limits{}) {}

DesktopNotifier::DesktopNotifier(GDBusConnection* bus, Limits limits)
    : calls_(std::make_shared<Calls>()) {
  calls_->bus = GObjectPtr<GDBusConnection>::ref(bus);
  calls_->limits = limits;
  if (!bus) return;
  // The watch holds its own reference to the calls; GLib drops it once the
  // watch is gone, whenever that is.
  calls_->watch = g_bus_watch_name_on_connection(
      bus, kNotificationsName, G_BUS_NAME_WATCHER_FLAGS_NONE, owner_appeared, owner_vanished,
      new CallsPtr(calls_), [](gpointer data) noexcept { delete static_cast<CallsPtr*>(data); });
}

DesktopNotifier::~DesktopNotifier() {
  if (calls_->watch) g_bus_unwatch_name(calls_->watch);
  calls_->ended = true;
  calls_->waiting.clear();
}

void DesktopNotifier::notify(const std::string& title, const std::string& body) {
  if (!calls_->bus || g_dbus_connection_is_closed(calls_->bus.get())) {
    report::debug("no session bus for a notification");
    return;
  }
  if (calls_->waiting.size() >= calls_->limits.waiting) {
    if (!calls_->dropping) {
      report::warning("the notification service does not answer: notifications are dropped");
      calls_->dropping = true;
    }
    return;
  }
  calls_->waiting.push_back({title, body});
  send_waiting(calls_);
}

}  // namespace brisquel::adapter
