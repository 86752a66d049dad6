// Entry point: resolves the service address, reads the command line, and
// hands the client's logic to the desktop adapter.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "adapter/platform/application.h"
#include "core/app/app.h"
#include "core/app/file_downloads.h"
#include "core/app/preferences_window.h"
#include "core/base/base_directory_variables.h"
#include "core/base/report.h"
#include "core/service/navigation.h"

int main(int argc, char** argv) {
  using namespace brisquel;

  // Before any library reads them, and before the engine's processes
  // inherit them.
  drop_unusable_base_directory_variables();

  // An unusable built-in address stops the client before anything exists.
  if (auto service = service_address(); !service) {
    // The one start failure that is not prefixed: the address is the builder's
    // mistake, not a failure of this start.
    std::fprintf(stderr, "BRISQUEL_URL is not a valid address: %s\n", service.reason().c_str());
    return report::kStartFailureStatus;
  }

  const std::vector<std::string> args(argv, argv + argc);
  const bool background = start_in_background(args);

  // The one reading of the process's environment: the adapter's start-up
  // and the application get it from here.
  const Environment env = Environment::process();
  std::unique_ptr<App> app;
  adapter::ApplicationHooks hooks;
  hooks.setup = [&](Platform& platform) -> Status {
    app = std::make_unique<App>(platform, env);
    register_commands(*app);
    app->preferences.installed_binary = BRISQUEL_INSTALLED_BINARY;
    if (auto set_up = setup_application(*app, background); !set_up) return set_up;
    // Beside --background only the preferences come up: the user asked for
    // them and not for the window, which stays in the tray as in any
    // background start.
    if (asks_for_preferences(args)) open_preferences(*app);
    return {};
  };
  hooks.on_single_instance = [&](const std::vector<std::string>& second_args,
                                 const std::string& cwd) {
    if (app) on_single_instance(*app, second_args, cwd);
  };
  hooks.on_command = [&](const CallOrigin& origin, const std::string& name,
                         const Json& call_args) -> CommandAnswer {
    if (!app) return fail("the client is not ready");
    return app->commands.call(app->capabilities, origin, name, call_args);
  };
  hooks.command_runs_on = [&](const std::string& name) -> std::optional<RunsOn> {
    return app ? app->commands.runs_on(name) : std::nullopt;
  };
  hooks.on_session_bus_lost = [&] {
    if (app) on_session_bus_lost(*app);
  };
  hooks.on_download = [&]() -> std::unique_ptr<FileDownload> {
    return app ? start_download(*app) : nullptr;
  };
  hooks.on_ended = [&] {
    if (app) end_application(*app);
  };
  return adapter::run_application(argc, argv, env, std::move(hooks));
}
