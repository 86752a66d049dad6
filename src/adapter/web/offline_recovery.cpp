// Coming back after the network, the service or the laptop was away. The
// logic decides which load is the offline page and when to load again; this
// file numbers the engine's loads, reports their events and the network,
// visibility and resume signals through the view's description, and carries
// out the requests with one timer, one probe and one load at a time.
#include "adapter/web/offline_recovery.h"

#include "adapter/desktop/bus_subscription.h"
#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "core/base/report.h"
#include "core/web/load_failure.h"

namespace brisquel::adapter {

// The state of one view's recovery. Timers, signals and pending calls hold its address, so
// callbacks of asynchronous calls must check for cancellation before they touch it.
struct OfflineRecovery {
  explicit OfflineRecovery(PlatformWebView& v) : view(&v) {}

  PlatformWebView* view;
  unsigned serial = 0;  // the engine's load started last
  SourceId retry_timer;
  // An idle source that is pending between the request to retry and the retry itself.
  SourceId user_retry;
  // The time limit of the probe below: an answer stops the timer, and the timer running out gives
  // up the probe.
  SourceId probe_timer;
  CancelOnDestroy probe;
  CancelOnDestroy system_bus_call;
  BusSubscription sleep;
  std::vector<SignalConnection> signals;
};

namespace {

// The domain is compared before the code, because codes are plain numbers that repeat between
// domains. What matches no case is Other, so a new engine error still gets a failure kind.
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
    // An interruption by a policy change means a decision about the load stopped it, not the
    // network or the service, so it counts as cancelled.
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

void carry_out(OfflineRecovery& r, const RecoveryRequests& requests);

using Event = RecoveryEvent::Kind;

// Reports the event and carries out the answer; answers whether the logic
// handled it. The page's state is set first: carrying out may report the
// engine's next events, whose answers are newer.
bool report(OfflineRecovery& r, const RecoveryEvent& event) {
  auto handler = r.view->desc.on_recovery;
  // An event without a handler is unhandled, which leaves a failed load to the engine's own error
  // page.
  if (!handler) return false;
  RecoveryAnswer answer = handler(event);
  r.view->offline_page_shown = answer.offline_page_shown;
  carry_out(r, answer.requests);
  return answer.handled;
}

// For events that need no load number or address; those without an on/off state leave it false.
bool report(OfflineRecovery& r, Event kind, bool on = false) {
  RecoveryEvent event;
  event.kind = kind;
  event.on = on;
  return report(r, event);
}

gboolean retry_for_user(gpointer data) noexcept {
  auto* r = static_cast<OfflineRecovery*>(data);
  // Cleared before the report: carry_out adds an idle retry only when none is pending, so a stale
  // id would block the next one.
  r->user_retry.fired();
  report(*r, Event::UserRetry);
  return G_SOURCE_REMOVE;
}

gboolean retry_due(gpointer data) noexcept {
  auto* r = static_cast<OfflineRecovery*>(data);
  // Cleared first because the answer may arm the timer again; clearing afterwards would lose the
  // new timer's id.
  r->retry_timer.fired();
  report(*r, Event::RetryTimerFired);
  return G_SOURCE_REMOVE;
}

gboolean probe_expired(gpointer data) noexcept {
  auto* r = static_cast<OfflineRecovery*>(data);
  r->probe_timer.fired();
  // Gives up the evaluation that is still open; it then ends as cancelled in probe_done, so an
  // expired probe is not reported as answered later.
  r->probe.renew();
  report::debug("the page did not answer after the resume");
  report(*r, Event::ProbeExpired);
  return G_SOURCE_REMOVE;
}

// Only whether the script ran matters; its value is fetched and dropped.
void probe_done(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  ErrorPtr error;
  auto value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, out(error)));
  if (cancelled(error.get())) return;  // `data` may be gone
  auto* r = static_cast<OfflineRecovery*>(data);
  // The answer came within the limit, so the expiry must not be reported too.
  r->probe_timer.reset();
  if (error)
    report::debug("the page's answer after the resume failed: " + error_text_of(error.get()));
  // A failed evaluation is reported as an answer too, with on false, so the logic can tell it from
  // silence.
  report(*r, Event::ProbeAnswered, !error);
}

// Carries the requests out in the order given. A load may bring the engine's next event, and with
// it another report, before the loop ends; the list belongs to the outer report's answer and stays
// intact.
void carry_out(OfflineRecovery& r, const RecoveryRequests& requests) {
  WebKitWebView* view = r.view->view.get();
  for (const RecoveryRequest& q : requests) {
    switch (q.kind) {
      case RecoveryRequest::Kind::Load:
        report::debug("loading " + q.address);
        webkit_web_view_load_uri(view, q.address.c_str());
        break;
      case RecoveryRequest::Kind::ShowOfflinePage: {
        report::debug("the offline page says: " + q.reason);
        // The view goes on showing the address that was wanted, not one of the offline page, so a
        // reload aims at the service. There is no base address for relative links.
        webkit_web_view_load_alternate_html(view, q.html.c_str(), q.address.c_str(), nullptr);
        break;
      }
      case RecoveryRequest::Kind::ArmTimer:
        r.retry_timer = g_timeout_add(static_cast<guint>(q.delay.count()), &retry_due, &r);
        break;
      case RecoveryRequest::Kind::CancelTimer:
        r.retry_timer.reset();
        break;
      case RecoveryRequest::Kind::Probe: {
        // The smallest script will do: a page process that hangs does not answer even this.
        static constexpr char kProbe[] = "1";
        // The previous probe is given up first, so that its late answer cannot pass for this
        // one's.
        r.probe.renew();
        r.probe_timer = g_timeout_add(static_cast<guint>(q.delay.count()), &probe_expired, &r);
        webkit_web_view_evaluate_javascript(view, kProbe, -1, nullptr, nullptr, r.probe.get(),
                                            &probe_done, &r);
        break;
      }
      case RecoveryRequest::Kind::EndWebProcess:
        webkit_web_view_terminate_web_process(view);
        break;
      case RecoveryRequest::Kind::RetryFromIdle:
        report::debug("the offline page is drawn again; trying the service instead");
        // Waits for the main loop, so the new load does not start inside the engine callback being
        // handled. Repeated requests before then lead to one retry.
        if (!r.user_retry) r.user_retry = g_idle_add(&retry_for_user, &r);
        break;
    }
  }
}

// NetworkManager's monitor keeps the network "available" while only the
// local network is reachable and tells the difference in its connectivity,
// which changes without a network-changed signal.
bool network_usable(GNetworkMonitor* monitor) {
  // An available network whose connectivity is only local counts as gone; limited or portal
  // connectivity still counts as usable.
  return g_network_monitor_get_network_available(monitor) &&
         g_network_monitor_get_connectivity(monitor) != G_NETWORK_CONNECTIVITY_LOCAL;
}

// Answers 0 when there is no main resource or it has no response yet, so 0 means that no HTTP
// status is known.
int main_resource_status(WebKitWebView* view) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  return response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

}  // namespace

struct RecoverySignals {
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    switch (event) {
      case WEBKIT_LOAD_STARTED: {
        const char* uri = webkit_web_view_get_uri(view);
        RecoveryEvent e;
        e.kind = Event::LoadStarted;
        // The first load is number 1. Its commit, finish and failure carry the number without
        // raising it, which lets the logic match them to the start.
        e.serial = ++r->serial;
        e.address = uri ? uri : "";
        report(*r, e);
        return;
      }
      case WEBKIT_LOAD_COMMITTED: {
        RecoveryEvent e;
        e.kind = Event::LoadCommitted;
        e.serial = r->serial;
        // An error page the server sends, say with status 502, commits like any other page and is
        // no load failure; the status is what tells them apart.
        e.status = main_resource_status(view);
        report(*r, e);
        return;
      }
      case WEBKIT_LOAD_FINISHED: {
        RecoveryEvent e;
        e.kind = Event::LoadFinished;
        e.serial = r->serial;
        report(*r, e);
        return;
      }
      // A redirect belongs to the load already numbered and is not reported.
      default:
        return;
    }
  }

  static gboolean load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri,
                              GError* error, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    const LoadFailure failure = failure_of(error);
    report::debug(std::string("loading ") + (failing_uri ? failing_uri : "") + " failed (" +
                  std::string(load_failure_name(failure)) + "): " + error_text_of(error));
    RecoveryEvent e;
    e.kind = Event::LoadFailed;
    e.serial = r->serial;
    e.address = failing_uri ? failing_uri : "";
    e.failure = failure;
    e.reason = error_text_of(error);
    // TRUE tells the engine the failure was dealt with, so it does not put its own error page over
    // the offline page.
    return report(*r, e) ? TRUE : FALSE;
  }

  static void visibility(GObject* window, GParamSpec*, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    report(*r, Event::VisibilityChanged, gtk_widget_get_visible(GTK_WIDGET(window)));
  }

  static void network_changed(GNetworkMonitor* monitor, gboolean, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    // Worked out afresh, since the signal's own flag says available even when only the local
    // network is reachable.
    const bool usable = network_usable(monitor);
    report::debug(usable ? "the network is there" : "the network is gone");
    report(*r, Event::NetworkChanged, usable);
  }

  static void connectivity_changed(GObject* monitor, GParamSpec*, gpointer data) noexcept {
    // The TRUE only fills the parameter, which network_changed ignores.
    network_changed(G_NETWORK_MONITOR(monitor), TRUE, data);
  }

  static void prepare_for_sleep(GVariant* parameters, gpointer data) noexcept {
    auto* r = static_cast<OfflineRecovery*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going = FALSE;
    g_variant_get(parameters, "(b)", &going);
    // The signal comes twice: with true before the suspend and with false after the wake. Only the
    // second is a resume.
    if (going) return;
    report::debug("the machine woke from suspend");
    report(*r, Event::Resumed);
  }

  static void system_bus_ready(GObject*, GAsyncResult* result, gpointer data) noexcept {
    ErrorPtr error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, out(error)));
    // A cancelled call may come back after the view's state is gone, so data is not read before
    // this check.
    if (cancelled(error.get())) return;
    auto* r = static_cast<OfflineRecovery*>(data);
    // Without a system bus only the resume goes unseen; the network, visibility and load events
    // still work.
    if (!bus) {
      report::debug("no system bus, so no resume from suspend is seen: " +
                    error_text(error, "unknown"));
      return;
    }
    r->sleep = BusSubscription(bus.get(), "org.freedesktop.login1",
                               "org.freedesktop.login1.Manager", "PrepareForSleep",
                               "/org/freedesktop/login1", &RecoverySignals::prepare_for_sleep, r);
  }
};

// Called from outside, as load-changed is not among the signals connected here. A view without
// recovery ignores it.
void recovery_load_changed(PlatformWebView& v, WebKitLoadEvent event) {
  if (v.recovery) RecoverySignals::load_changed(v.view.get(), event, v.recovery.get());
}

// Reports a navigation before it happens, with its target, the address now shown and whether it is
// a reload. True means the logic took it over.
bool take_retry_navigation(PlatformWebView& v, WebKitNavigationAction* action) {
  OfflineRecovery* r = v.recovery.get();
  if (!r || !action) return false;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* shown = webkit_web_view_get_uri(v.view.get());
  const bool reload =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
  RecoveryEvent e;
  e.kind = Event::Navigation;
  e.address = uri ? uri : "";
  e.on = reload;
  e.shown_address = shown ? shown : "";
  return report(*r, e);
}

void attach_offline_recovery(PlatformWebView& v, PlatformWindow& window) {
  // The view then has no recovery part, which the two functions above accept.
  if (!v.desc.on_recovery) return;
  auto r = make_part(new OfflineRecovery(v));
  WebKitWebView* view = v.view.get();
  auto& s = r->signals;
  s.push_back(connect(view, "load-failed", &RecoverySignals::load_failed, r.get()));
  s.push_back(
      connect(window.widget.get(), "notify::visible", &RecoverySignals::visibility, r.get()));
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  s.push_back(connect(monitor, "network-changed", &RecoverySignals::network_changed, r.get()));
  s.push_back(
      connect(monitor, "notify::connectivity", &RecoverySignals::connectivity_changed, r.get()));
  // The signals tell only of changes, so the logic is given the present state of the network and
  // the window once at the start.
  report(*r, Event::NetworkChanged, network_usable(monitor));
  report(*r, Event::VisibilityChanged, gtk_widget_get_visible(window.widget.get()));
  // Asynchronous, so a slow or absent bus does not hold up the view; system_bus_ready subscribes
  // to the sleep signal later.
  g_bus_get(G_BUS_TYPE_SYSTEM, r->system_bus_call.get(), &RecoverySignals::system_bus_ready,
            r.get());
  v.recovery = std::move(r);
}

}  // namespace brisquel::adapter
