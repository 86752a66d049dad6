// The application: the shared state registered once by the setup step, the
// page-callable commands, and start-up's own decisions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app/find_in_page.h"
#include "core/app/page_keys.h"
#include "core/app/platform.h"
#include "core/app/settings.h"
#include "core/app/title_bar.h"
#include "core/app/update.h"
#include "core/app/user_preferences.h"
#include "core/app/window_memory.h"
#include "core/base/clock.h"
#include "core/base/files.h"
#include "core/base/guarded.h"
#include "core/service/commands.h"
#include "core/web/crash_backoff.h"
#include "core/web/offline_recovery.h"
#include "core/web/permission_prompts.h"

namespace brisquel {

struct App {
  App(Platform& platform, Environment env) : platform(platform), env(std::move(env)) {}

  Platform& platform;
  Environment env;
  Guarded<Settings> settings;
  Guarded<TitleBarState> title_bar;
  Guarded<std::optional<Available>> available;
  Capabilities capabilities;
  CommandDispatcher commands;
  // The session bus closed and took the tray along; user-interface thread only.
  bool session_bus_lost = false;
  PageZoom zoom;                         // user-interface thread only
  FindInPage find;                       // user-interface thread only
  PermissionPrompts permission_prompts;  // user-interface thread only
  // The content view's offline recovery, from its creation on, with the
  // clock its retry schedule reads; user-interface thread only.
  MonotonicClock clock = system_monotonic_clock();
  std::optional<OfflineRecovery> recovery;
  PreferencesState preferences;  // user-interface thread only
  // The content view's reloads after its web process ended, on the same
  // clock; user-interface thread only.
  std::optional<CrashBackoff> content_crashes;
  // The windows' remembered geometry, read first at set-up and written when
  // the client ends; user-interface thread only.
  WindowMemory window_memory;
  // The engine hands pasted pictures to pages itself; set with the engine.
  bool engine_pastes_images = false;
  // The engine gives a page's drop events the dropped files itself.
  bool engine_drops_files = false;
};

// True when one argument, the program name included, is exactly "--background".
bool start_in_background(const std::vector<std::string>& args);

// Registers the page-callable commands.
void register_commands(App& app);

// The one-time setup on the user-interface thread: settings, title bar state,
// the update slot, the two permission sets, the window and the tray.
Status setup_application(App& app, bool start_in_background);

void on_single_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

// The event loop ended after a set-up that succeeded, and the windows
// reported their end: writes what the client keeps across runs.
void end_application(App& app);

// Ends the client: the tray's "Quit" and Ctrl+Q.
void quit_client(App& app);

// The session bus went away, and with it the tray that could bring a hidden
// window back: a hidden client ends, a visible one keeps serving the site
// and ends when its window is closed, whatever keep_running says.
void on_session_bus_lost(App& app);

}  // namespace brisquel
