// A platform that records every request and answers from settable state, so
// the client's logic can be tested without a display.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/platform.h"
#include "core/app/web_engine.h"

namespace brisquel::testing {

// Windows, web views, trays and files live in public maps keyed by label, id or path, which a test
// sets and reads directly. Most actions first append a line to `calls`, then fail on an unknown
// label or a raised fail flag, and only then change state, so a refused request still shows in the
// log. Clipboard, wake, window and find callbacks are stored, not run; the test fires them later
// through methods such as answer_offer, fire_wake, window_event and find_outcome. A new window's
// placement callback is the exception: create_window runs it at once.
class FakePlatform : public Platform {
 public:
  // The defaults describe a shown, focused window, so a test can add one with `windows["x"]`
  // alone, without going through create_window.
  struct WindowState {
    bool visible = true;
    bool focused = true;
    bool maximized = false;
    bool minimized = false;
    bool hidden_by_request = false;
    Size inner{1200, 820};
    bool fail_queries = false;  // every question about the window fails
    // Raised by an attention request of either kind. Focusing the window does not lower it again.
    bool urgent = false;
    std::uint32_t badge = 0;
  };

  // No method here erases an entry: window_close only records the request, so a closed window
  // still exists until the test removes it.
  std::map<std::string, WindowState> windows;
  std::map<std::string, WebViewSpec> webviews;
  std::map<std::string, Rect> bounds;
  std::map<std::string, double> zoom;                   // the factor last set on each view
  std::vector<std::pair<std::uint64_t, bool>> settled;  // permission requests, in order
  std::vector<QuestionSpec> questions;                  // every question put up
  // One flag for all views: any question put up sets it and any close request clears it.
  bool question_open = false;
  std::map<std::string, TraySpec> trays;
  std::vector<std::string> calls;   // "op label [detail]" in order
  std::vector<std::string> opened;  // addresses handed to the desktop
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::string> evaluated;  // "label|script"
  // The committed document of each view; empty: none, or the offline page.
  std::map<std::string, std::string> documents;
  // Clipboard questions still waiting for an answer, the oldest in front.
  std::vector<std::function<void(const ClipboardOffer&)>> offer_asks;
  std::vector<std::function<void(Result<std::string>)>> png_asks;
  // The local files, by path, with their bytes; any other path is missing.
  std::map<std::string, std::pair<LocalFile, std::string>> local_files;
  // Stays -1 until exit is called. That call returns here, so the test goes on and can read the
  // status.
  int exit_status = -1;
  WebEngineFacts engine_facts;
  // Every set-up of the web engine, in order.
  std::vector<WebEngineSpec> engine_setups;
  // Every change of the spelling languages after the set-up, in order.
  std::vector<std::vector<std::string>> spelling_changes;
  bool fail_spelling = false;
  // The size a new window gets from a remembered geometry instead of its description.
  std::optional<Size> restored_inner;
  // What a new window's placement is decided from, and what was decided.
  DisplayFacts display{1, {Rect{0, 0, 1920, 1080}}};
  // Filled only for windows whose description carries a `place` callback.
  std::map<std::string, WindowPlacement> placements;
  bool fail_create_window = false;
  bool fail_create_webview = false;
  bool fail_create_tray = false;
  // Creation has its own flags above. Badge and attention requests count as actions and fail too.
  bool fail_window_ops = false;  // window actions (not questions) fail

  // The tray must exist: `at` throws for an unknown id instead of adding an empty tray.
  std::string tooltip(const std::string& id = kTrayId) { return trays.at(id).tooltip; }

  // Delivers a window event the way the adapter does: to the callback of
  // the description that created the window.
  CloseDecision window_event(const std::string& label, WindowEventKind kind) {
    // The search runs in creation order and stops at the first description with this label and a
    // callback. The decision is only handed back to the test; the window's state stays as it was.
    for (const WindowSpec& created : created_windows) {
      if (created.label == label && created.on_event) return created.on_event(WindowEvent{kind});
    }
    return CloseDecision::Allow;
  }
  Menu menu(const std::string& id = kTrayId) { return trays.at(id).menu; }
  // Delivers a configure, state or end report the way the adapter does.
  void window_report(const std::string& label, const WindowReport& report) {
    // Unlike window_event, this does not stop at the first match: if a label was created twice,
    // both descriptions get the report.
    for (const WindowSpec& created : created_windows) {
      if (created.label == label && created.on_report) created.on_report(report);
    }
  }

  Status create_window(const WindowSpec& desc) override {
    // Logged before the refusal, so a test can tell a refused attempt from one never made.
    log("create_window " + desc.label);
    if (fail_create_window) return fail("window refused");
    WindowState state;
    state.visible = desc.visible;
    // A window created hidden starts without focus as well.
    state.focused = desc.visible;
    state.inner = restored_inner.value_or(desc.inner_size);
    // The callback decides from `display`, which the test sets beforehand. Only the maximize part
    // reaches the window's state; the whole decision is kept in `placements`.
    if (desc.place) {
      placements[desc.label] = desc.place(display);
      state.maximized = placements[desc.label].maximize;
    }
    windows[desc.label] = state;
    // The whole description is kept because its callbacks are what window_event and window_report
    // call later.
    created_windows.push_back(desc);
    return {};
  }
  bool window_exists(const std::string& label) override { return windows.count(label) > 0; }
  Result<Size> window_inner_size(const std::string& label) override {
    // Null means either an unknown window or one with fail_queries set; the caller gets the same
    // failure for both.
    auto* w = query(label);
    if (!w) return fail("no window");
    return w->inner;
  }
  Result<bool> window_is_maximized(const std::string& label) override {
    auto* w = query(label);
    if (!w) return fail("no window");
    return w->maximized;
  }
  Result<bool> window_is_minimized(const std::string& label) override {
    auto* w = query(label);
    if (!w) return fail("no window");
    return w->minimized;
  }
  Result<bool> window_is_visible(const std::string& label) override {
    auto* w = query(label);
    if (!w) return fail("no window");
    return w->visible;
  }
  Result<bool> window_is_focused(const std::string& label) override {
    auto* w = query(label);
    if (!w) return fail("no window");
    return w->focused;
  }
  Status window_unminimize(const std::string& l) override {
    return act("unminimize", l, [](WindowState& w) { w.minimized = false; });
  }
  // Showing does not give focus back: after hide and then show, a window is visible but not
  // focused until window_focus is called.
  Status window_show(const std::string& l) override {
    return act("show", l, [](WindowState& w) { w.visible = true; });
  }
  Status window_hide(const std::string& l) override {
    return act("hide", l, [](WindowState& w) {
      w.visible = false;
      w.focused = false;
    });
  }
  Status window_focus(const std::string& l) override {
    return act("focus", l, [](WindowState& w) { w.focused = true; });
  }
  Status window_minimize(const std::string& l) override {
    return act("minimize", l, [](WindowState& w) { w.minimized = true; });
  }
  Status window_maximize(const std::string& l) override {
    return act("maximize", l, [](WindowState& w) { w.maximized = true; });
  }
  Status window_unmaximize(const std::string& l) override {
    return act("unmaximize", l, [](WindowState& w) { w.maximized = false; });
  }
  // Does nothing to the state. A test that wants the close to take its course delivers the event
  // itself through window_event.
  Status window_close(const std::string& l) override {
    return act("close", l, [](WindowState&) {});
  }
  Status window_start_drag(const std::string& l) override {
    return act("drag", l, [](WindowState&) {});
  }
  Status window_request_attention(const std::string& l, AttentionKind kind) override {
    // The kind survives only in the log entry, as in "attention critical main"; the state just
    // turns urgent.
    return act(
        kind == AttentionKind::Informational ? "attention informational" : "attention critical", l,
        [](WindowState& w) { w.urgent = true; });
  }
  Status window_set_badge(const std::string& l, std::uint32_t count) override {
    // The count is part of the operation's name, so 3 on "main" is logged as "badge 3 main", and a
    // forced failure reads "badge 3 failed".
    return act("badge " + std::to_string(count), l, [count](WindowState& w) { w.badge = count; });
  }

  Status create_webview(const WebViewSpec& desc) override {
    log("create_webview " + desc.label);
    if (fail_create_webview) return fail("web view refused");
    webviews[desc.label] = desc;
    documents[desc.label] = desc.start_address;  // as if its first page committed at once
    return {};
  }
  bool webview_exists(const std::string& label) override { return webviews.count(label) > 0; }
  Status webview_set_bounds(const std::string& label, const Rect& r) override {
    log("bounds " + label);
    if (!webview_exists(label)) return fail("no web view");
    bounds[label] = r;
    return {};
  }
  Status webview_focus(const std::string& label) override {
    log("webview_focus " + label);
    return webview_exists(label) ? Status{} : Status{fail("no web view")};
  }
  Status webview_eval(const std::string& label, const std::string& script) override {
    log("eval " + label);
    if (!webview_exists(label)) return fail("no web view");
    evaluated.push_back(label + "|" + script);
    return {};
  }
  // Only recorded: `documents` keeps the old address until the test changes it, as a page that has
  // not committed yet would.
  Status webview_navigate(const std::string& label, const std::string& address) override {
    log("navigate " + label + " " + address);
    return webview_exists(label) ? Status{} : Status{fail("no web view")};
  }
  Status webview_reload(const std::string& label) override {
    log("reload " + label);
    return webview_exists(label) ? Status{} : Status{fail("no web view")};
  }

  Status webview_set_zoom(const std::string& label, double factor) override {
    // Logged as a whole percentage, so entries compare exactly. The added half rounds to the
    // nearest: 1.15 * 100 comes out just below 115 in floating point, and the bare cast would log
    // 114.
    log("zoom " + label + " " + std::to_string(static_cast<int>(factor * 100 + 0.5)));
    if (!webview_exists(label)) return fail("no web view");
    zoom[label] = factor;
    return {};
  }
  Status webview_page_action(const std::string& label, PageAction action) override {
    // Indexed by the action's numeric value, so the names must stay in the order of PageAction.
    static constexpr const char* kNames[] = {"reload_bypass_cache", "back", "forward", "print"};
    log(std::string(kNames[static_cast<int>(action)]) + " " + label);
    return webview_exists(label) ? Status{} : Status{fail("no web view")};
  }

  Status webview_settle_permission(const std::string& label, std::uint64_t id,
                                   bool allowed) override {
    log(std::string(allowed ? "allow " : "deny ") + label + " " + std::to_string(id));
    if (!webview_exists(label)) return fail("no web view");
    // Holds only answers given to an existing view; an answer to an unknown one appears in `calls`
    // alone.
    settled.emplace_back(id, allowed);
    return {};
  }
  Status webview_ask(const std::string& label, const QuestionSpec& question) override {
    log("ask " + label);
    if (!webview_exists(label)) return fail("no web view");
    questions.push_back(question);
    question_open = true;
    return {};
  }
  Status webview_close_question(const std::string& label) override {
    log("close_question " + label);
    // Cleared before the view is checked, so the question counts as closed even when the call
    // reports a failure.
    question_open = false;
    return webview_exists(label) ? Status{} : Status{fail("no web view")};
  }
  Result<std::string> webview_document_address(const std::string& label) override {
    if (!webview_exists(label)) return fail("no web view");
    // A view the test put into `webviews` by hand has no entry yet and yields an empty address.
    return documents[label];
  }
  // The callback is only queued, so the client has to cope with an answer that comes after this
  // call returned, or never.
  void clipboard_offer(std::function<void(const ClipboardOffer&)> on_offer) override {
    log("clipboard_offer");
    offer_asks.push_back(std::move(on_offer));
  }
  void clipboard_png(std::function<void(Result<std::string>)> on_png) override {
    log("clipboard_png");
    png_asks.push_back(std::move(on_png));
  }
  Result<LocalFile> local_file(const std::string& path) override {
    auto it = local_files.find(path);
    if (it == local_files.end()) return fail("no file " + path);
    return it->second.first;
  }
  Result<std::string> read_local_file(const std::string& path, std::size_t max_bytes) override {
    log("read_local_file " + path);
    auto it = local_files.find(path);
    if (it == local_files.end()) return fail("no file " + path);
    // The kind is checked before the size, so an oversized non-regular file reports its kind. The
    // size is that of the stored bytes, and the limit itself is allowed: with max_bytes 4, "1234"
    // is read and "12345" refused.
    if (it->second.first.kind != LocalFile::Kind::Regular) return fail("not a regular file");
    if (it->second.second.size() > max_bytes) return fail("too large");
    return it->second.second;
  }
  // Answers the oldest open clipboard question, as the adapter would later.
  bool answer_offer(const ClipboardOffer& offer) {
    // False tells the test that the client had asked nothing.
    if (offer_asks.empty()) return false;
    // Moved out and erased before it runs, so a callback that asks again joins the queue cleanly
    // and waits for the next answer.
    auto ask = std::move(offer_asks.front());
    offer_asks.erase(offer_asks.begin());
    ask(offer);
    return true;
  }
  bool answer_png(Result<std::string> png) {
    if (png_asks.empty()) return false;
    auto ask = std::move(png_asks.front());
    png_asks.erase(png_asks.begin());
    ask(std::move(png));
    return true;
  }

  Status webview_find(const std::string& label, const std::string& text, FindStep step) override {
    // Indexed by the step's numeric value; the order must match FindStep.
    static constexpr const char* kSteps[] = {"first", "next", "previous"};
    log("find " + label + " " + kSteps[static_cast<int>(step)] + " " + text);
    return webview_exists(label) ? Status{} : Status{fail("no web view")};
  }
  Status webview_count_matches(const std::string& label, const std::string& text,
                               std::uint32_t most) override {
    // No count is returned here. The test supplies the outcome through find_outcome.
    log("count " + label + " " + text + " " + std::to_string(most));
    return webview_exists(label) ? Status{} : Status{fail("no web view")};
  }
  Status webview_find_finish(const std::string& label) override {
    log("find_finish " + label);
    return webview_exists(label) ? Status{} : Status{fail("no web view")};
  }
  Status show_find_bar(const FindBarSpec& desc) override {
    log("show_find_bar " + desc.window);
    if (!window_exists(desc.window)) return fail("no window");
    find_bar = desc;
    find_bar_open = true;
    return {};
  }
  Result<std::uint32_t> place_find_bar(const std::string& window, std::uint32_t width) override {
    log("place_find_bar " + window + " " + std::to_string(width));
    if (!find_bar_open) return fail("no find bar");
    // The width goes only into the log; the height is whatever the test left in find_bar_height.
    return find_bar_height;
  }
  Status set_find_bar_status(const std::string& window, const FindBarStatus& status) override {
    // Not logged, so status updates don't disturb tests that compare `calls`; the latest one is in
    // find_bar_status.
    if (!find_bar_open) return fail("no find bar on " + window);
    find_bar_status = status;
    return {};
  }
  Status hide_find_bar(const std::string& window) override {
    log("hide_find_bar " + window);
    // `find_bar` keeps the last description, so whether the bar is open must be read from this
    // flag. Hiding a bar that isn't open succeeds.
    find_bar_open = false;
    return {};
  }
  // Reports an outcome of the engine's find controller on the content view.
  void find_outcome(FindResult::Kind kind, std::uint32_t count = 0, bool more = false) {
    // Needs the content view to have been created with its on_find callback; `at` throws if the
    // view is missing.
    webviews.at(kContentView).on_find(FindResult{kind, count, more});
  }

  Status create_tray(const TraySpec& desc) override {
    log("create_tray " + desc.id);
    if (fail_create_tray) return fail("no tray");
    trays[desc.id] = desc;
    return {};
  }
  bool tray_exists(const std::string& id) override { return trays.count(id) > 0; }
  Status tray_set_tooltip(const std::string& id, const std::string& text) override {
    if (!tray_exists(id)) return fail("no tray");
    trays[id].tooltip = text;
    return {};
  }
  Status tray_set_menu(const std::string& id, const Menu& menu) override {
    log("tray_set_menu " + id);
    if (!tray_exists(id)) return fail("no tray");
    trays[id].menu = menu;
    return {};
  }

  void open_external(const std::string& address) override {
    log("open_external " + address);
    opened.push_back(address);
  }
  WebEngineFacts web_engine_facts() override { return engine_facts; }
  void set_up_web_engine(const WebEngineSpec& desc) override {
    log("set_up_web_engine");
    engine_setups.push_back(desc);
  }
  Status set_spelling_languages(const std::vector<std::string>& languages) override {
    log("set_spelling_languages");
    // A refused change is logged but not added to spelling_changes, which lists accepted ones
    // only.
    if (fail_spelling) return fail("spelling failed");
    spelling_changes.push_back(languages);
    return {};
  }
  void show_notification(const std::string& title, const std::string& body) override {
    log("notification");
    notifications.emplace_back(title, body);
  }
  void exit(int status) override { exit_status = status; }

  Status webview_set_muted(const std::string& label, bool muted) override {
    log(std::string(muted ? "mute " : "unmute ") + label);
    if (!webview_exists(label)) return fail("no web view");
    // The parameter hides the member of the same name, hence `this->`.
    this->muted[label] = muted;
    return {};
  }
  Status show_preferences(const PreferencesSpec& desc) override {
    log("show_preferences " + desc.parent_window);
    preferences = desc;
    return {};
  }
  Status refresh_preferences(const PreferencesSpec& desc) override {
    // With no window open there is nothing to refresh: the call succeeds, leaves no log entry and
    // does not open one.
    if (!preferences) return {};
    log("refresh_preferences");
    preferences = desc;
    return {};
  }
  void wake_after(const std::string& id, std::uint32_t seconds,
                  std::function<void()> on_wake) override {
    log("wake_after " + id + " " + std::to_string(seconds));
    // One wake per id: asking again replaces the pending callback and its delay, so the earlier
    // one can no longer fire.
    wakes[id] = {seconds, std::move(on_wake)};
  }
  // Fires the pending wake of id, as the adapter's timer would.
  bool fire_wake(const std::string& id) {
    auto found = wakes.find(id);
    if (found == wakes.end()) return false;
    // Taken out of the map before it runs, so a callback may call wake_after with its own id and
    // the new wake survives.
    auto wake = std::move(found->second.second);
    wakes.erase(found);
    wake();
    return true;
  }
  // The open preferences window's row, by id; null when none.
  const PreferenceRow* preference_row(const std::string& id) const {
    // The pointer reaches into `preferences` and is valid only until the next show or refresh
    // replaces it.
    if (!preferences) return nullptr;
    for (const auto& group : preferences->groups) {
      for (const auto& row : group.rows) {
        if (row.id == id) return &row;
      }
    }
    return nullptr;
  }

  std::map<std::string, bool> muted;
  std::optional<FindBarSpec> find_bar;  // as last shown
  bool find_bar_open = false;
  FindBarStatus find_bar_status;
  std::uint32_t find_bar_height = 46;
  std::optional<PreferencesSpec> preferences;  // the open window, as last shown
  std::map<std::string, std::pair<std::uint32_t, std::function<void()>>> wakes;

  std::vector<WindowSpec> created_windows;

 private:
  void log(std::string entry) { calls.push_back(std::move(entry)); }
  // For questions only: actions look the window up themselves, so they still work while
  // fail_queries is set.
  WindowState* query(const std::string& label) {
    auto it = windows.find(label);
    if (it == windows.end() || it->second.fail_queries) return nullptr;
    return &it->second;
  }
  // Carries out a window action: log, look up, then apply `f`. A missing window is reported ahead
  // of fail_window_ops, and `f` runs only when neither stops it, so a failed action leaves the
  // state untouched.
  template <class F>
  Status act(const std::string& op, const std::string& label, F f) {
    log(op + " " + label);
    auto it = windows.find(label);
    if (it == windows.end()) return fail("no window");
    if (fail_window_ops) return fail(op + " failed");
    f(it->second);
    return {};
  }
};

}  // namespace brisquel::testing
