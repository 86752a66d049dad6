// The adapter's application: single instance on the session bus, the GTK
// main loop, and the hooks through which the client's logic hears of the
// process's own events: start-up, second starts, page-callable commands and
// the loss of the session bus. Events of one window, web view or tray reach
// the callbacks of its description instead.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/file_downloads.h"
#include "core/app/platform.h"
#include "core/base/files.h"
#include "core/service/commands.h"

namespace brisquel::adapter {

struct ApplicationHooks {
  // Runs once on the user-interface thread before the event loop; a failure
  // ends start-up with "brisquel could not start: " and the reason.
  std::function<Status(Platform&)> setup;
  // A second start handed over its arguments (program name included) and
  // working directory.
  std::function<void(const std::vector<std::string>& args, const std::string& cwd)>
      on_single_instance;
  // A page called a command; origin as the adapter derived it from the engine.
  std::function<CommandAnswer(const CallOrigin& origin, const std::string& name, const Json& args)>
      on_command;
  std::function<std::optional<RunsOn>(const std::string& name)> command_runs_on;
  // The session bus closed, and with it the tray and the single instance.
  std::function<void()> on_session_bus_lost;
  // The engine started a download; nothing (before set-up) cancels it.
  std::function<std::unique_ptr<FileDownload>()> on_download;
  // The event loop ended after a set-up that succeeded, and every window
  // still there reported its end.
  std::function<void()> on_ended;
};

// Runs the client; answers the process's exit status (0 after an ordinary
// exit, 101 after a failed start, with the message already written). `env`
// is the environment main read, the only one the adapter's start-up reads:
// the launch token, the engine's base directories and the sandbox. The web
// engine's set-up and the windows' geometry come from the logic.
int run_application(int argc, char** argv, const Environment& env, ApplicationHooks hooks);

}  // namespace brisquel::adapter
