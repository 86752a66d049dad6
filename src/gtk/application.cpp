// The adapter's application: registration as the single instance, the
// command-line handover of a second start, the set-up step and the main loop.
#include "gtk/application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/packaged.h"
#include "core/report.h"
#include "gtk/color_scheme_portal.h"
#include "gtk/gobject_ptr.h"
#include "gtk/gtk_platform.h"
#include "gtk/ui_thread.h"

namespace brisquel::gtk {
namespace {

constexpr int kStartFailure = 101;

void report_start_failure(const std::string& reason) {
  std::fprintf(stderr, "brisquel could not start: %s\n", reason.c_str());
}

struct Run {
  const ApplicationHooks* hooks = nullptr;
  GtkPlatform* platform = nullptr;
  bool started = false;
  bool start_failed = false;
};

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  StrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv.get()[i] ? argv.get()[i] : "");
  return args;
}

// Runs in the primary instance for its own command line and for every later
// start, which hands its arguments over and then ends.
int on_command_line(GApplication* app, GApplicationCommandLine* command_line,
                    gpointer data) noexcept {
  auto* run = static_cast<Run*>(data);
  if (g_application_command_line_get_is_remote(command_line)) {
    if (run->started && run->hooks->on_single_instance) {
      const char* cwd = g_application_command_line_get_cwd(command_line);
      run->hooks->on_single_instance(arguments_of(command_line), cwd ? cwd : "");
    }
    return 0;
  }
  if (run->started || run->start_failed) return 0;
  Status setup = run->hooks->setup ? run->hooks->setup(*run->platform) : Status{};
  if (!setup) {
    report_start_failure(setup.reason());
    run->start_failed = true;
    run->platform->tear_down();
    g_application_quit(app);
    return kStartFailure;
  }
  run->started = true;
  // The application lives until it is told to exit or its last window
  // closes, not merely while GTK counts windows: a hidden window or the tray
  // alone keeps it running.
  g_application_hold(app);
  return 0;
}

void session_bus_closed(ApplicationHooks* hooks) noexcept {
  report::warning("the session bus closed");
  if (hooks->on_session_bus_lost) hooks->on_session_bus_lost();
}

}  // namespace

int run_application(int argc, char** argv, ApplicationHooks hooks) {
  g_set_prgname(std::string(kProductName).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    report_start_failure("no display");
    return kStartFailure;
  }
  const std::string id(kIdentifier);
  auto app = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  GApplication* gapp = G_APPLICATION(app.get());

  // Registration on the session bus is what makes the instance unique; a
  // missing bus is a failure to start, not a silent second instance.
  ErrorPtr error;
  if (!g_application_register(gapp, nullptr, out(error))) {
    report_start_failure(error_text(error, "no session bus"));
    return kStartFailure;
  }
  // Without a session bus GApplication quietly runs as one instance among
  // many; the client instead refuses to start, as it could neither stay
  // single nor show its tray icon.
  if (!g_application_get_dbus_connection(gapp)) {
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    report_start_failure(error_text(error, "no session bus"));
    return kStartFailure;
  }
  if (g_application_get_is_remote(gapp)) {
    // Hands the arguments and working directory to the running instance.
    return g_application_run(gapp, argc, argv);
  }

  UiThread ui;
  auto platform = std::make_unique<GtkPlatform>(app.get(), hooks, ui);
  Run run;
  run.hooks = &hooks;
  run.platform = platform.get();
  SignalConnection command_line(
      gapp, g_signal_connect(gapp, "command-line", G_CALLBACK(on_command_line), &run));
  // By default GLib ends the process with SIGTERM when the session bus goes
  // away, before the geometry is saved; the client instead ends in order.
  GDBusConnection* bus = g_application_get_dbus_connection(gapp);
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  SignalConnection bus_closed(
      bus, g_signal_connect_swapped(bus, "closed", G_CALLBACK(&session_bus_closed), &hooks));
  const auto color_scheme = follow_desktop_color_scheme(bus);
  g_application_run(gapp, argc, argv);

  // Requests still on their way from other threads fail from here on, so a
  // command on the task pool cannot wait for a loop that has ended.
  ui.close();
  platform->wait_for_tasks();
  if (run.start_failed) {
    platform.reset();
    return kStartFailure;
  }
  platform->save_window_states();
  const int status = platform->exit_status();
  platform.reset();
  g_application_release(gapp);
  return status;
}

}  // namespace brisquel::gtk
