// Desktop notifications through org.freedesktop.Notifications. The call goes
// out without waiting for its answer: a missing or slow notification daemon
// must never hold up the user-interface thread (libnotify's show would).
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "adapter/desktop/dbus_text.h"
#include "adapter/desktop/desktop_services.h"
#include "adapter/platform/gobject_ptr.h"
#include "core/base/report.h"
#include "core/service/packaged.h"

namespace brisquel::adapter {

struct DesktopNotifier::Calls {
  GObjectPtr<GDBusConnection> bus;
  Limits limits;
  int unanswered = 0;
  std::deque<std::pair<std::string, std::string>> waiting;  // title, body
  bool dropping = false;  // warned about dropping since the last answer
  bool ended = false;     // the notifier is gone: nothing more goes out
};

namespace {

using CallsPtr = std::shared_ptr<DesktopNotifier::Calls>;

void send_waiting(const CallsPtr& calls);

void notify_answered(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<CallsPtr> calls(static_cast<CallsPtr*>(data));
  ErrorPtr error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
  if (error) report::debug(std::string("a notification was not shown: ") + error->message);
  --(*calls)->unanswered;
  (*calls)->dropping = false;
  send_waiting(*calls);
}

void send(const CallsPtr& calls, const std::string& title, const std::string& body) {
  // The desktop entry names the application, so the desktop lists the
  // notification under the client's own name and icon.
  const std::string entry(kDesktopEntryId);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));
  const std::string summary = dbus_text(title);
  const std::string text = dbus_text(body);
  GVariant* args =
      g_variant_new("(susss@asa{sv}i)", std::string(kProductName).c_str(), 0u, entry.c_str(),
                    summary.c_str(), text.c_str(), g_variant_new_strv(nullptr, 0), &hints, -1);
  ++calls->unanswered;
  g_dbus_connection_call(calls->bus.get(), "org.freedesktop.Notifications",
                         "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                         "Notify", args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         notify_answered, new CallsPtr(calls));
}

void send_waiting(const CallsPtr& calls) {
  while (!calls->ended && !calls->waiting.empty() && calls->unanswered < calls->limits.open &&
         !g_dbus_connection_is_closed(calls->bus.get())) {
    auto [title, body] = std::move(calls->waiting.front());
    calls->waiting.pop_front();
    send(calls, title, body);
  }
}

}  // namespace

DesktopNotifier::DesktopNotifier(GDBusConnection* bus) : DesktopNotifier(bus, Limits{}) {}

DesktopNotifier::DesktopNotifier(GDBusConnection* bus, Limits limits)
    : calls_(std::make_shared<Calls>()) {
  calls_->bus = GObjectPtr<GDBusConnection>::ref(bus);
  calls_->limits = limits;
}

DesktopNotifier::~DesktopNotifier() {
  calls_->ended = true;
  calls_->waiting.clear();
}

void DesktopNotifier::notify(const std::string& title, const std::string& body) {
  if (!calls_->bus || g_dbus_connection_is_closed(calls_->bus.get())) {
    report::debug("no session bus for a notification");
    return;
  }
  if (calls_->unanswered < calls_->limits.open && calls_->waiting.empty()) {
    send(calls_, title, body);
    return;
  }
  if (calls_->waiting.size() < calls_->limits.waiting) {
    calls_->waiting.emplace_back(title, body);
    return;
  }
  if (!calls_->dropping) {
    report::warning("the notification service does not answer: notifications are dropped");
    calls_->dropping = true;
  }
}

}  // namespace brisquel::adapter
