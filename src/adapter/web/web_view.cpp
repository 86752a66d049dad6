// Web views: creating them with their scripts and command handler, their
// signals (navigation and new-window decisions, page loads, titles) turned
// into the view description's callbacks, the reload after the web process died, and the
// requests the logic makes of them.
#include <algorithm>
#include <cstdint>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "adapter/web/context_menu.h"
#include "adapter/web/file_drop.h"
#include "adapter/web/media_permission_dialog.h"
#include "adapter/web/offline_recovery.h"
#include "adapter/web/shortcuts.h"
#include "adapter/web/transport_scripts.h"
#include "adapter/web/web_context.h"
#include "core/base/files.h"
#include "core/base/report.h"

namespace brisquel::adapter {
namespace {

using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;

std::optional<url::Url> request_address(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto address = url::parse(uri ? uri : "");
  if (!address) return std::nullopt;
  return std::move(*address);
}

}  // namespace

// The signal handlers; each finds its web view through the user data, which
// lives exactly as long as the connection.
struct WebViewSignals {
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) noexcept {
    auto* v = static_cast<PlatformWebView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the engine's defaults
    auto address = request_address(webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    // Keep the decision alive even if a handler tears the view down.
    auto hold = GObjectPtr<WebKitPolicyDecision>::ref(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      auto handler = v->desc.on_new_window;
      webkit_policy_decision_ignore(decision);
      if (address && handler) handler(*address);
      return TRUE;
    }
    if (take_retry_navigation(*v, webkit_navigation_policy_decision_get_navigation_action(
                                      WEBKIT_NAVIGATION_POLICY_DECISION(decision)))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    auto handler = v->desc.on_navigation;
    const bool allow = address && (!handler || handler(*address));
    if (allow) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  // A script's window.open (with a user gesture; the engine blocks the rest)
  // arrives here rather than as a new-window decision. No window is ever
  // created, so the script gets null.
  static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) noexcept {
    auto* v = static_cast<PlatformWebView*>(data);
    auto address = request_address(action);
    auto handler = v->desc.on_new_window;
    if (address && handler) handler(*address);
    return nullptr;
  }

  // The view's one load-changed handler: its parts hear each event in a
  // fixed order (the view's address and the description's handler, the
  // open question, the offline recovery), whatever order they were attached
  // in, and none once a handler has torn the view down.
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
    auto* v = static_cast<PlatformWebView*>(data);
    const std::weak_ptr<const bool> alive = v->alive;
    page_load_changed(v, view, event);
    if (alive.expired()) return;
    media_load_changed(*v, event);
    if (alive.expired()) return;
    recovery_load_changed(*v, event);
  }

  static void page_load_changed(PlatformWebView* v, WebKitWebView* view, WebKitLoadEvent event) {
    const char* uri = webkit_web_view_get_uri(view);
    std::string address = uri ? uri : "";
    if (event == WEBKIT_LOAD_COMMITTED) {
      v->committed = address;
      auto parsed = url::parse(address);
      v->committed_url = parsed ? std::optional<url::Url>(std::move(*parsed)) : std::nullopt;
      return;
    }
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    auto handler = v->desc.on_page_load;
    if (handler)
      handler(address, event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished);
  }

  static void title_changed(GObject* object, GParamSpec*, gpointer data) noexcept {
    auto* v = static_cast<PlatformWebView*>(data);
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
    auto handler = v->desc.on_title;
    if (title && handler) handler(title);
  }

  // The web process died: the view reloads after the pause the logic says,
  // if it says one; a reload already waiting stays as it is.
  static void process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer data) noexcept {
    auto* v = static_cast<PlatformWebView*>(data);
    const auto handler = v->desc.on_web_process_ended;
    if (!handler) return;
    const std::weak_ptr<const bool> alive = v->alive;
    const auto pause =
        handler(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WebProcessEnd::ExceededMemory
                : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? WebProcessEnd::ByClient
                                                                   : WebProcessEnd::Crashed);
    if (!pause || alive.expired() || v->reload_timer) return;
    v->reload_timer =
        g_timeout_add(static_cast<guint>(pause->count()), &WebViewSignals::reload_after_crash, v);
  }

  static gboolean reload_after_crash(gpointer data) noexcept {
    auto* v = static_cast<PlatformWebView*>(data);
    v->reload_timer.fired();
    webkit_web_view_reload(v->view.get());
    return G_SOURCE_REMOVE;
  }

  static gboolean print_now(gpointer data) noexcept {
    auto* v = static_cast<PlatformWebView*>(data);
    v->print_idle.fired();
    auto operation =
        GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(v->view.get()));
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(v->view.get()));
    webkit_print_operation_run_dialog(operation.get(),
                                      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
    return G_SOURCE_REMOVE;
  }

  static gboolean script_message(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer data) noexcept {
    auto* v = static_cast<PlatformWebView*>(data);
    v->owner->command_message(*v, message, reply);
    return TRUE;
  }
};

namespace {

void add_document_start_script(WebKitUserContentManager* manager, const std::string& source,
                               const char* world) {
  UserScriptPtr script(
      world
          ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

// Places the view at `physical` (device pixels) in the window's layout.
// GTK queues a new size allocation for every size request, even an equal
// one, so an unchanged place is left alone; a changed one is redrawn, as a
// view resized before its first frame may otherwise show only its
// background until the next input.
void place_view(PlatformWindow& window, GtkWidget* view, const Rect& physical, bool put) {
  const std::int64_t scale = scale_of(window.widget.get());
  // Round the size up so the view still covers the last physical pixel.
  const auto to_logical = [&](std::uint32_t n) {
    return static_cast<int>(std::min<std::int64_t>((n + scale - 1) / scale, G_MAXINT));
  };
  const int x = static_cast<int>(physical.x / scale);
  const int y = static_cast<int>(physical.y / scale);
  const int width = to_logical(physical.width);
  const int height = to_logical(physical.height);
  GtkLayout* layout = GTK_LAYOUT(window.layout);
  if (put) {
    gtk_layout_put(layout, view, x, y);
  } else {
    int old_x = 0;
    int old_y = 0;
    gtk_container_child_get(GTK_CONTAINER(layout), view, "x", &old_x, "y", &old_y, nullptr);
    int old_width = 0;
    int old_height = 0;
    gtk_widget_get_size_request(view, &old_width, &old_height);
    if (old_x == x && old_y == y && old_width == width && old_height == height) return;
    if (old_x != x || old_y != y) gtk_layout_move(layout, view, x, y);
  }
  gtk_widget_set_size_request(view, width, height);
  gtk_widget_queue_draw(view);
}

}  // namespace

Status GtkPlatform::create_webview(const WebViewSpec& desc) {
  return on_ui<Status>([&]() -> Status {
    if (desc.label.empty()) return fail("a web view needs a label");
    if (webviews_.count(desc.label)) return fail("a web view labelled " + desc.label + " exists");
    PlatformWindow* window = find_window(desc.parent_window);
    if (!window) return no_window(desc.parent_window);

    auto entry = std::make_unique<PlatformWebView>();
    PlatformWebView* v = entry.get();
    v->owner = this;
    v->label = desc.label;
    v->window = desc.parent_window;
    v->desc = desc;
    v->manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitUserContentManager* manager = v->manager.get();

    // The handler exists only in the private world; connect before
    // registering so no message can slip past.
    const std::string detailed =
        std::string("script-message-with-reply-received::") + kTransportHandlerName;
    v->signals.push_back(connect(manager, detailed.c_str(), &WebViewSignals::script_message, v));
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, kTransportHandlerName, private_world_.c_str())) {
      return fail("the command transport could not be registered");
    }
    add_document_start_script(manager, private_world_transport_script(), private_world_.c_str());
    add_document_start_script(manager, page_world_transport_script(), nullptr);
    if (!desc.init_script.empty()) add_document_start_script(manager, desc.init_script, nullptr);

    // A new web view is floating until the layout takes it; the entry
    // keeps a reference of its own.
    v->view = GObjectPtr<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(),
                                     "user-content-manager", manager, nullptr)));
    WebKitWebView* view = v->view.get();
    GtkWidget* widget = GTK_WIDGET(view);
    apply_view_settings(view, engine_.settings);
    auto& s = v->signals;
    s.push_back(connect(view, "decide-policy", &WebViewSignals::decide_policy, v));
    s.push_back(connect(view, "create", &WebViewSignals::create, v));
    s.push_back(connect(view, "load-changed", &WebViewSignals::load_changed, v));
    s.push_back(connect(view, "notify::title", &WebViewSignals::title_changed, v));
    s.push_back(connect(view, "web-process-terminated", &WebViewSignals::process_terminated, v));
    enable_media_capture(*v);
    trim_context_menus(*v);
    if (desc.zoom_factor != 1.0) webkit_web_view_set_zoom_level(view, desc.zoom_factor);
    if (desc.on_key || desc.on_key_released || desc.on_wheel) attach_shortcuts(*v, *window);
    attach_offline_recovery(*v, *window);
    if (desc.on_files_dropped) attach_file_drop(*v);

    place_view(*window, widget, desc.bounds, true);
    gtk_widget_show(widget);
    webviews_[desc.label] = std::move(entry);
    if (!desc.start_address.empty()) webkit_web_view_load_uri(view, desc.start_address.c_str());
    return {};
  });
}

bool GtkPlatform::webview_exists(const std::string& label) {
  return on_ui<bool>([&] { return find_webview(label) != nullptr; });
}

Status GtkPlatform::webview_set_bounds(const std::string& label, const Rect& physical) {
  return on_ui<Status>([&]() -> Status {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    PlatformWindow* w = find_window(v->window);
    if (!w) return no_window(v->window);
    place_view(*w, GTK_WIDGET(v->view.get()), physical, false);
    return {};
  });
}

// Runs `request` on the named web view, or fails when there is none.
template <class F>
Status on_webview(PlatformWebView* v, const std::string& label, F&& request) {
  if (!v) return no_webview(label);
  request(v->view.get());
  return {};
}

Status GtkPlatform::webview_focus(const std::string& label) {
  return on_ui<Status>([&] {
    return on_webview(find_webview(label), label,
                      [](WebKitWebView* view) { gtk_widget_grab_focus(GTK_WIDGET(view)); });
  });
}

Status GtkPlatform::webview_eval(const std::string& label, const std::string& script) {
  return on_ui<Status>([&] {
    return on_webview(find_webview(label), label, [&](WebKitWebView* view) {
      webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  });
}

Status GtkPlatform::webview_set_muted(const std::string& label, bool muted) {
  return on_ui<Status>([&] {
    return on_webview(find_webview(label), label,
                      [&](WebKitWebView* view) { webkit_web_view_set_is_muted(view, muted); });
  });
}

Status GtkPlatform::webview_navigate(const std::string& label, const std::string& address) {
  return on_ui<Status>([&] {
    return on_webview(find_webview(label), label, [&](WebKitWebView* view) {
      webkit_web_view_load_uri(view, address.c_str());
    });
  });
}

Status GtkPlatform::webview_reload(const std::string& label) {
  return on_ui<Status>([&] {
    return on_webview(find_webview(label), label,
                      [](WebKitWebView* view) { webkit_web_view_reload(view); });
  });
}

Status GtkPlatform::webview_set_zoom(const std::string& label, double factor) {
  return on_ui<Status>([&] {
    return on_webview(find_webview(label), label,
                      [&](WebKitWebView* view) { webkit_web_view_set_zoom_level(view, factor); });
  });
}

Status GtkPlatform::webview_page_action(const std::string& label, PageAction action) {
  return on_ui<Status>([&]() -> Status {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    WebKitWebView* view = v->view.get();
    switch (action) {
      case PageAction::ReloadBypassCache:
        webkit_web_view_reload_bypass_cache(view);
        break;
      case PageAction::Back:
        webkit_web_view_go_back(view);
        break;
      case PageAction::Forward:
        webkit_web_view_go_forward(view);
        break;
      case PageAction::Print:
        // The dialog runs a loop of its own; not from inside an event handler.
        if (!v->print_idle) v->print_idle = g_idle_add(&WebViewSignals::print_now, v);
        break;
    }
    return {};
  });
}

Status GtkPlatform::webview_settle_permission(const std::string& label, std::uint64_t id,
                                              bool allowed) {
  return on_ui<Status>([&]() -> Status {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    return settle_permission(*v, id, allowed);
  });
}

Status GtkPlatform::webview_ask(const std::string& label, const QuestionSpec& question) {
  return on_ui<Status>([&]() -> Status {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    return ask_question(*v, question);
  });
}

Result<std::string> GtkPlatform::webview_document_address(const std::string& label) {
  return on_ui<Result<std::string>>([&]() -> Result<std::string> {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    if (!v->committed_url || v->offline_page_shown) return std::string();
    return v->committed_url->href();
  });
}

Status GtkPlatform::webview_close_question(const std::string& label) {
  return on_ui<Status>([&]() -> Status {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    return close_question(*v);
  });
}

}  // namespace brisquel::adapter
