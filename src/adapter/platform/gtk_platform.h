// The Platform interface on GTK 3, WebKitGTK 4.1 and GIO: the object that
// owns the windows, web views, tray icon and desktop services by label and
// carries every request to the user-interface thread. Its parts live in
// files of their own: window.cpp (windows and their signals),
// window_geometry.cpp (placing a window as told, reporting its geometry), web_view.cpp
// (web views, their signals, the reload after the web process died),
// web_context.cpp and packaged_scheme.cpp (the engine's context and the
// packaged files), command_transport.cpp (page calls), desktop_requests.cpp
// (tray, notifications, badge, the browser), preferences.cpp (the
// preferences window and wake-ups), find_bar.cpp (the find bar and the
// engine's find controller) and lifecycle.cpp (the end of the
// process); media_permission_dialog.cpp, context_menu.cpp,
// spell_checking.cpp and downloads.cpp hook into the web views and the
// context.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "adapter/desktop/desktop_services.h"
#include "adapter/platform/application.h"
#include "adapter/platform/gobject_ptr.h"
#include "adapter/platform/signal_connection.h"
#include "adapter/platform/ui_thread.h"
#include "core/app/platform.h"
#include "core/app/web_engine.h"

namespace brisquel::adapter {

struct PlatformWindow;
struct PlatformWebView;
struct PreferencesWindow;
class DownloadSaver;

class GtkPlatform final : public Platform {
 public:
  GtkPlatform(GtkApplication* app, const ApplicationHooks& hooks, UiThread& ui);
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  Status create_window(const WindowSpec& desc) override;
  bool window_exists(const std::string& label) override;
  Result<Size> window_inner_size(const std::string& label) override;
  Result<bool> window_is_maximized(const std::string& label) override;
  Result<bool> window_is_minimized(const std::string& label) override;
  Result<bool> window_is_visible(const std::string& label) override;
  Result<bool> window_is_focused(const std::string& label) override;
  Status window_unminimize(const std::string& label) override;
  Status window_show(const std::string& label) override;
  Status window_hide(const std::string& label) override;
  Status window_focus(const std::string& label) override;
  Status window_minimize(const std::string& label) override;
  Status window_maximize(const std::string& label) override;
  Status window_unmaximize(const std::string& label) override;
  Status window_close(const std::string& label) override;
  Status window_start_drag(const std::string& label) override;
  Status window_request_attention(const std::string& label, AttentionKind kind) override;
  Status window_set_badge(const std::string& label, std::uint32_t count) override;

  Status create_webview(const WebViewSpec& desc) override;
  bool webview_exists(const std::string& label) override;
  Status webview_set_bounds(const std::string& label, const Rect& physical) override;
  Status webview_focus(const std::string& label) override;
  Status webview_eval(const std::string& label, const std::string& script) override;
  Status webview_navigate(const std::string& label, const std::string& address) override;
  Status webview_reload(const std::string& label) override;
  Status webview_set_zoom(const std::string& label, double factor) override;
  Status webview_page_action(const std::string& label, PageAction action) override;
  Status webview_settle_permission(const std::string& label, std::uint64_t id,
                                   bool allowed) override;
  Status webview_ask(const std::string& label, const QuestionSpec& question) override;
  Status webview_close_question(const std::string& label) override;
  Result<std::string> webview_document_address(const std::string& label) override;
  void clipboard_offer(std::function<void(const ClipboardOffer&)> on_offer) override;
  void clipboard_png(std::function<void(Result<std::string>)> on_png) override;
  Result<LocalFile> local_file(const std::string& path) override;
  Result<std::string> read_local_file(const std::string& path, std::size_t max_bytes) override;

  Status webview_find(const std::string& label, const std::string& text, FindStep step) override;
  Status webview_count_matches(const std::string& label, const std::string& text,
                               std::uint32_t most) override;
  Status webview_find_finish(const std::string& label) override;
  Status show_find_bar(const FindBarSpec& desc) override;
  Result<std::uint32_t> place_find_bar(const std::string& window, std::uint32_t width) override;
  Status set_find_bar_status(const std::string& window, const FindBarStatus& status) override;
  Status hide_find_bar(const std::string& window) override;
  Status create_tray(const TraySpec& desc) override;
  bool tray_exists(const std::string& id) override;
  Status tray_set_tooltip(const std::string& id, const std::string& text) override;
  Status tray_set_menu(const std::string& id, const Menu& menu) override;

  void open_external(const std::string& address) override;
  void show_notification(const std::string& title, const std::string& body) override;
  void exit(int status) override;

  Status webview_set_muted(const std::string& label, bool muted) override;
  Status show_preferences(const PreferencesSpec& desc) override;
  Status refresh_preferences(const PreferencesSpec& desc) override;
  void wake_after(const std::string& id, std::uint32_t seconds,
                  std::function<void()> on_wake) override;
  WebEngineFacts web_engine_facts() override;
  void set_up_web_engine(const WebEngineSpec& desc) override;
  Status set_spelling_languages(const std::vector<std::string>& languages) override;

  // For the application, on the user-interface thread.
  int exit_status() const { return exit_status_; }
  // Waits until no command runs on the task pool any more.
  void wait_for_tasks();
  // Reports the end of every window still there, for the geometry the logic
  // keeps.
  void report_window_ends();
  // Destroys every window, web view and tray without reporting events.
  void tear_down();

 private:
  friend struct WindowSignals;
  friend struct WebViewSignals;
  friend struct CommandTransport;
  friend struct ClipboardAnswers;

  PlatformWindow* find_window(const std::string& label);
  PlatformWebView* find_webview(const std::string& label);
  WebKitWebContext* web_context();
  GDBusConnection* session_bus();
  void quit(int status);

  // window.cpp
  void window_event(PlatformWindow& window, WindowEventKind kind);
  void window_destroyed(PlatformWindow& window);
  // window_geometry.cpp
  void place_window(const WindowSpec& desc, GtkWindow* gtk_window);
  void report_configured(PlatformWindow& window);
  void report_end(PlatformWindow& window, bool visible);
  // command_transport.cpp
  void command_message(PlatformWebView& view, JSCValue* message, WebKitScriptMessageReply* reply);
  void task_started();
  void task_finished();

  // Runs f on the user-interface thread; a request that arrives after the
  // loop ended fails (or answers false).
  template <class T, class F>
  T on_ui(F&& f) {
    if constexpr (std::is_same_v<T, bool>) {
      return ui_.call<bool>(std::forward<F>(f), false);
    } else {
      return ui_.call<T>(std::forward<F>(f), T(fail("the application has ended")));
    }
  }

  GtkApplication* app_;
  const ApplicationHooks& hooks_;
  UiThread& ui_;
  std::string private_world_;
  WebEngineSpec engine_;
  GObjectPtr<WebKitWebContext> context_;
  // Web views keep the context, and its downloads, beyond the platform;
  // the downloads' logic reports to the platform, so it ends first (in
  // tear_down).
  std::unique_ptr<DownloadSaver> downloads_;
  std::map<std::string, std::unique_ptr<PlatformWindow>> windows_;
  std::map<std::string, std::unique_ptr<PlatformWebView>> webviews_;
  std::map<std::string, std::unique_ptr<StatusNotifierTray>> trays_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<LauncherBadge> badge_;
  // preferences.cpp: the preferences window, and the logic's wake-ups.
  struct Wake {
    SourceId source;
    std::function<void()> on_wake;
  };
  std::map<std::string, std::unique_ptr<Wake>> wakes_;
  std::unique_ptr<PreferencesWindow, void (*)(PreferencesWindow*)> preferences_{nullptr, nullptr};
  int exit_status_ = 0;
  bool quitting_ = false;
  // clipboard.cpp: the clipboard's answers hold it weakly, and come to
  // nothing once the platform has gone.
  std::shared_ptr<GtkPlatform*> clipboard_owner_;

  std::mutex tasks_mutex_;
  std::condition_variable tasks_done_;
  int tasks_running_ = 0;
};

}  // namespace brisquel::adapter
