// The narrow interface between the client's logic and the desktop. The logic
// (settings, texts, navigation, title bar, update offers, commands) is plain
// C++ over this interface; the GTK/WebKitGTK/GIO adapter implements it, and
// unit tests implement it with a fake.
//
// Threading: every method may be called from any thread. The adapter carries
// window, web view and tray requests to the user-interface thread, and a
// question waits there for its answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/base/url.h"
#include "core/web/context_menu.h"
#include "core/web/dropped_files.h"
#include "core/web/keys.h"
#include "core/web/media_permissions.h"
#include "core/web/offline_recovery.h"
#include "core/web/pasted_image.h"

namespace brisquel {

// Labels of the windows, web views and tray icon.
inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kContentView = "content";
inline constexpr const char* kTitleBarView = "title-bar";
inline constexpr const char* kTrayId = "tray";

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Rect&) const = default;
};

// A 32 x 32 RGBA image, 8 bits per channel, rows top to bottom.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint8_t* rgba = nullptr;
};

enum class WindowEventKind { Resized, ScaleFactorChanged, CloseRequested, Focused, Unfocused };

struct WindowEvent {
  WindowEventKind kind;
};

// What the window event handler tells the adapter about a close request.
enum class CloseDecision { Allow, Refuse };

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

// What the adapter finds of a new window's display before placing it.
struct DisplayFacts {
  int scale = 1;                 // the window's scale factor
  std::vector<Rect> work_areas;  // the monitors', logical pixels
};

// How the adapter places a new window, in logical pixels: nothing set leaves
// the description's size and the desktop's choice of place.
struct WindowPlacement {
  std::optional<Size> inner;
  std::optional<Position> position;
  bool maximize = false;
  bool fullscreen = false;
  bool operator==(const WindowPlacement&) const = default;
};

// What the desktop said of a window: a configure event (its size and place
// changed), a state event, or the window's end (destroyed, or still there
// when the client ends).
struct WindowReport {
  enum class Kind { Configured, StateChanged, Ended };
  Kind kind = Kind::Configured;
  bool maximized = false;
  bool fullscreen = false;
  bool minimized = false;  // Configured
  bool withdrawn = false;  // Configured
  Size inner;              // Configured: logical pixels
  int scale = 1;           // Configured
  // Configured: the outer position in logical pixels; none where the
  // desktop tells no client where its window is (Wayland).
  std::optional<Position> position;
  bool visible = false;   // Ended
  bool decorated = true;  // Ended
};

struct WindowSpec {
  std::string label;
  std::string title;
  Size inner_size;  // logical pixels
  Size min_inner_size;
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
  std::optional<Icon> icon;
  // Every event of the window; the answer counts for a close request only.
  std::function<CloseDecision(const WindowEvent&)> on_event;
  // Asked once while the window is made, before it is shown. Unset: the
  // description's size, the desktop's place.
  std::function<WindowPlacement(const DisplayFacts&)> place;
  // Its configure and state events and its end, as WindowReport says.
  std::function<void(const WindowReport&)> on_report;
};

enum class PageLoad { Started, Finished };

// When a key reaches the logic: on the window before the page saw it, or
// after the page left it unhandled.
enum class KeyMoment { BeforePage, PageLeftIt };

// One step of the wheel over a web view: a notch, or a smooth scroll's delta.
struct WheelStep {
  enum class Kind { NotchUp, NotchDown, Smooth };
  Kind kind = Kind::NotchUp;
  double delta_y = 0.0;  // Smooth only; positive scrolls down
  Modifiers modifiers;
};

// A permission request of a web view's page, numbered by the adapter, which
// holds it until the logic settles it.
struct PermissionAsked {
  std::uint64_t id = 0;
  PermissionKind kind = PermissionKind::Other;
  std::string document_address;  // the committed top-level document's
  bool window_visible = false;
};

// A question for the user about a web view's page, shown modal over its window.
struct QuestionSpec {
  std::string title;
  std::string text;
  std::string deny;  // the buttons' texts
  std::string allow;
  bool operator==(const QuestionSpec&) const = default;
};

// How a question ended: a button, closed without an answer (Escape, the
// window's close button), or gone with its window before anyone answered.
enum class QuestionAnswer { Allow, Deny, Dismissed, Gone };

// Why the engine ended a view's web process.
enum class WebProcessEnd { Crashed, ExceededMemory, ByClient };

// What the logic asks of a web view beyond loading and reloading.
enum class PageAction { ReloadBypassCache, Back, Forward, Print };

// An entry the client adds at the end of a page's context menu.
struct ClientMenuEntry {
  std::string id;
  std::string text;
  bool operator==(const ClientMenuEntry&) const = default;
};

// What the engine's find controller reports on a view: the text found (the
// match selected), not found, or its matches counted (`more`: there were
// more than the count asked to stop at).
struct FindResult {
  enum class Kind { Found, NotFound, Counted };
  Kind kind = Kind::Found;
  std::uint32_t count = 0;  // Counted only
  bool more = false;
};

// A search on a view's page, always ignoring case and wrapping round at
// either end: the first match of a new text, or the one after or before the
// selected match.
enum class FindStep { First, Next, Previous };

struct WebViewSpec {
  std::string label;
  std::string parent_window;
  std::string start_address;
  Rect bounds;  // physical pixels, as webview_set_bounds takes them
  // Runs at the start of every top-level document, before the page's own
  // scripts; never in frames.
  std::string init_script;
  // Every navigation of the view, frames included; false cancels it.
  std::function<bool(const url::Url&)> on_navigation;
  // A page asked for a new window; the adapter never creates one.
  std::function<void(const url::Url&)> on_new_window;
  std::function<void(const std::string& address, PageLoad)> on_page_load;
  std::function<void(const std::string& title)> on_title;
  // The offline recovery: the view's loads, numbered as they start, its
  // top-level navigations, the network, visibility and resume signals, and
  // the recovery's own timer and probe; the answer's requests are carried out
  // in order, its offline page shown in place of the engine's error page.
  // Unset: the engine's error page, and no retries.
  std::function<RecoveryAnswer(const RecoveryEvent&)> on_recovery;
  // The engine's zoom factor the view starts at.
  double zoom_factor = 1.0;
  // Keys and the wheel, for the client's own keys and Ctrl+wheel zoom; true
  // takes the key (or the wheel step) from the page. Unset: the page has them.
  std::function<bool(const KeyPress&, KeyMoment)> on_key;
  std::function<void(const KeyPress&)> on_key_released;
  std::function<bool(const WheelStep&)> on_wheel;
  // Files dropped on the view (from a file manager): their local paths and
  // where the drop landed, in the view's logical pixels. Reported before
  // the engine takes the drop, which it still does.
  std::function<void(const std::vector<std::string>& paths, double x, double y)> on_files_dropped;
  // Permission requests of the page, settled by webview_settle_permission;
  // unset: the adapter denies them. The answer to a question put with
  // webview_ask, and the end of the document that asked (a new one
  // committed, or its web process ended).
  std::function<void(const PermissionAsked&)> on_permission_request;
  std::function<void(QuestionAnswer)> on_question_answered;
  std::function<void()> on_document_gone;
  // The page's context menu, as the engine's actions: the positions of the
  // entries to keep, in order; none, and no menu opens. Unset: the engine's.
  std::function<std::vector<std::size_t>(const std::vector<MenuAction>&)> on_context_menu;
  // The client's own entries after the kept ones (kept: how many), an empty
  // id for a separator; an entry chosen comes to on_client_menu_entry.
  std::function<std::vector<ClientMenuEntry>(std::size_t kept)> client_menu_entries;
  std::function<void(const std::string& id)> on_client_menu_entry;
  // The engine ended the view's web process: the pause after which the view
  // reloads, or none to leave it. Unset: it is left.
  std::function<std::optional<std::chrono::milliseconds>(WebProcessEnd)> on_web_process_ended;
  // What the engine's find controller reports of webview_find and
  // webview_count_matches.
  std::function<void(const FindResult&)> on_find;
};

// The find bar above a window's page: an entry, the match count, previous
// and next buttons and a close button.
struct FindBarSpec {
  std::string window;
  std::string placeholder;
  std::string previous;  // the buttons' tooltips
  std::string next;
  std::string close;
  // The entry's text as it changes (typing, pasting, clearing).
  std::function<void(const std::string& text)> on_text;
  // A key typed in the entry, before the entry sees it; true takes it.
  std::function<bool(const KeyPress&)> on_key;
  enum class Button { Previous, Next, Close };
  std::function<void(Button)> on_button;
};

// What the bar shows beside its entry.
struct FindBarStatus {
  std::string text;         // "3 of 12", "No matches", or empty
  bool no_matches = false;  // the entry shows the text found nothing
  bool can_step = false;    // previous and next have a match to go to
  bool operator==(const FindBarStatus&) const = default;
};

struct MenuItem {
  enum class Kind { Plain, Check, Separator };
  Kind kind = Kind::Plain;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool operator==(const MenuItem&) const = default;
};
using Menu = std::vector<MenuItem>;

enum class MouseButton { Left, Middle, Right, Other };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  bool button_down = false;  // false: the button went up
};

struct TraySpec {
  std::string id;
  std::optional<Icon> icon;
  std::string tooltip;
  Menu menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

enum class AttentionKind { Critical, Informational };

// One row of the preferences window: a switch (value 0 off, 1 on) or a
// choice among texts (value: the chosen one's position).
struct PreferenceRow {
  enum class Kind { Switch, Choice };
  Kind kind = Kind::Switch;
  std::string id;
  std::string title;
  std::string subtitle;              // may be empty
  std::vector<std::string> choices;  // Choice only
  std::size_t value = 0;
  bool enabled = true;
  bool operator==(const PreferenceRow&) const = default;
};

struct PreferenceGroup {
  std::string title;
  std::vector<PreferenceRow> rows;
  bool operator==(const PreferenceGroup&) const = default;
};

// The preferences window: grouped rows, each change reported at once.
struct PreferencesSpec {
  std::string title;
  std::string parent_window;  // transient for it; empty: for none
  std::vector<PreferenceGroup> groups;
  // A row the user changed, with its new value.
  std::function<void(const std::string& row_id, std::size_t value)> on_change;
};

struct WebEngineSpec;  // web_engine.h

// What the machine offers the web engine, as the platform finds it.
struct WebEngineFacts {
  bool gpu_render_node = false;
  // The installed spelling dictionaries, as their language tags ("en_US").
  std::vector<std::string> dictionaries;
  // The engine's version, e.g. 2 and 50.
  unsigned engine_major = 0;
  unsigned engine_minor = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Events reach the callbacks of the description that created their window, web
  // view or tray icon, on the user-interface thread.

  // Windows, addressed by label.
  virtual Status create_window(const WindowSpec& desc) = 0;
  virtual bool window_exists(const std::string& label) = 0;
  virtual Result<Size> window_inner_size(const std::string& label) = 0;  // physical pixels
  virtual Result<bool> window_is_maximized(const std::string& label) = 0;
  virtual Result<bool> window_is_minimized(const std::string& label) = 0;
  virtual Result<bool> window_is_visible(const std::string& label) = 0;
  virtual Result<bool> window_is_focused(const std::string& label) = 0;
  virtual Status window_unminimize(const std::string& label) = 0;
  virtual Status window_show(const std::string& label) = 0;
  virtual Status window_hide(const std::string& label) = 0;
  virtual Status window_focus(const std::string& label) = 0;
  virtual Status window_minimize(const std::string& label) = 0;
  virtual Status window_maximize(const std::string& label) = 0;
  virtual Status window_unmaximize(const std::string& label) = 0;
  // Raises the ordinary close request, which reaches the window event handler.
  virtual Status window_close(const std::string& label) = 0;
  virtual Status window_start_drag(const std::string& label) = 0;
  virtual Status window_request_attention(const std::string& label, AttentionKind kind) = 0;
  // The launcher's count badge; 0 removes it.
  virtual Status window_set_badge(const std::string& label, std::uint32_t count) = 0;

  // Web views, addressed by label.
  virtual Status create_webview(const WebViewSpec& desc) = 0;
  virtual bool webview_exists(const std::string& label) = 0;
  virtual Status webview_set_bounds(const std::string& label, const Rect& physical) = 0;
  virtual Status webview_focus(const std::string& label) = 0;
  // Evaluates a script without awaiting its result.
  virtual Status webview_eval(const std::string& label, const std::string& script) = 0;
  virtual Status webview_navigate(const std::string& label, const std::string& address) = 0;
  virtual Status webview_reload(const std::string& label) = 0;
  // The engine's zoom factor, 1.0 for 100 %.
  virtual Status webview_set_zoom(const std::string& label, double factor) = 0;
  virtual Status webview_page_action(const std::string& label, PageAction action) = 0;
  virtual Status webview_settle_permission(const std::string& label, std::uint64_t id,
                                           bool allowed) = 0;
  // Puts the question up (replacing an open one); the answer comes to the
  // description's on_question_answered.
  virtual Status webview_ask(const std::string& label, const QuestionSpec& question) = 0;
  // Takes the open question down without an answer.
  virtual Status webview_close_question(const std::string& label) = 0;
  // The address of the top-level document the view committed; empty while
  // there is none, or while the client's offline page stands in for it.
  virtual Result<std::string> webview_document_address(const std::string& label) = 0;

  // The clipboard: what it offers, and its picture as PNG bytes. Each answers
  // once, later, on the user-interface thread; not at all once the client is
  // ending.
  virtual void clipboard_offer(std::function<void(const ClipboardOffer&)> on_offer) = 0;
  virtual void clipboard_png(std::function<void(Result<std::string>)> on_png) = 0;

  // A local file, for the files dropped on a view: what it is (links
  // followed), and its bytes, refused past max_bytes.
  virtual Result<LocalFile> local_file(const std::string& path) = 0;
  virtual Result<std::string> read_local_file(const std::string& path, std::size_t max_bytes) = 0;

  // The page's find controller: a search, its matches counted up to
  // `most`, and the end of the search, which takes the highlights away.
  // Outcomes come to the description's on_find.
  virtual Status webview_find(const std::string& label, const std::string& text, FindStep step) = 0;
  virtual Status webview_count_matches(const std::string& label, const std::string& text,
                                       std::uint32_t most) = 0;
  virtual Status webview_find_finish(const std::string& label) = 0;

  // The find bar of the description's window: shows it (or updates the open
  // one's texts) with the keyboard in its entry and the entry's text
  // selected. Placing puts it across the top of the window's inner area at
  // this width and answers the height it takes there (physical pixels).
  virtual Status show_find_bar(const FindBarSpec& desc) = 0;
  virtual Result<std::uint32_t> place_find_bar(const std::string& window, std::uint32_t width) = 0;
  virtual Status set_find_bar_status(const std::string& window, const FindBarStatus& status) = 0;
  virtual Status hide_find_bar(const std::string& window) = 0;

  // The tray icon.
  virtual Status create_tray(const TraySpec& desc) = 0;
  virtual bool tray_exists(const std::string& id) = 0;
  virtual Status tray_set_tooltip(const std::string& id, const std::string& text) = 0;
  virtual Status tray_set_menu(const std::string& id, const Menu& menu) = 0;

  // The content's sound, muted or not.
  virtual Status webview_set_muted(const std::string& label, bool muted) = 0;

  // The preferences window: shows it (transient for the description's parent), or
  // brings the open one forward with the description's values; refresh only sets
  // the open one's values and is nothing without one.
  virtual Status show_preferences(const PreferencesSpec& desc) = 0;
  virtual Status refresh_preferences(const PreferencesSpec& desc) = 0;

  // Calls on_wake once, on the user-interface thread, after the delay (on the
  // monotonic clock); a later wake of the same id replaces it.
  virtual void wake_after(const std::string& id, std::uint32_t seconds,
                          std::function<void()> on_wake) = 0;

  // Desktop services; both return at once and never report their outcome.
  virtual void open_external(const std::string& address) = 0;
  virtual void show_notification(const std::string& title, const std::string& body) = 0;

  // Ends the event loop; the process then ends with this status.
  virtual void exit(int status) = 0;

  // The web engine: what the machine offers it, and its set-up, once,
  // before the first web view (one created earlier gets the engine's
  // defaults, its data in memory and no spelling).
  virtual WebEngineFacts web_engine_facts() = 0;
  virtual void set_up_web_engine(const WebEngineSpec& desc) = 0;
  // Checks spelling in these dictionaries from now on, in every web view;
  // none turns spell checking off.
  virtual Status set_spelling_languages(const std::vector<std::string>& languages) = 0;
};

}  // namespace brisquel
