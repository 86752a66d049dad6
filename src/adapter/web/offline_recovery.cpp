// Coming back after the network, the service or the laptop was away. A
// top-level load that fails for a network reason shows the client's offline
// page as alternate content for the failed address; the retry policy (in
// the logic) says when to load again, and this file carries out what it says
// with one timer, one probe and one load at a time.
#include "adapter/web/offline_recovery.h"

#include "core/web/load_failure.h"
#include "core/base/report.h"
#include "core/web/retry.h"
#include "adapter/desktop/bus_subscription.h"
#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "core/web/offline_page.h"

namespace brisquel::gtk {

struct OfflineRecovery {
  explicit OfflineRecovery(PlatformWebView& v) : view(&v), policy(system_monotonic_clock()) {}

  PlatformWebView* view;
  RetryPolicy policy;
  // The alternate-content load is the client's own drawing, not a load of
  // the page: it is kept from the policy.
  bool alternate_requested = false;
  bool alternate_loading = false;
  // The address of the load the client itself asked for, until it starts:
  // its navigation is let through while the offline page still shows.
  std::string own_load;
  SourceId retry_timer;
  SourceId user_retry;
  SourceId probe_timer;
  CancelOnDestroy probe;
  CancelOnDestroy system_bus_call;
  BusSubscription sleep;
  std::vector<SignalConnection> signals;
};

namespace {

LoadFailure failure_of(const GError* error) {
  if (!error) return LoadFailure::Other;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::Refused;
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_NOT_FOUND:
        return LoadFailure::NoRoute;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
        return LoadFailure::Reset;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::TimedOut;
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_AUTH_FAILED:
      case G_IO_ERROR_PROXY_NOT_ALLOWED:
      case G_IO_ERROR_PROXY_NEED_AUTH:
        return LoadFailure::Proxy;
      case G_IO_ERROR_CANCELLED:
        return LoadFailure::Cancelled;
      default:
        return LoadFailure::Other;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::NameNotResolved;
  // The engine refuses a certificate with BAD_CERTIFICATE whatever is wrong
  // with it; other TLS errors are the handshake's.
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? LoadFailure::Certificate : LoadFailure::Tls;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return LoadFailure::Cancelled;
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
      case WEBKIT_NETWORK_ERROR_FAILED:
        return LoadFailure::Transport;
      default:
        return LoadFailure::Other;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) {
    return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
               ? LoadFailure::Cancelled
               : LoadFailure::Policy;
  }
  if (error->domain == WEBKIT_PLUGIN_ERROR) return LoadFailure::Plugin;
  return LoadFailure::Other;
}

std::string error_text_of(const GError* error) {
  return error && error->message ? error->message : "";
}

void carry_out(OfflineRecovery& r, const RetryAction& action);

void load(OfflineRecovery& r, const std::string& address) {
  r.own_load = address;
  webkit_web_view_load_uri(r.view->view.get(), address.c_str());
}

// The address the offline page stands for: the page the user was on.
std::string failed_address(OfflineRecovery& r) {
  if (!r.policy.retry_address().empty()) return r.policy.retry_address();
  const char* uri = webkit_web_view_get_uri(r.view->view.get());
  return uri ? uri : "";
}

// The user's retry runs from an idle, outside the engine's navigation
// decision that asked for it.
gboolean retry_for_user(gpointer data) noexcept {
  auto* r = static_cast<OfflineRecovery*>(data);
  r->user_retry.fired();
  if (!r->view->offline_page_shown) return G_SOURCE_REMOVE;
  const std::string address = failed_address(*r);
  if (address.empty()) return G_SOURCE_REMOVE;
  report::debug("trying " + address + " again for the user");
  r->retry_timer.reset();
  load(*r, address);
  return G_SOURCE_REMOVE;
}

void ask_for_user_retry(OfflineRecovery& r) {
  if (!r.user_retry) r.user_retry = g_idle_add(&retry_for_user, &r);
}

gboolean retry_due(gpointer data) noexcept {
  auto* r = static_cast<OfflineRecovery*>(data);
  r->retry_timer.fired();
  carry_out(*r, r->policy.timer_fired());
  return G_SOURCE_REMOVE;
}

gboolean probe_expired(gpointer data) noexcept {
  auto* r = static_cast<OfflineRecovery*>(data);
  r->probe_timer.fired();
  r->probe.renew();
  report::debug("the page did not answer after the resume");
  const RetryAction next = r->policy.probe_answered(false);
  // A web process stuck in a script would never start the new load: it
  // goes first, and the load brings a fresh one.
  if (next.kind == RetryKind::LoadNow) webkit_web_view_terminate_web_process(r->view->view.get());
  carry_out(*r, next);
  return G_SOURCE_REMOVE;
}

void probe_done(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  ErrorPtr error;
  auto value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
  if (cancelled(error.get())) return;  // `data` may be gone
  auto* r = static_cast<OfflineRecovery*>(data);
  r->probe_timer.reset();
  if (error)
    report::debug("the page's answer after the resume failed: " + error_text_of(error.get()));
  carry_out(*r, r->policy.probe_answered(!error));
}

void carry_out(OfflineRecovery& r, const RetryAction& action) {
  switch (action.kind) {
    case RetryKind::Nothing:
      return;
    case RetryKind::LoadNow:
      r.retry_timer.reset();
      report::debug("loading " + action.address + " again");
      load(r, action.address);
      return;
    case RetryKind::ScheduleIn:
      r.retry_timer = g_timeout_add(static_cast<guint>(action.delay.count()), &retry_due, &r);
      return;
    case RetryKind::ProbePage: {
      static constexpr char kProbe[] = "1";
      r.probe.renew();
      r.probe_timer = g_timeout_add(static_cast<guint>(action.delay.count()), &probe_expired, &r);
      webkit_web_view_evaluate_javascript(r.view->view.get(), kProbe, -1, nullptr, nullptr,
                                          r.probe.get(), &probe_done, &r);
      return;
    }
  }
}

// NetworkManager's monitor keeps the network "available" while only the
// local network is reachable and tells the difference in its connectivity,
// which changes without a network-changed signal.
bool network_usable(GNetworkMonitor* monitor) {
  return g_network_monitor_get_network_available(monitor) &&
         g_network_monitor_get_connectivity(monitor) != G_NETWORK_CONNECTIVITY_LOCAL;
}

int main_resource_status(WebKitWebView* view) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  return response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

}  // namespace

struct RecoverySignals {
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    PlatformWebView& v = *r->view;
    switch (event) {
      case WEBKIT_LOAD_STARTED: {
        if (std::exchange(r->alternate_requested, false)) {
          r->alternate_loading = true;
          return;
        }
        r->alternate_loading = false;
        const char* uri = webkit_web_view_get_uri(view);
        const bool own = !r->own_load.empty() && r->own_load == (uri ? uri : "");
        r->own_load.clear();
        // The engine answering a reload of the offline page by drawing it
        // again: that is no load of the service, and the user meant a retry.
        if (v.offline_page_shown && !own && uri && failed_address(*r) == uri) {
          report::debug("the offline page is drawn again; trying the service instead");
          r->alternate_loading = true;
          ask_for_user_retry(*r);
          return;
        }
        carry_out(*r, r->policy.load_started(uri ? uri : ""));
        return;
      }
      case WEBKIT_LOAD_COMMITTED:
        v.offline_page_shown = r->alternate_loading;
        if (!r->alternate_loading)
          carry_out(*r, r->policy.response_status(main_resource_status(view)));
        return;
      case WEBKIT_LOAD_FINISHED:
        if (std::exchange(r->alternate_loading, false)) return;
        carry_out(*r, r->policy.load_finished());
        return;
      default:
        return;
    }
  }

  static gboolean load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri,
                              GError* error, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    if (r->alternate_loading) return FALSE;
    const LoadFailure failure = failure_of(error);
    const bool offline = is_network_failure(failure);
    report::debug(std::string("loading ") + (failing_uri ? failing_uri : "") + " failed (" +
                  std::string(load_failure_name(failure)) + "): " + error_text_of(error));
    const RetryAction next = r->policy.load_failed(failure);
    if (offline && r->view->desc.offline_page && failing_uri) {
      const std::string reason = offline_reason(offline_texts(), failure, error_text_of(error));
      report::debug("the offline page says: " + reason);
      const std::string html = r->view->desc.offline_page(reason);
      r->alternate_requested = true;
      webkit_web_view_load_alternate_html(view, html.c_str(), failing_uri, nullptr);
    }
    carry_out(*r, next);
    return offline ? TRUE : FALSE;
  }

  static void visibility(GObject* window, GParamSpec*, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    carry_out(*r, r->policy.visibility_changed(gtk_widget_get_visible(GTK_WIDGET(window))));
  }

  static void network_changed(GNetworkMonitor* monitor, gboolean, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    const bool usable = network_usable(monitor);
    report::debug(usable ? "the network is there" : "the network is gone");
    carry_out(*r, r->policy.connectivity_changed(usable));
  }

  static void connectivity_changed(GObject* monitor, GParamSpec*, gpointer data) noexcept {
    network_changed(G_NETWORK_MONITOR(monitor), TRUE, data);
  }

  static void prepare_for_sleep(GDBusConnection*, const char*, const char*, const char*,
                                const char*, GVariant* parameters, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going = FALSE;
    g_variant_get(parameters, "(b)", &going);
    if (going) return;
    report::debug("the machine woke from suspend");
    carry_out(*r, r->policy.resumed());
  }

  static void system_bus_ready(GObject*, GAsyncResult* result, gpointer data) noexcept {
    ErrorPtr error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, out(error)));
    if (cancelled(error.get())) return;
    auto* r = static_cast<OfflineRecovery*>(data);
    if (!bus) {
      report::debug("no system bus, so no resume from suspend is seen: " +
                    error_text(error, "unknown"));
      return;
    }
    const guint id = g_dbus_connection_signal_subscribe(
        bus.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &RecoverySignals::prepare_for_sleep, r, nullptr);
    r->sleep = BusSubscription(bus.get(), id);
  }
};

bool take_retry_navigation(PlatformWebView& v, WebKitNavigationAction* action) {
  OfflineRecovery* r = v.recovery.get();
  if (!r || !v.offline_page_shown || !action) return false;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string address = uri ? uri : "";
  if (!r->own_load.empty() && r->own_load == address) return false;
  const char* shown = webkit_web_view_get_uri(v.view.get());
  const bool reload =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
  if (!reload && address != failed_address(*r) && !(shown && address == shown)) return false;
  ask_for_user_retry(*r);
  return true;
}

void attach_offline_recovery(PlatformWebView& v, PlatformWindow& window) {
  if (!v.desc.offline_page) return;
  auto r = make_part(new OfflineRecovery(v));
  WebKitWebView* view = v.view.get();
  auto& s = r->signals;
  s.push_back(connect(view, "load-changed", &RecoverySignals::load_changed, r.get()));
  s.push_back(connect(view, "load-failed", &RecoverySignals::load_failed, r.get()));
  s.push_back(
      connect(window.widget.get(), "notify::visible", &RecoverySignals::visibility, r.get()));
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  s.push_back(connect(monitor, "network-changed", &RecoverySignals::network_changed, r.get()));
  s.push_back(
      connect(monitor, "notify::connectivity", &RecoverySignals::connectivity_changed, r.get()));
  r->policy.connectivity_changed(network_usable(monitor));
  r->policy.visibility_changed(gtk_widget_get_visible(window.widget.get()));
  g_bus_get(G_BUS_TYPE_SYSTEM, r->system_bus_call.get(), &RecoverySignals::system_bus_ready,
            r.get());
  v.recovery = std::move(r);
}

}  // namespace brisquel::gtk
