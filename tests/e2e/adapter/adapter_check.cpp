// End-to-end check of the GTK adapter on its own, under a real X server and
// session bus. Modes:
//   run <top address> <frame origin>  the bridge, navigation, packaged files,
//                                     window operations and a second start
//   second                            a second start; must hand over and end
//   geometry                          a placement the logic asks for is applied
//   fail-setup                        a failing setup ends with status 101
//   offline <refused address>         the offline page gets no page calls
// Prints one line per check and ends with status 0 only when all passed.
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter/platform/application.h"
#include "core/base/files.h"
#include "core/base/json.h"
#include "core/service/packaged.h"

using namespace brisquel;

namespace {

// Drives the adapter through its hooks and prints a line for each result. "run" is a chain: the
// top page's report leads to a real click, a refused navigation, the packaged page, a killed web
// process, the window checks and two closes. A step hands on to the next through a timer or a
// page's report, never by waiting, because the user-interface thread must keep running its loop.
// The other modes need one setup and at most a few callbacks. This mutex keeps lines and the
// failure count whole when a worker thread reports too.
std::mutex results_mutex;
int failures = 0;

// Some callers hold RunCheck's mutex here. The order is that mutex first and this one second;
// taking them the other way round could deadlock. The flush keeps the lines already printed if the
// process ends abruptly.
void expect(const std::string& name, bool ok, const std::string& detail = "") {
  std::lock_guard lock(results_mutex);
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// An opaque path is a single piece and comes back as it is; otherwise the segments "a" and "b"
// give "/a/b".
std::string path_of(const url::Url& u) {
  if (u.has_opaque_path) return u.path.empty() ? "" : u.path.front();
  std::string path;
  for (const auto& segment : u.path) path += "/" + segment;
  return path;
}

// Prints only on failure. That a request was accepted says little, so its effect is checked by a
// later step.
void must(const std::string& name, const Status& status) {
  if (!status) expect(name, false, status.reason());
}

// Runs f once from the main loop; even a delay of 0 returns to the caller first. The copy on the
// heap belongs to the timer source, whose destroy function deletes it whether or not the timer has
// fired.
void after(unsigned milliseconds, std::function<void()> f) {
  auto* task = new std::function<void()>(std::move(f));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, milliseconds,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Other checks depend on these values: xdotool finds the window by its exact title, and
// check_window compares the inner size with the minimum of 380 by 560.
WindowSpec main_window(bool visible) {
  WindowSpec desc;
  desc.label = kMainWindow;
  desc.title = "adapter check";
  desc.inner_size = {800, 600};
  desc.min_inner_size = {380, 560};
  desc.visible = visible;
  desc.icon = default_window_icon();
  return desc;
}

// What the callbacks of one run record and the later steps judge. The lists are appended to under
// the mutex, since a command may run on a pool thread. Hooks and timers hold a bare pointer to
// this object, so it has to outlive run_application.
struct RunCheck {
  std::string self;
  std::string top;
  std::string frame_origin;
  Platform* platform = nullptr;
  std::thread::id ui_thread;

  std::mutex mutex;
  std::vector<std::string> navigations;
  std::vector<std::string> new_windows;
  std::vector<std::string> loads_started;
  std::vector<std::string> commands;
  std::vector<CallOrigin> origins;
  // Written on the thread that runs "pooled" and read once the page has reported that command's
  // answer.
  bool pooled_off_ui_thread = false;
  int resized = 0;
  // Finished loads of the packaged page: the first comes from the navigation, the second from the
  // reload after the kill.
  int packaged_loads = 0;
  std::vector<std::string> titles;
  int close_requests = 0;
  // Decides the answer to a close request. It stays true for the first close and is cleared before
  // the second, which ends the application.
  bool refuse_close = true;
  std::vector<std::string> second_args;
  std::vector<WindowReport> reports;
  // -1 stands for a second start that has not ended, so a missing result cannot pass for success.
  int second_status = -1;

  // Leaves out the query and the fragment. The later checks need only the origin at the front and
  // the path, and the port appears only where the Url carries one.
  void on_navigation(const url::Url& u) {
    std::lock_guard lock(mutex);
    navigations.push_back(u.scheme + "://" + (u.host ? u.host->serialized : "") +
                          (u.port ? ":" + std::to_string(*u.port) : "") + path_of(u));
  }

  // Records the name and origin before looking at the command, so even a call that is then refused
  // leaves a trace for the bridge checks. The lock ends with the inner block and is not held while
  // the command is answered.
  CommandAnswer on_command(const CallOrigin& origin, const std::string& name, const Json& args) {
    {
      std::lock_guard lock(mutex);
      commands.push_back(name);
      origins.push_back(origin);
    }
    if (name == "echo") return Json{{"echo", args}};
    if (name == "pooled") {
      pooled_off_ui_thread = std::this_thread::get_id() != ui_thread;
      return Json{{"pooled", true}};
    }
    if (name == "failing") return fail("the command's own error");
    if (name == "report") {
      // A missing stage, or one that is not text, becomes "", which on_report counts as a failure.
      std::string stage = args.contains("stage") && args["stage"].is_string()
                              ? args["stage"].get<std::string>()
                              : "";
      Json results = args.contains("results") ? args["results"] : args;
      // The checks run from the main loop after this command has returned its answer. The results
      // are captured by value because the arguments are gone by then.
      after(0, [this, stage, results, origin] { on_report(stage, results, origin); });
      return Json(nullptr);
    }
    return fail("unknown command " + name);
  }

  // The pages steer the run from here: each known stage starts the check that leads on to the next
  // step. An unknown stage is a failure and starts nothing.
  void on_report(const std::string& stage, const Json& r, const CallOrigin& origin) {
    if (stage == "top") return check_top(r, origin);
    if (stage == "packaged") return check_packaged(r, origin);
    if (stage == "click") return check_click(r);
    expect("report stage " + stage, false, r.dump());
  }

  static std::string text(const Json& j) { return j.dump(); }

  // Takes a copy because [] on a changeable JSON object adds a null for a missing key. A result
  // the page left out therefore fails its own check instead of breaking the lookup. The page wraps
  // each outcome as {"resolved": value} or {"rejected": text}.
  void check_top(Json r, const CallOrigin& origin) {
    if (r.empty()) r = Json::object();
    expect("top: report arrived with results", r.is_object() && !r.empty(), text(r));
    expect("top: init script ran in the top document", (r["initRan"] == true));
    expect("top: window.__brisquel is locked", (r["locked"] == true) && (r["stillThere"] == true));
    expect("top: page world has no message handler", r["mainWorldHandler"] == "undefined",
           text(r["mainWorldHandler"]));
    // The accented letter and the tick show that text beyond ASCII survives the way to the command
    // and back.
    expect("top: echo resolves with the answer",
           r["echo"] == Json{{"resolved", {{"echo", {{"n", 1}, {"s", "é ✓"}}}}}}, text(r["echo"]));
    expect("top: a call without arguments gets {}",
           r["noArgs"] == Json{{"resolved", {{"echo", Json::object()}}}}, text(r["noArgs"]));
    // Answers handed to the wrong call would show up as another order of the five numbers.
    expect("top: parallel calls settle with their own answers",
           r["parallel"] == Json::array({1, 2, 3, 4, 5}), text(r["parallel"]));
    // Needs both halves: the page got its answer, and the command saw a thread other than the one
    // setup ran on.
    expect("top: task pool command answers",
           r["pooled"] == Json{{"resolved", {{"pooled", true}}}} && pooled_off_ui_thread,
           text(r["pooled"]));
    expect("top: a command's error rejects with its text",
           r["failing"] == Json{{"rejected", "the command's own error"}}, text(r["failing"]));
    expect("top: unknown command rejects",
           r["unknown"] == Json{{"rejected", "unknown command nope"}}, text(r["unknown"]));
    // Looks only for a rejection, not for its wording. The checks above compare the text, because
    // there the text is a command's own error.
    auto rejected = [&](const char* key) {
      return r[key].is_object() && r[key].contains("rejected");
    };
    expect("top: array arguments are refused", rejected("arrayArgs"), text(r["arrayArgs"]));
    expect("top: a non-text command name is refused", rejected("nameNotText"),
           text(r["nameNotText"]));
    expect("top: an oversized call is refused", rejected("tooLarge"), text(r["tooLarge"]));
    expect("top: a deeply nested call is refused", rejected("tooDeep"), text(r["tooDeep"]));
    // The wrapped call must still get its answer, and the page's replaced tools must not have seen
    // it.
    expect("top: wrapping page tools afterwards does not intercept calls",
           r["afterWrapping"] == Json{{"resolved", {{"echo", {{"wrapped", true}}}}}} &&
               r["hijacked"] == false,
           text(r["afterWrapping"]) + " hijacked=" + text(r["hijacked"]));
    expect("top: window.open without a gesture returns null",
           (r["windowOpen"] == true) && (r["windowOpenBlank"] == true));
    expect("top: a remote page cannot fetch packaged files", r["remoteFetchPackaged"] == "failed",
           text(r["remoteFetchPackaged"]));

    // The sub-frame's findings, passed on inside the top page's report. If they are missing this
    // is null: one check fails and the detailed ones are skipped.
    Json f = r["frame"];
    expect("frame: reported back", f.is_object(), text(f));
    if (f.is_object()) {
      expect("frame: no window.__brisquel", f["brisquel"] == "undefined", text(f));
      expect("frame: init script not injected", f["initRan"] == false);
      expect("frame: no message handler", f["handler"] == "undefined", text(f));
      expect("frame: direct post blocked", f["post"] == "blocked");
      expect("frame: parent document unreachable", f["parentDispatch"] == "blocked");
      expect("frame: top invoke unreachable", f["topInvoke"] == "blocked");
    }

    // From here on the recorded lists are read, so the lock is held to the end of the function.
    // Starting xdotool below does not wait for it to finish.
    std::lock_guard lock(mutex);
    bool stolen = false;
    for (auto& c : commands) stolen = stolen || c == "steal";
    expect("bridge: no call from the frame reached a command", !stolen);
    // Starts false for an empty list; otherwise a run in which no call was recorded would pass.
    bool origins_ok = !origins.empty();
    // Every call up to now must come from the content view with exactly the top address, query
    // included, and must not be marked as packaged.
    for (auto& o : origins) {
      origins_ok =
          origins_ok && o.webview == kContentView && o.page_address == top && !o.packaged_page;
    }
    expect("bridge: every call carried the committed top address", origins_ok,
           origin.page_address + " vs " + top);
    bool titled = false;
    for (auto& t : titles) titled = titled || t == "adapter top";
    expect("webview: title changes reported", titled);
    // rfind with position 0 matches only at the front, so an address that merely contains the
    // frame's origin further on does not count.
    bool frame_navigation = false;
    for (auto& n : navigations)
      frame_navigation = frame_navigation || n.rfind(frame_origin, 0) == 0;
    expect("navigation: the sub-frame's navigation was asked", frame_navigation);

    // A real click, so the page may open windows.
    gchar* argv[] = {const_cast<gchar*>("xdotool"),
                     const_cast<gchar*>("search"),
                     const_cast<gchar*>("--sync"),
                     const_cast<gchar*>("--name"),
                     const_cast<gchar*>("^adapter check$"),
                     const_cast<gchar*>("windowactivate"),
                     const_cast<gchar*>("--sync"),
                     const_cast<gchar*>("mousemove"),
                     const_cast<gchar*>("--window"),
                     const_cast<gchar*>("%1"),
                     const_cast<gchar*>("100"),
                     const_cast<gchar*>("100"),
                     const_cast<gchar*>("click"),
                     const_cast<gchar*>("1"),
                     nullptr};
    GError* error = nullptr;
    // "--sync" makes xdotool wait for the window, and "%1" is the first window found. The click's
    // outcome does not come back here but as the page's "click" report.
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       &error)) {
      expect("click: xdotool started", false, error->message);
      g_error_free(error);
      // Without xdotool no click report would come and the run would stall. The empty result fails
      // the click checks but lets the later steps run.
      after(0, [this] { check_click(Json::object()); });
    }
  }

  // The page's answer and the new-window requests take separate ways, so the requests get half a
  // second to arrive. The dot in "/popup.html" keeps it from matching "/popup2.html".
  void check_click(Json r) {
    expect("click: window.open answered null", (r["openedNull"] == true), text(r));
    after(500, [this] {
      {
        // The block releases the lock before the script is sent, since the navigation it causes is
        // recorded under the same mutex.
        std::lock_guard lock(mutex);
        bool script = false;
        bool link = false;
        for (auto& n : new_windows) {
          script = script || n.find("/popup.html") != std::string::npos;
          link = link || n.find("/popup2.html") != std::string::npos;
        }
        std::string seen;
        for (auto& n : new_windows) seen += n + " ";
        expect("navigation: window.open reached the new-window handler", script, seen);
        expect("navigation: a new-window link reached the new-window handler", link, seen);
      }
      // A refused navigation leaves the page where it is.
      must("eval accepted",
           platform->webview_eval(kContentView, "location.href = '/blocked.html';"));
      // A navigation that does not start gives no event to wait for, so a fixed time has to pass
      // before its absence means anything.
      after(2000, [this] { check_blocked(); });
    });
  }

  // Both halves are needed. Without "asked", a script that never ran would look like a refusal;
  // without "started", a refusal that had no effect would go unnoticed.
  void check_blocked() {
    {
      std::lock_guard lock(mutex);
      bool asked = false;
      for (auto& n : navigations) asked = asked || n.find("/blocked.html") != std::string::npos;
      bool started = false;
      for (auto& l : loads_started)
        started = started || l.find("/blocked.html") != std::string::npos;
      expect("navigation: a refused navigation was asked and never started", asked && !started);
    }
    // Starts the packaged part; on_page_load takes over when this page has finished loading.
    must("navigate accepted",
         platform->webview_navigate(kContentView, "brisquel://app/index.html"));
  }

  // Started loads of any address are only recorded. Of the finished ones just the packaged page
  // moves the run on, so the top page's own load falls out here.
  void on_page_load(const std::string& address, PageLoad load) {
    if (load == PageLoad::Started) {
      std::lock_guard lock(mutex);
      loads_started.push_back(address);
      return;
    }
    if (address != "brisquel://app/index.html") return;
    // The first load asks the page for its results, the second goes on to the window checks, and
    // further ones are ignored so that neither step repeats.
    if (++packaged_loads == 2) {
      expect("crash: the page came back after its web process was killed", true);
      return check_window();
    }
    if (packaged_loads > 2) return;
    expect("packaged: brisquel://app/index.html loaded", true);
    // A successful eval means only that the script was accepted. Its fetches finish later, and the
    // results come back over the bridge as the "packaged" stage.
    must("eval accepted", platform->webview_eval(kContentView, R"JS((async () => {
      const r = { contentType: document.contentType, title: document.title };
      const status = async (address) => {
        try { const res = await fetch(address); return res.ok ? 'ok' : 'status ' + res.status; }
        catch (e) { return 'failed'; }
      };
      r.missing = await status('brisquel://app/nothing.html');
      r.otherHost = await status('brisquel://elsewhere/index.html');
      r.license = await status('/fonts/Inter-LICENSE.txt');
      r.escape = await status('brisquel://app/%2e%2e/%2e%2e/etc/passwd');
      // Fonts are fetched in CORS mode; the packaged fonts must pass it.
      try {
        const res = await fetch('/fonts/inter-latin-5.3.0.woff2', { mode: 'cors' });
        r.font = res.ok ? res.headers.get('Content-Type') : 'status ' + res.status;
      } catch (e) { r.font = 'failed: ' + e; }
      // And the engine decodes them as fonts, through the client's scheme.
      r.faces = [];
      for (const file of ['inter-latin-5.3.0.woff2', 'inter-latin-ext-5.3.0.woff2']) {
        try {
          const face = new FontFace('Packaged ' + file, 'url(fonts/' + file + ')');
          await face.load();
          r.faces.push(face.status);
        } catch (e) { r.faces.push('failed: ' + e); }
      }
      await window.__brisquel.invoke('report', { stage: 'packaged', results: r });
    })();)JS"));
  }

  // "failed" is what the script stores when fetch itself throws. A refused address must therefore
  // fail as a load; an error page with a status would read "status 404" and not pass.
  void check_packaged(Json r, const CallOrigin& origin) {
    expect("packaged: served as html", r["contentType"] == "text/html", text(r));
    expect("packaged: missing path fails", r["missing"] == "failed", text(r["missing"]));
    expect("packaged: other host fails", r["otherHost"] == "failed", text(r["otherHost"]));
    expect("packaged: escaping the root fails", r["escape"] == "failed", text(r["escape"]));
    expect("packaged: licence text served", r["license"] == "ok", text(r["license"]));
    expect("packaged: font passes a CORS-mode fetch", r["font"] == "font/woff2", text(r["font"]));
    expect("packaged: both fonts load as fonts", r["faces"] == Json::array({"loaded", "loaded"}),
           text(r["faces"]));
    // The counterpart of the check in check_top: here the origin must carry the packaged mark and
    // the packaged address.
    expect("packaged: call origin marks the packaged page",
           origin.packaged_page && origin.page_address == "brisquel://app/index.html" &&
               origin.webview == kContentView,
           origin.page_address);
    kill_web_processes();
  }

  // Kills this process's own web content processes (found by parent ids:
  // they run below the sandbox's bwrap processes), as a crash would.
  void kill_web_processes() {
    struct Process {
      int pid, ppid;
      std::string comm;
    };
    // The whole process table is read before the walk below, which then works on one snapshot. A
    // process that ends before its stat file is read is left out.
    std::vector<Process> all;
    if (GDir* dir = g_dir_open("/proc", 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) {
        // atoi gives 0 for names that are not numbers, such as "self", and these are skipped.
        const int pid = std::atoi(name);
        if (pid <= 0) continue;
        gchar* stat = nullptr;
        if (!g_file_get_contents(("/proc/" + std::string(name) + "/stat").c_str(), &stat, nullptr,
                                 nullptr)) {
          continue;
        }
        std::string line(stat);
        g_free(stat);
        // The name stands in parentheses and may contain some itself, so the first '(' and the
        // last ')' mark its ends. In "42 (a) b) S 7" the name is "a) b", and the text two
        // characters past the last ')' starts with the state "S", followed by the parent id 7.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        std::sscanf(line.c_str() + close + 2, "%*c %d", &ppid);
        all.push_back({pid, ppid, line.substr(open + 1, close - open - 1)});
      }
      g_dir_close(dir);
    }
    int killed = 0;
    // A list of parents still to be visited, beginning with this process. Only its descendants are
    // ever reached, so web processes of other programs on the machine stay untouched.
    std::vector<int> below{getpid()};
    while (!below.empty()) {
      const int parent = below.back();
      below.pop_back();
      for (const Process& p : all) {
        if (p.ppid != parent) continue;
        below.push_back(p.pid);
        // Linux cuts the name to 15 characters, hence the missing last "s". Only signals that were
        // delivered are counted.
        if (p.comm.rfind("WebKitWebProces", 0) == 0) killed += ::kill(p.pid, SIGKILL) == 0;
      }
    }
    expect("crash: a web process was killed", killed > 0, std::to_string(killed));
    // Normally the second load goes on to check_window. If it has not come after ten seconds, this
    // records the failure and continues in its place, so the remaining checks still run.
    after(10000, [this] {
      if (packaged_loads < 2) {
        expect("crash: the page came back after its web process was killed", false);
        check_window();
      }
    });
  }

  // Reached from the second packaged load or from the timer in kill_web_processes. The size is
  // tested against the window's minimum, not the requested 800 by 600, because a window manager
  // may choose another size.
  void check_window() {
    auto size = platform->window_inner_size(kMainWindow);
    expect("window: inner size in physical pixels",
           size && size->width >= 380 && size->height >= 560,
           size ? std::to_string(size->width) + "x" + std::to_string(size->height) : size.reason());
    expect("window: resize events reported", resized > 0);
    expect("window: visible", platform->window_is_visible(kMainWindow).value_or(false));
    expect("webview: exists", platform->webview_exists(kContentView));
    expect("webview: bounds accepted",
           platform->webview_set_bounds(kContentView, {0, 0, 1000, 700}).ok());
    expect("tray: created on the session bus", platform->tray_exists(kTrayId));
    // A request from another thread is carried to the user-interface thread
    // while that thread keeps running its loop.
    auto worker = std::make_shared<std::thread>([this] {
      auto visible = platform->window_is_visible(kMainWindow);
      expect("window: question from a worker thread answered", visible && *visible);
    });
    must("maximise accepted", platform->window_maximize(kMainWindow));
    // The delay gives the window manager time to maximise and the worker time to get its answer.
    // The thread sits behind a shared pointer because std::function needs a copyable closure and a
    // thread cannot be copied.
    after(1500, [this, worker] {
      // Joining straight after the start would block the very loop that has to answer the worker.
      // Skipping the join would end the program when the thread object is destroyed.
      worker->join();
      expect("window: maximised", platform->window_is_maximized(kMainWindow).value_or(false));
      std::lock_guard lock(mutex);
      // The program's own name comes first in the handed-over arguments, so the mode word is the
      // second of two.
      expect("single instance: second start handed over its arguments",
             second_args.size() == 2 && second_args[1] == "second",
             second_args.empty() ? "nothing" : second_args.back());
      expect("single instance: second start ended with 0", second_status == 0,
             std::to_string(second_status));
      refuse_close = true;
      must("close accepted", platform->window_close(kMainWindow));
      after(800, [this] { check_refused_close(); });
    });
  }

  // The window must still exist but be hidden, and the handler must have been asked exactly once.
  // If visibility cannot be read, value_or(true) makes the check fail.
  void check_refused_close() {
    expect("window: refused close keeps the window, hidden",
           close_requests == 1 && platform->window_exists(kMainWindow) &&
               !platform->window_is_visible(kMainWindow).value_or(true));
    // Has to be cleared before the second close, or the window would be hidden again and the run
    // would end only by its time limit.
    refuse_close = false;
    must("show accepted", platform->window_show(kMainWindow));
    after(500, [this] {
      must("close accepted", platform->window_close(kMainWindow));
    });  // allowed: the app ends with 0
  }

  // Starts this same program in its "second" mode while the first one is running. That mode's
  // setup fails on purpose, so a status of 0 means the start handed over and ended without running
  // it.
  void start_second() {
    gchar* argv[] = {const_cast<gchar*>(self.c_str()), const_cast<gchar*>("second"), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    // The flag leaves the child to be waited for by the watch below, which could not get its
    // status otherwise.
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                       &error)) {
      expect("single instance: second start spawned", false, error->message);
      g_error_free(error);
      return;
    }
    g_child_watch_add(
        pid,
        [](GPid pid, gint status, gpointer data) {
          auto* self = static_cast<RunCheck*>(data);
          std::lock_guard lock(self->mutex);
          // A failure keeps the raw wait status, in which the exit code is shifted: code 1 shows
          // as 256.
          self->second_status = g_spawn_check_wait_status(status, nullptr) ? 0 : status;
          g_spawn_close_pid(pid);
        },
        this);
  }

  // Fills in the hooks, stays in run_application until the application ends, and then judges the
  // exit status and the recorded window reports.
  int run(int argc, char** argv) {
    adapter::ApplicationHooks hooks;
    hooks.setup = [this](Platform& p) -> Status {
      platform = &p;
      ui_thread = std::this_thread::get_id();
      WindowSpec window = main_window(true);
      window.on_report = [this](const WindowReport& r) {
        std::lock_guard lock(mutex);
        reports.push_back(r);
      };
      window.on_event = [this](const WindowEvent& e) {
        if (e.kind == WindowEventKind::Resized) ++resized;
        if (e.kind == WindowEventKind::CloseRequested) {
          ++close_requests;
          if (refuse_close) {
            // The handler itself hides the window before refusing, which is the state
            // check_refused_close looks for.
            must("hide accepted", platform->window_hide(kMainWindow));
            return CloseDecision::Refuse;
          }
        }
        return CloseDecision::Allow;
      };
      // The window comes first because the view names it as its parent. A failure at any of the
      // creations leaves setup and fails the start.
      if (auto s = p.create_window(window); !s) return s;
      WebViewSpec view;
      view.label = kContentView;
      view.parent_window = kMainWindow;
      view.start_address = top;
      view.bounds = {0, 0, 800, 600};
      view.init_script = "window.__initRan = true;";
      view.on_navigation = [this](const url::Url& u) {
        // Recorded before the answer is given, so a refused navigation is in the list as well.
        // Returning false refuses it.
        on_navigation(u);
        return path_of(u).find("/blocked.html") == std::string::npos;
      };
      view.on_new_window = [this](const url::Url& u) {
        std::lock_guard lock(mutex);
        new_windows.push_back(u.scheme + ":" + path_of(u));
      };
      view.on_title = [this](const std::string& title) {
        std::lock_guard lock(mutex);
        titles.push_back(title);
      };
      view.on_page_load = [this](const std::string& a, PageLoad l) { on_page_load(a, l); };
      // The adapter reloads a view whose web process died when told to.
      view.on_web_process_ended = [](WebProcessEnd) -> std::optional<std::chrono::milliseconds> {
        // Asks for a reload without delay. This brings the packaged page back after the kill;
        // without it the second load would not come.
        return std::chrono::milliseconds{0};
      };
      if (auto s = p.create_webview(view); !s) return s;
      TraySpec tray;
      tray.id = kTrayId;
      tray.tooltip = "adapter check";
      if (auto s = p.create_tray(tray); !s) return s;
      // The first instance has to be running its loop to receive the second start, hence a timer
      // and not a call from within setup.
      after(1000, [this] { start_second(); });
      // The limit for the whole chain, for the case that a page never reports. It has to stay
      // above the sum of the waits, of which the reload alone may take ten seconds.
      after(60000, [this] {
        expect("finished in time", false);
        platform->exit(3);
      });
      return {};
    };
    hooks.on_single_instance = [this](const std::vector<std::string>& args,
                                      const std::string& cwd) {
      std::lock_guard lock(mutex);
      second_args = args;
      expect("single instance: working directory handed over", !cwd.empty(), cwd);
    };
    hooks.on_command = [this](const CallOrigin& o, const std::string& n, const Json& a) {
      return on_command(o, n, a);
    };
    // "steal" is listed although no check wants it answered. Without an entry its refusal could be
    // due to the unknown name and would prove nothing about the frame. "nope" has no entry and
    // serves as the unknown command.
    hooks.command_runs_on = [](const std::string& name) -> std::optional<RunsOn> {
      if (name == "pooled") return RunsOn::TaskPool;
      if (name == "echo" || name == "report" || name == "failing" || name == "steal") {
        return RunsOn::UiThread;
      }
      return std::nullopt;
    };
    int status = adapter::run_application(argc, argv, Environment::process(), hooks);
    expect("exit: closing the last window ends with 0", status == 0, std::to_string(status));

    // What the logic remembers the geometry from: the ordinary size, the
    // maximised state and the window's end.
    using Kind = WindowReport::Kind;
    // Searches all reports, because how many arrive and in which order depends on the window
    // manager. The loop has ended by now, so the list is read without the lock.
    auto seen = [&](auto&& match) { return std::any_of(reports.begin(), reports.end(), match); };
    expect("geometry: the ordinary size reported", seen([](const WindowReport& r) {
             return r.kind == Kind::Configured && !r.maximized && r.inner.width >= 800 &&
                    r.inner.height >= 600;
           }));
    // The final report is left out, so the maximised state must have been reported while the
    // window was still there.
    expect("geometry: the maximised state reported",
           seen([](const WindowReport& r) { return r.kind != Kind::Ended && r.maximized; }));
    expect("geometry: the window's end reported",
           seen([](const WindowReport& r) { return r.kind == Kind::Ended; }));
    return failures == 0 ? 0 : 1;
  }
};

// Creates a shown and a hidden window with the same placement and looks at both two seconds later.
// The callbacks refer to local variables, which works because run_application returns before these
// go out of scope.
int run_geometry(int argc, char** argv) {
  Platform* platform = nullptr;
  adapter::ApplicationHooks hooks;
  hooks.setup = [&](Platform& p) -> Status {
    platform = &p;
    WindowSpec window = main_window(true);
    window.place = [](const DisplayFacts&) {
      WindowPlacement placement;
      placement.inner = Size{900, 650};
      placement.maximize = true;
      return placement;
    };
    if (auto s = p.create_window(window); !s) return s;
    WindowSpec hidden = main_window(false);
    hidden.label = "hidden";
    // The same request to maximise, so the check below shows that applying it does not bring a
    // hidden window up.
    hidden.place = window.place;
    if (auto s = p.create_window(hidden); !s) return s;
    after(2000, [&] {
      expect("geometry: the placement's maximised state applied",
             platform->window_is_maximized(kMainWindow).value_or(false));
      // A failed query counts as visible and so fails the check.
      expect("geometry: a window created hidden stays hidden",
             !platform->window_is_visible("hidden").value_or(true));
      // A status that differs from the ordinary 0, so the check after the loop can tell that this
      // very value was passed through. The mode itself still ends with 0 or 1.
      platform->exit(7);
    });
    return {};
  };
  int status = adapter::run_application(argc, argv, Environment::process(), hooks);
  expect("exit: Platform::exit's status is returned", status == 7, std::to_string(status));
  return failures == 0 ? 0 : 1;
}

// The offline page keeps the failed service address, and the transport's
// scripts run in it: a page call from it must still be refused. The page
// here is a hostile stand-in for the client's own, which calls nothing.
int run_offline(char** argv, const std::string& refused) {
  Platform* platform = nullptr;
  // The client's own retry policy decides what happens after the refused load; only the page it
  // shows is replaced below.
  OfflineRecovery recovery(system_monotonic_clock());
  std::vector<std::string> commands;
  adapter::ApplicationHooks hooks;
  hooks.setup = [&](Platform& p) -> Status {
    platform = &p;
    if (auto s = p.create_window(main_window(true)); !s) return s;
    WebViewSpec view;
    view.label = kContentView;
    view.parent_window = kMainWindow;
    view.start_address = refused;
    view.bounds = {0, 0, 800, 600};
    view.on_recovery = [&](const RecoveryEvent& event) {
      RecoveryAnswer answer = recovery.handle(event);
      // Swaps the page text and leaves the rest of the policy's answer as it is. The page tries
      // one call and reports the outcome through its title, the one channel that does not depend
      // on the bridge under test.
      for (RecoveryRequest& request : answer.requests) {
        request.html =
            "<!doctype html><title>offline</title><script>"
            "if (!window.__brisquel) { document.title = 'absent'; } else {"
            " window.__brisquel.invoke('steal').then("
            "  function () { document.title = 'answered'; },"
            "  function (e) { document.title = 'refused: ' + e; }); }"
            "</script>";
      }
      return answer;
    };
    view.on_title = [&](const std::string& title) {
      // The page's first title, set before its call has settled. Of the later ones only "refused:
      // ..." passes; "absent" and "answered" fail.
      if (title == "offline") return;
      expect("offline page: a page call from it is refused", title.rfind("refused", 0) == 0, title);
      platform->exit(0);
    };
    if (auto s = p.create_webview(view); !s) return s;
    // If no second title comes, for instance because the offline page is never shown, this ends
    // the run as a failure.
    after(30000, [&] {
      expect("offline page: shown and answered in time", false);
      platform->exit(3);
    });
    return {};
  };
  hooks.on_command = [&](const CallOrigin&, const std::string& name, const Json&) -> CommandAnswer {
    commands.push_back(name);
    return Json(nullptr);
  };
  // Every name counts as known, so the refusal cannot be put down to an unknown command.
  hooks.command_runs_on = [](const std::string&) -> std::optional<RunsOn> {
    return RunsOn::UiThread;
  };
  int status = adapter::run_application(1, argv, Environment::process(), hooks);
  // A second view of the same rule: the page was told of a refusal, and no call reached the hook
  // either.
  expect("offline page: no command reached the client", commands.empty());
  return status == 0 && failures == 0 ? 0 : 1;
}

}  // namespace

// Chooses the mode by the first argument; a wrong mode or a wrong number of arguments ends with
// the usage text and 2. Most modes pass an argument count of 1, so the application does not see
// the mode words. "second" passes them all, because the first instance checks that they arrive.
int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "run" && argc == 4) {
    RunCheck check;
    check.self = argv[0];
    // Must equal the address the page commits to, since check_top compares it whole. The query
    // tells the page which origin to load its frame from.
    check.top = std::string(argv[2]) + "/top.html?frame=" + argv[3];
    check.frame_origin = argv[3];
    int app_argc = 1;
    return check.run(app_argc, argv);
  }
  if (mode == "second") {
    adapter::ApplicationHooks hooks;
    // Runs only if the start was not handed over, and then turns it into a failed start.
    hooks.setup = [](Platform&) -> Status { return fail("the second start ran its own setup"); };
    return adapter::run_application(argc, argv, Environment::process(), hooks);
  }
  if (mode == "geometry") return run_geometry(1, argv);
  if (mode == "offline" && argc == 3) return run_offline(argv, argv[2]);
  if (mode == "fail-setup") {
    adapter::ApplicationHooks hooks;
    // The failure comes after a window has been requested, so the start also has to end properly
    // with one already created.
    hooks.setup = [](Platform& p) -> Status {
      (void)p.create_window(main_window(true));
      return fail("deliberate failure");
    };
    return adapter::run_application(1, argv, Environment::process(), hooks);
  }
  std::fprintf(stderr,
               "usage: %s run <top> <frame-origin> | second | geometry | fail-setup | offline "
               "<refused address>\n",
               argv[0]);
  return 2;
}
