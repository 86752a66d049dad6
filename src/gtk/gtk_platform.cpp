/*
 * Drives GTK 3 windows, WebKitGTK views and the tray for the core, which names them by label or
 * id. Operations on them run on the UI thread through on_ui(). Signals reach Callbacks with a
 * pointer to the Window or WebView entry and go on to the application's hooks. A page's command
 * passes command_message(), runs on the UI thread or in a GTask, and is answered through
 * send_reply(). A web view needs its window first and goes when that window does.
 * save_window_states() has to run before tear_down(), which empties the window map it reads.
 */
#include "gtk/gtk_platform.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/command_message.h"
#include "core/files.h"
#include "core/packaged.h"
#include "core/packaged_path.h"
#include "core/url.h"
#include "gtk/bridge_scripts.h"

namespace brisquel::gtk {
namespace {

// The reply is a reference-counted boxed type and not a GObject, so GObjectPtr cannot hold it.
struct ReplyDeleter {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyDeleter>;

// A web process that keeps dying right after each reload is given a pause
// before the next attempt instead of being restarted in a tight loop.
constexpr gint64 kCrashPauseMicroseconds = 5 * G_USEC_PER_SEC;
// The same pause in the unit g_timeout_add() takes; the two constants have to change together.
constexpr guint kCrashPauseMilliseconds = 5000;

Error no_window(const std::string& label) { return fail("no window labelled " + label); }
Error no_webview(const std::string& label) { return fail("no web view labelled " + label); }

// Callers divide by the result, so it is kept at 1 or more.
int scale_of(GtkWidget* widget) { return std::max(1, gtk_widget_get_scale_factor(widget)); }

// Same scheme, host and port: the calling document is the one the view
// committed, not a neighbour that was replaced while its call was on the way.
// `prefix` is "scheme://host[:port]/" of the committed address: a serialized
// address that starts with it has that origin, which spares most calls a
// parse; any other address is parsed and compared.
bool same_document_origin(const std::string& document, const url::Url& committed,
                          const std::string& prefix) {
  // An empty prefix would match any address, hence the first test. The prefix ends in "/", so a
  // longer host name or port that merely begins the same way does not match.
  if (!prefix.empty() && document.compare(0, prefix.size(), prefix) == 0) return true;
  auto parsed = url::parse(document);
  return parsed && parsed->scheme == committed.scheme && parsed->host == committed.host &&
         parsed->port == committed.port;
}

// Gives an empty string where scheme and host alone do not begin the serialized address: no host,
// a user name or password in front of it, or an opaque path. same_document_origin() then parses on
// each call.
std::string origin_prefix(const url::Url& u) {
  if (!u.host || !u.username.empty() || !u.password.empty() || u.has_opaque_path) return "";
  return u.scheme + "://" + u.host_text() + "/";
}

bool is_packaged_address(const url::Url& u) {
  return u.scheme == kPackagedScheme && u.host && u.host->serialized == kPackagedHost;
}

// The answer travels as JSON text that the scripts hand on to the page
// unread: a JavaScript value built here would lose the order of object
// members and the precision of large integers on its way into the page.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, std::int64_t id,
                const CommandAnswer& answer) {
  std::string text = answer_message(id, answer);
  auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

// True when the machine has a GPU render node. Without one, WebKit composits
// through Mesa's software rasterizer, which costs each web process some
// 100 MiB (the rasterizer's compiler and its buffers) and more CPU per frame
// than painting without compositing, for no smoother result.
bool has_gpu_render_node() {
  // The directory is read once, at the first call, and the answer holds for the rest of the run. A
  // /dev/dri that is missing or cannot be opened counts as no GPU.
  static const bool found = [] {
    g_autoptr(GDir) dir = g_dir_open("/dev/dri", 0, nullptr);
    if (!dir) return false;
    while (const char* name = g_dir_read_name(dir)) {
      if (g_str_has_prefix(name, "renderD")) return true;
    }
    return false;
  }();
  return found;
}

// Serves a packaged address from the built-in table. A missing address, one that does not parse,
// another host and an unknown path all leave `file` empty and end in the same not-found error.
void answer_packaged_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<PackagedFile> file;
  if (uri) {
    // The ENCODED flag leaves percent escapes as written, so packaged_table_path() gets the path
    // undecoded. Parsing also splits off the query and fragment, which play no part in the lookup.
    g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
    if (host && kPackagedHost == host) {
      const char* path = g_uri_get_path(parsed);
      // An address that ends right after the host has an empty path and is looked up as "/".
      auto key = packaged_table_path(path && *path ? path : "/");
      if (key) file = packaged_file(*key);
    }
  }
  if (!file) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                          "no packaged file at %s", uri ? uri : "(none)");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const gint64 length = static_cast<gint64>(file->content.size());
  // g_bytes_new() copies the content, and the stream keeps the bytes referenced, so the engine can
  // go on reading after `file` and this function are gone.
  BytesPtr bytes(g_bytes_new(file->content.data(), file->content.size()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(), file->content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // The header as well, so that scripts reading the response see the type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
  // The response takes over the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// One top-level window, owned by windows_. Its address is the user data of its signals and of the
// resize idle, so the object must not move; the map therefore holds it by unique_ptr. `signals` is
// declared last and so destroyed first, which disconnects the handlers while `widget` still holds
// its reference.
struct GtkPlatform::Window {
  GtkPlatform* owner = nullptr;
  std::string label;
  GObjectPtr<GtkWidget> widget;
  // Borrowed: the GTK window owns it as its child.
  GtkWidget* layout = nullptr;
  WindowGeometry geometry;
  // False until a remembered geometry is applied or a real one is measured. Without it the zeros
  // of a window that was never measured would be saved.
  bool geometry_known = false;
  Size reported;  // the logical inner size last reported as resized
  // The id of the waiting idle source, or 0 when none waits; schedule_resize() uses it to fold
  // many signals into one report.
  guint resize_idle = 0;
  std::vector<SignalConnection> signals;

  ~Window() {
    // An idle left behind would run with a pointer to a window that no longer exists.
    if (resize_idle) g_source_remove(resize_idle);
  }
  GtkWindow* gtk() const { return GTK_WINDOW(widget.get()); }
};

// One web view and what its page calls are judged by, owned by webviews_. As with Window, the
// handlers and the timer hold its address, and `signals` comes last so that they are disconnected
// before the view's reference is dropped.
struct GtkPlatform::WebView {
  GtkPlatform* owner = nullptr;
  std::string label;
  // The label of the parent window, not a pointer; window_destroyed() finds the views to drop by
  // it.
  std::string window;
  // A copy of the spec, which keeps the caller's handlers for as long as the view exists.
  WebViewSpec desc;
  GObjectPtr<WebKitUserContentManager> manager;
  GObjectPtr<WebKitWebView> view;
  std::string committed;  // the address of the document the view shows
  // The same, parsed once at commit rather than on every page call.
  std::optional<url::Url> committed_url;
  // From origin_prefix(); empty when the address has no plain prefix or did not parse.
  std::string committed_prefix;
  // Monotonic time in microseconds; 0 means the web process has not crashed yet.
  gint64 last_crash = 0;
  guint reload_timer = 0;
  std::vector<SignalConnection> signals;

  ~WebView() {
    if (reload_timer) g_source_remove(reload_timer);
  }
};

namespace {

// Everything a pooled command needs from the call to its reply. The UI thread fills it, the worker
// reads the handler and its arguments and writes `answer`, and the UI thread then sends that
// through `reply`. The GTask owns it and deletes it as its task data.
struct PooledCall {
  GtkPlatform* owner;
  std::function<CommandAnswer(const CallOrigin&, const std::string&, const Json&)> handler;
  CallOrigin origin;
  std::int64_t id = 0;
  std::string name;
  Json args;
  std::optional<CommandAnswer> answer;
  ReplyPtr reply;
  GObjectPtr<JSCContext> context;
};

}  // namespace

// The signal handlers; each finds its window or web view through the user
// data, which lives exactly as long as the connection.
struct Callbacks {
  using Window = GtkPlatform::Window;
  using WebView = GtkPlatform::WebView;

  // FALSE lets GTK go on with its own handling of the event; TRUE would stop it.
  static gboolean configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    w->owner->track_geometry(*w);
    schedule_resize(w);
    return FALSE;
  }

  static void size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
    schedule_resize(static_cast<Window*>(data));
  }

  // Reports a new size once the main loop is idle. However many signals arrive before that, one
  // idle is queued and the size is read when it runs, so a fast drag gives the latest size and not
  // each one on the way.
  static void schedule_resize(Window* w) {
    if (w->resize_idle) return;
    w->resize_idle = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* w = static_cast<Window*>(data);
          // Cleared before the event goes out: the hook may resize the window again, which needs a
          // new idle, or close it, and ~Window must then not remove the source that is running.
          w->resize_idle = 0;
          int width = 0;
          int height = 0;
          gtk_window_get_size(w->gtk(), &width, &height);
          Size now{static_cast<std::uint32_t>(std::max(width, 0)),
                   static_cast<std::uint32_t>(std::max(height, 0))};
          if (now != w->reported) {
            // Stored before the hook is called, because the window may be gone afterwards; nothing
            // below the call touches it.
            w->reported = now;
            w->owner->window_event(*w, WindowEventKind::Resized);
          }
          return G_SOURCE_REMOVE;
        },
        w);
  }

  static gboolean window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    // The position is copied only while the stored flag is still off, so later state events of a
    // maximised window do not overwrite the place it had before.
    if (maximized && !w->geometry.maximized) {
      w->geometry.prev_x = w->geometry.x;
      w->geometry.prev_y = w->geometry.y;
    }
    w->geometry.maximized = maximized;
    w->geometry.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    // Other state changes, such as gaining focus, pass through here too and need no look at the
    // size.
    if (event->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) {
      schedule_resize(w);
    }
    return FALSE;
  }

  // Has an event of its own because the resize path compares logical sizes, and those can stay the
  // same when the scale changes.
  static void scale_changed(GObject*, GParamSpec*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    w->owner->window_event(*w, WindowEventKind::ScaleFactorChanged);
  }

  static void active_changed(GObject*, GParamSpec*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    const bool active = gtk_window_is_active(w->gtk());
    // The attention request has served its purpose once the user is here.
    if (active) gtk_window_set_urgency_hint(w->gtk(), FALSE);
    w->owner->window_event(*w, active ? WindowEventKind::Focused : WindowEventKind::Unfocused);
  }

  // Calls the hook directly and not through window_event(), since the decision is needed here.
  // TRUE stops GTK's default, which destroys the window; FALSE lets it happen, and destroyed()
  // follows. The hook may close the window itself, so the label is copied first and `w` is not
  // used afterwards.
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    const auto& hook = w->owner->hooks_.on_window_event;
    if (!hook) return FALSE;
    // Without a session bus there is no tray to come back from: a close ends.
    if (w->owner->session_bus_lost_) return FALSE;
    std::string label = w->label;
    auto decision = hook(label, WindowEvent{WindowEventKind::CloseRequested});
    return decision == CloseDecision::Refuse ? TRUE : FALSE;
  }

  static void destroyed(GtkWidget*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    // Erases the entry `w` points to, so this has to stay the last statement.
    w->owner->window_destroyed(*w);
  }

  // Decides each navigation and new-window request itself and returns TRUE, so the engine adds no
  // decision of its own. An address that does not parse is refused even when there is no handler.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer data) {
    auto* v = static_cast<WebView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the engine's defaults
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto address = url::parse(uri ? uri : "");
    // Keep the decision alive even if a handler tears the view down.
    auto hold = GObjectPtr<WebKitPolicyDecision>::ref(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Copied because the handler may remove the web view, and v->desc with it, while it is still
      // running.
      auto handler = v->desc.on_new_window;
      // The decision is settled before the handler runs, so whatever the handler does to the view,
      // the engine has its answer.
      webkit_policy_decision_ignore(decision);
      if (address && handler) handler(*address);
      return TRUE;
    }
    auto handler = v->desc.on_navigation;
    // Without a handler, an address that parses is allowed.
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
  static GtkWidget* create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* v = static_cast<WebView*>(data);
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto address = url::parse(uri ? uri : "");
    auto handler = v->desc.on_new_window;
    if (address && handler) handler(*address);
    return nullptr;
  }

  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* v = static_cast<WebView*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    std::string address = uri ? uri : "";
    // A commit is the moment the view's document changes. While a new load is only starting, the
    // old page can still make calls, and they are checked against its own address.
    if (event == WEBKIT_LOAD_COMMITTED) {
      v->committed = address;
      auto parsed = url::parse(address);
      // An address that does not parse clears the old value, and command_message() then answers
      // that no page is shown.
      v->committed_url = parsed ? std::optional<url::Url>(std::move(*parsed)) : std::nullopt;
      // `parsed` has been moved from by now; the test only asks whether parsing succeeded, and the
      // value is read from committed_url.
      v->committed_prefix = parsed ? origin_prefix(*v->committed_url) : std::string();
      return;
    }
    // Redirects are not passed on; the hook hears of starts and ends.
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    auto handler = v->desc.on_page_load;
    if (handler)
      handler(address, event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished);
  }

  static void title_changed(GObject* object, GParamSpec*, gpointer data) {
    auto* v = static_cast<WebView*>(data);
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
    auto handler = v->desc.on_title;
    if (title && handler) handler(title);
  }

  // Reloads the page after its web process died. The first crash reloads at once, a second one 2 s
  // later waits 5 s, and one 6 s after the crash before it reloads at once again. A process ended
  // through the API is left alone, and so is a crash while a reload is already waiting.
  static void process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer data) {
    auto* v = static_cast<WebView*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || v->reload_timer) return;
    const gint64 now = g_get_monotonic_time();
    const bool recent = v->last_crash && now - v->last_crash < kCrashPauseMicroseconds;
    v->last_crash = now;
    // Even without a pause the reload goes through the main loop, so it starts after this signal
    // has returned.
    v->reload_timer = g_timeout_add(
        recent ? kCrashPauseMilliseconds : 0,
        [](gpointer data) -> gboolean {
          auto* v = static_cast<WebView*>(data);
          // Cleared first, so that a later crash can set a new timer and ~WebView does not remove
          // the one that is running.
          v->reload_timer = 0;
          webkit_web_view_reload(v->view.get());
          return G_SOURCE_REMOVE;
        },
        v);
  }

  static gboolean script_message(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer data) {
    auto* v = static_cast<WebView*>(data);
    v->owner->command_message(*v, message, reply);
    // TRUE tells WebKit that the reply is taken care of, even when it is sent later from
    // pooled_done().
    return TRUE;
  }

  // Runs on a GLib worker thread. It must not touch the reply or the JavaScript context, which
  // belong to the UI thread; it leaves the result in `answer` for pooled_done().
  static void run_pooled(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* call = static_cast<PooledCall*>(data);
    call->answer = call->handler ? call->handler(call->origin, call->name, call->args)
                                 : CommandAnswer(fail("unknown command " + call->name));
    // Counts the end of the handler, not the sending of the reply: the reply needs the main loop,
    // which has already ended when wait_for_tasks() waits. From here on only the task is used, not
    // `owner`.
    call->owner->task_finished();
    g_task_return_boolean(task, TRUE);
  }

  // GTask calls this in the main context the task was created in, which puts the use of the
  // JavaScript context back on the UI thread. The task still owns `call`.
  static void pooled_done(GObject*, GAsyncResult* result, gpointer) {
    auto* call = static_cast<PooledCall*>(g_task_get_task_data(G_TASK(result)));
    send_reply(call->reply.get(), call->context.get(), call->id,
               call->answer ? *call->answer : CommandAnswer(fail("the command did not answer")));
  }
};

namespace {

// Ties the handler to the entry that keeps the returned object. G_CALLBACK casts the handler's
// type away, so the compiler does not check its parameters against the signal; they have to match
// GTK's or WebKit's signature by hand.
template <class Instance, class Handler>
SignalConnection connect(Instance* instance, const char* signal, Handler handler, void* data) {
  gulong id = g_signal_connect(instance, signal, G_CALLBACK(handler), data);
  return SignalConnection(instance, id);
}

}  // namespace

GtkPlatform::GtkPlatform(GtkApplication* app, const ApplicationHooks& hooks, UiThread& ui)
    : app_(app), hooks_(hooks), ui_(ui) {
  CharPtr world(g_uuid_string_random());
  // The script world's name is new for each run. create_webview() uses it for both the message
  // handler and the transport script, and the two have to agree for a message to arrive.
  private_world_ = std::string("brisquel-") + world.get();
  config_directory_ = config_directory(Environment::process());
  // Without a configuration directory nothing is remembered, and save_window_states() writes
  // nothing.
  if (config_directory_) remembered_ = load_window_states(*config_directory_);
}

// tear_down() may have run before, after a failed set-up; it then finds the maps empty and does
// nothing more.
GtkPlatform::~GtkPlatform() { tear_down(); }

// Runs `f` on the UI thread and returns its result, or a fallback once the UI thread takes no more
// calls. A bool has no room for a reason, so it falls back to false; the other types carry a
// failure. Callers capture their arguments by reference, which works because the call waits for
// the result.
template <class T, class F>
T GtkPlatform::on_ui(F&& f) {
  if constexpr (std::is_same_v<T, bool>) {
    return ui_.call<bool>(std::forward<F>(f), false);
  } else {
    return ui_.call<T>(std::forward<F>(f), T(fail("the application has ended")));
  }
}

// The pointer is borrowed from the map and holds until the entry is erased. The map is not locked,
// so this is for the UI thread, inside on_ui() or a signal handler.
GtkPlatform::Window* GtkPlatform::find_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

GtkPlatform::WebView* GtkPlatform::find_webview(const std::string& label) {
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : it->second.get();
}

GDBusConnection* GtkPlatform::session_bus() {
  return g_application_get_dbus_connection(G_APPLICATION(app_));
}

// The first call decides the exit status and later ones are ignored. It ends the main loop but
// leaves the windows in place, so run_application() can still save their geometry.
void GtkPlatform::quit(int status) {
  if (quitting_) return;
  quitting_ = true;
  exit_status_ = status;
  g_application_quit(G_APPLICATION(app_));
}

void GtkPlatform::window_event(Window& window, WindowEventKind kind) {
  // Once the application is ending, the hook hears no more of these events.
  if (!hooks_.on_window_event || quitting_) return;
  std::string label = window.label;  // the handler may close the window
  hooks_.on_window_event(label, WindowEvent{kind});
}

// ---- Window geometry memory

void GtkPlatform::apply_remembered(Window& window, GtkWindow* gtk_window) {
  auto it = remembered_.find(window.label);
  if (it == remembered_.end()) return;
  const WindowGeometry& g = it->second;
  window.geometry = g;
  // Set at once, so a window that is never measured in its ordinary state, because it stays
  // maximised for instance, still saves the geometry it was given.
  window.geometry_known = true;
  // Geometry is remembered in physical pixels and GTK counts logical ones: 1600 by 1200 at scale 2
  // becomes 800 by 600.
  const int scale = scale_of(GTK_WIDGET(gtk_window));
  if (g.width > 0 && g.height > 0) {
    gtk_window_set_default_size(gtk_window, static_cast<int>(g.width / scale),
                                static_cast<int>(g.height / scale));
  }
  int width = 0;
  int height = 0;
  // Read back because a remembered entry may hold no size; the position is then judged with the
  // size from the spec. GTK gives -1 for a size that was never set, which the lower limit of 1
  // below takes care of.
  gtk_window_get_default_size(gtk_window, &width, &height);
  std::vector<Rect> work_areas;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_window));
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    work_areas.push_back({area.x, area.y, static_cast<std::uint32_t>(std::max(area.width, 0)),
                          static_cast<std::uint32_t>(std::max(area.height, 0))});
  }
  Rect placed{g.x / scale, g.y / scale, static_cast<std::uint32_t>(std::max(width, 1)),
              static_cast<std::uint32_t>(std::max(height, 1))};
  // The monitors may have changed since the position was saved. If it is not reachable on the
  // present work areas, the window manager places the window.
  if (position_reachable(placed, work_areas)) gtk_window_move(gtk_window, placed.x, placed.y);
  // Comes after size and position, so that leaving the maximised or fullscreen state returns to
  // them.
  if (g.maximized) gtk_window_maximize(gtk_window);
  if (g.fullscreen) gtk_window_fullscreen(gtk_window);
}

void GtkPlatform::track_geometry(Window& window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window.widget.get());
  // There is no GdkWindow until the widget is realized, and so nothing to measure.
  if (!gdk_window) return;
  const GdkWindowState state = gdk_window_get_state(gdk_window);
  // The two flags follow each state, while size and position below are taken in the ordinary state
  // alone.
  window.geometry.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  window.geometry.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  // Only the ordinary state is remembered, so that leaving a maximised or
  // fullscreen window next time restores a sensible size and place.
  if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
               GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) {
    return;
  }
  const int scale = scale_of(window.widget.get());
  int width = 0;
  int height = 0;
  gtk_window_get_size(window.gtk(), &width, &height);
  if (width <= 0 || height <= 0) return;
  int x = 0;
  int y = 0;
  gtk_window_get_position(window.gtk(), &x, &y);
  // Back to physical pixels, the reverse of the division in apply_remembered(): 800 logical at
  // scale 2 is stored as 1600.
  window.geometry.width = static_cast<std::uint32_t>(width * scale);
  window.geometry.height = static_cast<std::uint32_t>(height * scale);
  window.geometry.x = x * scale;
  window.geometry.y = y * scale;
  window.geometry_known = true;
}

// Adds the windows still open to what was remembered and writes it all. Entries of windows closed
// earlier, or not opened in this run, stay as they were. The free function is called with its
// namespace because this method hides it.
void GtkPlatform::save_window_states() {
  if (!config_directory_) return;
  for (auto& [label, window] : windows_) {
    if (!window->geometry_known) continue;
    window->geometry.visible = gtk_widget_get_visible(window->widget.get());
    window->geometry.decorated = gtk_window_get_decorated(window->gtk());
    remembered_[label] = window->geometry;
  }
  (void)brisquel::save_window_states(*config_directory_, remembered_);
}

void GtkPlatform::window_destroyed(Window& window) {
  // A copy, because `window` is erased below while the label is still needed.
  const std::string label = window.label;
  if (window.geometry_known) {
    window.geometry.visible = false;
    window.geometry.decorated = gtk_window_get_decorated(window.gtk());
    remembered_[label] = window.geometry;
  }
  // The views of this window are dropped before its own entry. erase() returns the next iterator,
  // which keeps the loop valid.
  for (auto it = webviews_.begin(); it != webviews_.end();) {
    it = it->second->window == label ? webviews_.erase(it) : std::next(it);
  }
  windows_.erase(label);  // `window` is gone from here on
  // Closing the last window ends the application with status 0. During tear_down() the signals are
  // already disconnected, so this does not run then.
  if (windows_.empty()) quit(0);
}

// ---- Windows

Status GtkPlatform::create_window(const WindowSpec& desc) {
  return on_ui<Status>([&]() -> Status {
    if (desc.label.empty()) return fail("a window needs a label");
    if (windows_.count(desc.label)) return fail("a window labelled " + desc.label + " exists");
    auto window = std::make_unique<Window>();
    window->owner = this;
    window->label = desc.label;
    // GTK owns a top-level window itself. The extra reference keeps `widget` valid even after GTK
    // has destroyed the window, until the entry is erased.
    window->widget = GObjectPtr<GtkWidget>::ref(gtk_application_window_new(app_));
    GtkWindow* gtk_window = window->gtk();
    gtk_window_set_title(gtk_window, desc.title.c_str());
    gtk_window_set_default_size(gtk_window, static_cast<int>(std::max(desc.inner_size.width, 1u)),
                                static_cast<int>(std::max(desc.inner_size.height, 1u)));
    if (desc.min_inner_size.width > 0 || desc.min_inner_size.height > 0) {
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(desc.min_inner_size.width);
      hints.min_height = static_cast<int>(desc.min_inner_size.height);
      gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(gtk_window, desc.resizable);
    gtk_window_set_decorated(gtk_window, desc.decorated);
    if (desc.icon && desc.icon->rgba && desc.icon->width > 0 && desc.icon->height > 0) {
      // Widened before multiplying, so the product is not formed in 32 bits. The pixels must be
      // tightly packed RGBA, 4 bytes each: a 32 by 32 icon takes 4096 bytes. g_bytes_new() copies
      // them, so the caller's buffer may go afterwards.
      const gsize bytes = gsize{desc.icon->width} * desc.icon->height * 4;
      BytesPtr pixels(g_bytes_new(desc.icon->rgba, bytes));
      auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
          pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(desc.icon->width),
          static_cast<int>(desc.icon->height), static_cast<int>(desc.icon->width * 4)));
      gtk_window_set_icon(gtk_window, pixbuf.get());
    }
    // A layout positions the web views exactly and never asks the window for
    // a minimum size of its own.
    window->layout = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(gtk_window), window->layout);
    gtk_widget_show(window->layout);
    // After the default size, so that a remembered size replaces the one in the spec, and before
    // the window is connected and shown, so that it first appears in its old place.
    apply_remembered(*window, gtk_window);

    // Still valid after the move into windows_ below, since only the unique_ptr moves and not the
    // object.
    Window* w = window.get();
    auto& s = window->signals;
    s.push_back(connect(gtk_window, "configure-event", &Callbacks::configure, w));
    s.push_back(connect(gtk_window, "size-allocate", &Callbacks::size_allocate, w));
    s.push_back(connect(gtk_window, "window-state-event", &Callbacks::window_state, w));
    s.push_back(connect(gtk_window, "notify::scale-factor", &Callbacks::scale_changed, w));
    s.push_back(connect(gtk_window, "notify::is-active", &Callbacks::active_changed, w));
    s.push_back(connect(gtk_window, "delete-event", &Callbacks::delete_event, w));
    s.push_back(connect(gtk_window, "destroy", &Callbacks::destroyed, w));
    // Stored before the window is shown: showing it raises signals, and a hook called from them
    // may look the window up by its label.
    windows_[desc.label] = std::move(window);
    if (desc.visible) gtk_widget_show(GTK_WIDGET(gtk_window));
    return {};
  });
}

bool GtkPlatform::window_exists(const std::string& label) {
  return on_ui<bool>([&] { return find_window(label) != nullptr; });
}

Result<Size> GtkPlatform::window_inner_size(const std::string& label) {
  // Answers in physical pixels: 800 logical at scale 2 gives 1600. The `reported` size of the
  // resize events is logical, so the two are not comparable as they stand.
  return on_ui<Result<Size>>([&]() -> Result<Size> {
    Window* w = find_window(label);
    if (!w) return no_window(label);
    int width = 0;
    int height = 0;
    gtk_window_get_size(w->gtk(), &width, &height);
    const int scale = scale_of(w->widget.get());
    return Size{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                static_cast<std::uint32_t>(std::max(height, 0) * scale)};
  });
}

namespace {

GdkWindowState state_of(GtkWidget* widget) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // A window that was never realized counts as withdrawn, and so as neither minimised nor visible.
  return gdk_window ? gdk_window_get_state(gdk_window) : GDK_WINDOW_STATE_WITHDRAWN;
}

}  // namespace

Result<bool> GtkPlatform::window_is_maximized(const std::string& label) {
  return on_ui<Result<bool>>([&]() -> Result<bool> {
    Window* w = find_window(label);
    if (!w) return no_window(label);
    return gtk_window_is_maximized(w->gtk()) != FALSE;
  });
}

Result<bool> GtkPlatform::window_is_minimized(const std::string& label) {
  return on_ui<Result<bool>>([&]() -> Result<bool> {
    Window* w = find_window(label);
    if (!w) return no_window(label);
    return (state_of(w->widget.get()) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Result<bool> GtkPlatform::window_is_visible(const std::string& label) {
  return on_ui<Result<bool>>([&]() -> Result<bool> {
    Window* w = find_window(label);
    if (!w) return no_window(label);
    // Both have to hold: the widget's own flag says that it was asked to show, and the GDK state
    // says whether it is on the screen's terms too.
    return gtk_widget_get_visible(w->widget.get()) &&
           !(state_of(w->widget.get()) & GDK_WINDOW_STATE_WITHDRAWN);
  });
}

Result<bool> GtkPlatform::window_is_focused(const std::string& label) {
  return on_ui<Result<bool>>([&]() -> Result<bool> {
    Window* w = find_window(label);
    if (!w) return no_window(label);
    return gtk_window_is_active(w->gtk()) != FALSE;
  });
}

// Defines one operation on a labelled window; `body` runs on the UI thread with `w` and
// `gtk_window` in scope. A comma outside parentheses in `body` would split the macro argument, so
// declare one variable per statement there.
#define BRISQUEL_WINDOW_OP(name, body)                 \
  Status GtkPlatform::name(const std::string& label) { \
    return on_ui<Status>([&]() -> Status {             \
      Window* w = find_window(label);                  \
      if (!w) return no_window(label);                 \
      GtkWindow* gtk_window = w->gtk();                \
      body;                                            \
      return {};                                       \
    });                                                \
  }

// These requests go to the window manager, which may act later or not at all. Success means that
// the window was found and the request made; the new state shows up through the window signals.
BRISQUEL_WINDOW_OP(window_unminimize, gtk_window_deiconify(gtk_window))
BRISQUEL_WINDOW_OP(window_show, {
  gtk_widget_show(GTK_WIDGET(gtk_window));
  gtk_window_present_with_time(gtk_window, gtk_get_current_event_time());
})
BRISQUEL_WINDOW_OP(window_hide, gtk_widget_hide(GTK_WIDGET(gtk_window)))
BRISQUEL_WINDOW_OP(window_focus, {
  gtk_window_present_with_time(gtk_window, gtk_get_current_event_time());
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window))) {
    // Presenting raises the window; this asks for the keyboard focus as well. The event time is
    // GDK_CURRENT_TIME when no event is being handled.
    gdk_window_focus(gdk_window, gtk_get_current_event_time());
  }
})
BRISQUEL_WINDOW_OP(window_minimize, gtk_window_iconify(gtk_window))
BRISQUEL_WINDOW_OP(window_maximize, gtk_window_maximize(gtk_window))
BRISQUEL_WINDOW_OP(window_unmaximize, gtk_window_unmaximize(gtk_window))
BRISQUEL_WINDOW_OP(window_close, gtk_window_close(gtk_window))

#undef BRISQUEL_WINDOW_OP

Status GtkPlatform::window_start_drag(const std::string& label) {
  return on_ui<Status>([&]() -> Status {
    Window* w = find_window(label);
    if (!w) return no_window(label);
    GtkWidget* widget = w->widget.get();
    // The drag is carried out on the GdkWindow, which does not exist before the window is
    // realized.
    if (!gtk_widget_get_window(widget)) return fail("the window is not shown");
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer");
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The call carries no mouse event, so button 1 is assumed to be held. The coordinates are
    // relative to the screen, as gdk_device_get_position() gives them and the drag expects.
    gtk_window_begin_move_drag(w->gtk(), 1, x, y, gtk_get_current_event_time());
    return {};
  });
}

Status GtkPlatform::window_request_attention(const std::string& label, AttentionKind) {
  // X11 and its window managers know one kind of attention request.
  return on_ui<Status>([&]() -> Status {
    Window* w = find_window(label);
    if (!w) return no_window(label);
    // A window already in use gets no hint; for the others active_changed() takes it away again
    // when the user comes.
    if (!gtk_window_is_active(w->gtk())) gtk_window_set_urgency_hint(w->gtk(), TRUE);
    return {};
  });
}

Status GtkPlatform::window_set_badge(const std::string& label, std::uint32_t count) {
  return on_ui<Status>([&]() -> Status {
    if (!find_window(label)) return no_window(label);
    // Created at the first use and kept. One badge serves the whole application: the label only
    // has to name an existing window. Without a bus nothing is stored, so the next call tries
    // again.
    if (!badge_) {
      GDBusConnection* bus = session_bus();
      if (!bus) return fail("no session bus");
      badge_ = std::make_unique<LauncherBadge>(bus);
    }
    return badge_->set_count(count);
  });
}

// ---- Web views

WebKitWebContext* GtkPlatform::web_context() {
  // Built for the first web view and shared by later ones, which therefore have cookies, cache and
  // the packaged scheme in common.
  if (context_) return context_.get();
  Environment env = Environment::process();
  auto data = data_base_directory(env);
  auto cache = cache_base_directory(env);
  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (data && cache) {
    const std::string data_dir = *data + "/" + std::string(kIdentifier);
    const std::string cache_dir = *cache + "/" + std::string(kIdentifier);
    // Cookies keep the user signed in, and the cache holds the user's pages:
    // nobody else on the machine reads either.
    g_mkdir_with_parents(data_dir.c_str(), 0700);
    // The mode applies to directories created here; ones that already exist keep theirs.
    g_mkdir_with_parents(cache_dir.c_str(), 0700);
    manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    // Without this the cookies stay in memory and are gone after the run.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()),
        (data_dir + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    // With either directory unknown, nothing is written to disk: the views work, but a sign-in
    // does not outlast the run.
    manager =
        GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  context_ = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  // The web process sandbox keeps the 4.1 API's default, off, so the client
  // also runs where bubblewrap or user namespaces are unavailable (CI
  // containers, running as root).
  const std::string scheme(kPackagedScheme);
  // Registered while the context is being set up, before a view can ask for a packaged page. The
  // handler takes no user data, since it reads from the built-in table alone.
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), &answer_packaged_request,
                                         nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // Secure: packaged pages are a secure context like https pages. Local: only
  // other packaged pages may embed or link to them, never a remote site.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context_.get();
}

Status GtkPlatform::create_webview(const WebViewSpec& desc) {
  return on_ui<Status>([&]() -> Status {
    if (desc.label.empty()) return fail("a web view needs a label");
    if (webviews_.count(desc.label)) return fail("a web view labelled " + desc.label + " exists");
    // The parent has to exist already, because the view is placed in its layout at the end.
    Window* window = find_window(desc.parent_window);
    if (!window) return no_window(desc.parent_window);

    auto entry = std::make_unique<WebView>();
    WebView* v = entry.get();
    v->owner = this;
    v->label = desc.label;
    v->window = desc.parent_window;
    v->desc = desc;
    v->manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitUserContentManager* manager = v->manager.get();

    // The handler exists only in the private world; connect before
    // registering so no message can slip past.
    const std::string detailed =
        std::string("script-message-with-reply-received::") + kBridgeHandlerName;
    v->signals.push_back(connect(manager, detailed.c_str(), &Callbacks::script_message, v));
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, kBridgeHandlerName, private_world_.c_str())) {
      // Nothing is in webviews_ yet, so returning drops the entry, which also disconnects the
      // handler again.
      return fail("the command bridge could not be registered");
    }
    const std::string private_script = private_world_bridge_script();
    const std::string page_script = page_world_bridge_script();
    // Both scripts run before the page's own and in the top frame only, so embedded frames get no
    // bridge. The transport lives in the private world, where the message handler is; page_call
    // lives in the page's world, because it names none.
    g_autoptr(WebKitUserScript) transport = webkit_user_script_new_for_world(
        private_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, private_world_.c_str(), nullptr, nullptr);
    g_autoptr(WebKitUserScript) page_call =
        webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, transport);
    webkit_user_content_manager_add_script(manager, page_call);
    // Runs in the page's world too, and is added after the bridge scripts.
    if (!desc.init_script.empty()) {
      g_autoptr(WebKitUserScript) init =
          webkit_user_script_new(desc.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(manager, init);
    }

    // Built with g_object_new() because the context and the content manager can only be given at
    // construction.
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(),
                                                "user-content-manager", manager, nullptr));
    // Sinks the floating reference into one of our own, so the view stays valid even when GTK
    // destroys the layout first.
    v->view = GObjectPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(widget));
    WebKitWebView* view = v->view.get();
    if (!has_gpu_render_node()) {
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    auto& s = v->signals;
    s.push_back(connect(view, "decide-policy", &Callbacks::decide_policy, v));
    s.push_back(connect(view, "create", &Callbacks::create, v));
    s.push_back(connect(view, "load-changed", &Callbacks::load_changed, v));
    s.push_back(connect(view, "notify::title", &Callbacks::title_changed, v));
    s.push_back(connect(view, "web-process-terminated", &Callbacks::process_terminated, v));

    // The bounds of the spec go to GTK as logical pixels; webview_set_bounds() takes physical ones
    // and converts them.
    gtk_layout_put(GTK_LAYOUT(window->layout), widget, desc.bounds.x, desc.bounds.y);
    gtk_widget_set_size_request(widget, static_cast<int>(desc.bounds.width),
                                static_cast<int>(desc.bounds.height));
    gtk_widget_show(widget);
    // The handlers are connected and the entry is stored before the first load, so that load
    // already passes decide_policy() and its hooks can find the view by label.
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
    WebView* v = find_webview(label);
    if (!v) return no_webview(label);
    Window* w = find_window(v->window);
    if (!w) return no_window(v->window);
    // 64 bits wide, so that adding it to a 32-bit size below cannot wrap.
    const std::int64_t scale = scale_of(w->widget.get());
    // Round the size up so the view still covers the last physical pixel.
    const auto to_logical = [&](std::uint32_t n) {
      // A width of 1001 at scale 2 becomes (1001 + 1) / 2 = 501 logical, which is 1002 physical
      // pixels; plain division would give 500 and leave one uncovered.
      return static_cast<int>(std::min<std::int64_t>((n + scale - 1) / scale, G_MAXINT));
    };
    GtkWidget* view = GTK_WIDGET(v->view.get());
    gtk_layout_move(GTK_LAYOUT(w->layout), view, static_cast<int>(physical.x / scale),
                    static_cast<int>(physical.y / scale));
    gtk_widget_set_size_request(view, to_logical(physical.width), to_logical(physical.height));
    return {};
  });
}

Status GtkPlatform::webview_focus(const std::string& label) {
  return on_ui<Status>([&]() -> Status {
    WebView* v = find_webview(label);
    if (!v) return no_webview(label);
    gtk_widget_grab_focus(GTK_WIDGET(v->view.get()));
    return {};
  });
}

Status GtkPlatform::webview_eval(const std::string& label, const std::string& script) {
  return on_ui<Status>([&]() -> Status {
    WebView* v = find_webview(label);
    if (!v) return no_webview(label);
    // Success means the script was handed to the engine. No callback is given, so its result and
    // any exception are dropped.
    webkit_web_view_evaluate_javascript(v->view.get(), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
  });
}

Status GtkPlatform::webview_navigate(const std::string& label, const std::string& address) {
  return on_ui<Status>([&]() -> Status {
    WebView* v = find_webview(label);
    if (!v) return no_webview(label);
    // Only starts the load. It still passes decide_policy(), so the navigation handler can refuse
    // it after this has reported success.
    webkit_web_view_load_uri(v->view.get(), address.c_str());
    return {};
  });
}

Status GtkPlatform::webview_reload(const std::string& label) {
  return on_ui<Status>([&]() -> Status {
    WebView* v = find_webview(label);
    if (!v) return no_webview(label);
    webkit_web_view_reload(v->view.get());
    return {};
  });
}

// ---- The command bridge

void GtkPlatform::task_started() {
  std::lock_guard lock(tasks_mutex_);
  ++tasks_running_;
}

void GtkPlatform::task_finished() {
  {
    std::lock_guard lock(tasks_mutex_);
    --tasks_running_;
  }
  tasks_done_.notify_all();
}

void GtkPlatform::wait_for_tasks() {
  // Waits without a time limit until the last handler returns. The count is checked under the
  // lock, so a task that ended before the wait began is not missed.
  std::unique_lock lock(tasks_mutex_);
  tasks_done_.wait(lock, [&] { return tasks_running_ == 0; });
}

// Takes one call from a page: checks its form, compares its document with the committed one, then
// runs the command here or in a pooled task. Each path sends one reply, through refuse(),
// answer_with() or pooled_done().
void GtkPlatform::command_message(WebView& view, JSCValue* message,
                                  WebKitScriptMessageReply* raw_reply) {
  // A reference of our own, because a pooled command answers long after the signal has returned.
  ReplyPtr reply(webkit_script_message_reply_ref(raw_reply));
  auto context = GObjectPtr<JSCContext>::ref(jsc_value_get_context(message));
  // Rejects the call itself, for messages from which no call id could be read. Once there is an
  // id, failures go back as ordinary answers through send_reply().
  auto refuse = [&](const std::string& reason) {
    webkit_script_message_reply_return_error_message(reply.get(), reason.c_str());
  };
  if (!jsc_value_is_string(message)) return refuse("malformed command call");
  CharPtr text(jsc_value_to_string(message));
  if (!text) return refuse("malformed command call");
  auto call = parse_command_message(text.get());
  if (!call) return refuse(call.reason());
  // Usable only until `reply` and `context` are moved into the PooledCall below.
  auto answer_with = [&](const CommandAnswer& answer) {
    send_reply(reply.get(), context.get(), call->id, answer);
  };
  // Who is calling comes from the engine: the view and the document it
  // committed. The address the private script read only has to agree.
  if (!view.committed_url) return answer_with(fail("no page is shown"));
  if (!same_document_origin(call->document_address, *view.committed_url,
                            view.committed_prefix)) {
    return answer_with(fail("the page changed during the call"));
  }
  // Built from the committed address and not from the one in the message, so the handler sees what
  // the engine says.
  CallOrigin origin{view.label, view.committed, is_packaged_address(*view.committed_url)};
  // A command without an entry, like all when the hook is missing, runs on the UI thread.
  std::optional<RunsOn> runs_on =
      hooks_.command_runs_on ? hooks_.command_runs_on(call->command) : std::nullopt;
  if (runs_on == RunsOn::TaskPool) {
    // The loop that would deliver the answer is ending, so no new task is started.
    if (quitting_) return answer_with(fail("the application is ending"));
    auto pooled = std::make_unique<PooledCall>();
    pooled->owner = this;
    pooled->handler = hooks_.on_command;
    pooled->origin = std::move(origin);
    pooled->id = call->id;
    pooled->name = std::move(call->command);
    pooled->args = std::move(call->args);
    pooled->reply = std::move(reply);
    pooled->context = std::move(context);
    auto task =
        GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, &Callbacks::pooled_done, nullptr));
    // From here the task owns the call and deletes it when it is finalized, after pooled_done()
    // has used it.
    g_task_set_task_data(task.get(), pooled.release(),
                         [](gpointer data) { delete static_cast<PooledCall*>(data); });
    // Counted before the task is queued, so wait_for_tasks() cannot see zero while one is about to
    // start.
    task_started();
    g_task_run_in_thread(task.get(), &Callbacks::run_pooled);
    return;
  }
  // Holds up the main loop while it runs. The command may remove the calling view, so after it
  // only the locals are used, not `view`.
  CommandAnswer answer = hooks_.on_command
                             ? hooks_.on_command(origin, call->command, call->args)
                             : CommandAnswer(fail("unknown command " + call->command));
  answer_with(answer);
}

// ---- Tray and desktop services

Status GtkPlatform::create_tray(const TraySpec& desc) {
  return on_ui<Status>([&]() -> Status {
    if (trays_.count(desc.id)) return fail("a tray icon " + desc.id + " exists");
    GDBusConnection* bus = session_bus();
    if (!bus) return fail("no session bus for the tray icon");
    auto tray = StatusNotifierTray::create(bus, desc);
    // The reason goes to the caller unchanged, and no entry is stored, so the same id can be tried
    // again.
    if (!tray) return tray.error();
    trays_[desc.id] = std::move(*tray);
    return {};
  });
}

bool GtkPlatform::tray_exists(const std::string& id) {
  return on_ui<bool>([&] { return trays_.count(id) > 0; });
}

Status GtkPlatform::tray_set_tooltip(const std::string& id, const std::string& text) {
  return on_ui<Status>([&]() -> Status {
    auto it = trays_.find(id);
    if (it == trays_.end()) return fail("no tray icon " + id);
    return it->second->set_tooltip(text);
  });
}

Status GtkPlatform::tray_set_menu(const std::string& id, const Menu& menu) {
  return on_ui<Status>([&]() -> Status {
    auto it = trays_.find(id);
    if (it == trays_.end()) return fail("no tray icon " + id);
    return it->second->set_menu(menu);
  });
}

void GtkPlatform::open_external(const std::string& address) {
  // The address is captured by value, because the caller does not wait and its string may be gone
  // when this runs.
  ui_.post([address] {
    GdkDisplay* display = gdk_display_get_default();
    GObjectPtr<GdkAppLaunchContext> launch;
    if (display)
      launch = GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
    // Asynchronous and unanswered: a browser that is slow to start, or
    // missing, never holds up the window.
    g_app_info_launch_default_for_uri_async(address.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()),
                                            nullptr, nullptr, nullptr);
  });
}

void GtkPlatform::show_notification(const std::string& title, const std::string& body) {
  ui_.post([this, title, body] {
    // Created at the first notification. Without a session bus the message is dropped silently,
    // and the next one tries again.
    if (!notifier_) {
      GDBusConnection* bus = session_bus();
      if (!bus) return;
      notifier_ = std::make_unique<DesktopNotifier>(bus);
    }
    notifier_->notify(title, body);
  });
}

void GtkPlatform::session_bus_lost() {
  // Set first: from now on delete_event() lets a window close without asking the hook.
  session_bus_lost_ = true;
  for (const auto& [label, window] : windows_) {
    // A visible window keeps the application running until the user closes it. With all of them
    // hidden and the tray gone, nothing could bring one back, so it ends.
    if (gtk_widget_get_visible(GTK_WIDGET(window->gtk()))) return;
  }
  quit(0);
}

void GtkPlatform::exit(int status) {
  // Posted to the UI thread, so a command on a worker can call it; quit() keeps the first status
  // if several arrive.
  ui_.post([this, status] { quit(status); });
}

void GtkPlatform::tear_down() {
  // Silences the window events and makes quit() do nothing while the parts below are taken down.
  quitting_ = true;
  trays_.clear();
  // Web views go before the windows whose layouts hold them.
  webviews_.clear();
  // Moved out first, so that a lookup by label during the destruction finds nothing instead of a
  // window half gone. A moved-from map has no promised content, hence the clear() below.
  auto windows = std::move(windows_);
  windows_.clear();
  for (auto& [label, window] : windows) {
    // Disconnected before the widget is destroyed; otherwise destroyed() would run
    // window_destroyed() for a window that is no longer in the map.
    window->signals.clear();
    gtk_widget_destroy(window->widget.get());
  }
}

}  // namespace brisquel::gtk
