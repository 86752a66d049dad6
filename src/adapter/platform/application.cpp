// The adapter's application: registration as the single instance, the
// command-line handover of a second start (with its activation token), the
// set-up step and the main loop.
#include "adapter/platform/application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "adapter/desktop/color_scheme_portal.h"
#include "adapter/platform/activation_token.h"
#include "adapter/platform/gobject_ptr.h"
#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/sandbox_probe.h"
#include "adapter/platform/signal_connection.h"
#include "adapter/platform/ui_thread.h"
#include "adapter/web/web_context.h"
#include "core/app/activation.h"
#include "core/app/start_gates.h"
#include "core/base/files.h"
#include "core/base/report.h"
#include "core/service/packaged.h"

namespace brisquel::adapter {
namespace {

// The refusal in a dialog, for a person who started the client from the
// menu and sees no standard error; returns when it is closed.
void show_sandbox_refusal(const SandboxRefusal& refusal) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_NONE, "%s", refusal.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", refusal.body.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), refusal.close.c_str(), GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  gtk_window_set_title(GTK_WINDOW(dialog), refusal.title.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(dialog), std::string(kIdentifier).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// Carries out the sandbox gate: where the sandbox cannot be set up the start
// ends here, before any web process, saying why on standard error and on
// screen.
bool web_sandbox_ready(const Environment& env) {
  MachineSandboxProbe probe;
  const gint64 started = g_get_monotonic_time();
  const SandboxGate gate = sandbox_gate(env, probe);
  report::debug("the sandbox probe took " +
                std::to_string((g_get_monotonic_time() - started) / 1000) + " ms");
  if (gate.warning) report::warning(*gate.warning);
  if (!gate.refusal) return true;
  report::start_failure(gate.refusal->reason);
  std::fprintf(stderr, "%s\n", gate.refusal->advice.c_str());
  show_sandbox_refusal(*gate.refusal);
  return false;
}

// What the start's gates ask of GLib, GIO and the machine.
class MachineStartProbe final : public StartProbe {
 public:
  explicit MachineStartProbe(GApplication* app) : app_(app) {}

  // GLib keeps the base directories it works out first, so the variable is
  // unset only while GLib does that.
  std::string default_base_directory(const std::string& variable) override {
    const gchar* (*directory)() = variable == "XDG_CONFIG_HOME" ? &g_get_user_config_dir
                                  : variable == "XDG_DATA_HOME" ? &g_get_user_data_dir
                                                                : &g_get_user_cache_dir;
    const char* current = g_getenv(variable.c_str());
    const std::string value = current ? current : "";
    g_unsetenv(variable.c_str());
    const std::string used = directory();
    if (current) g_setenv(variable.c_str(), value.c_str(), TRUE);
    return used;
  }

  Status register_on_session_bus() override {
    if (!app_) return fail("");
    ErrorPtr error;
    if (!g_application_register(app_, nullptr, out(error))) return fail(error_text(error, ""));
    return {};
  }

  bool has_bus_connection() override {
    return app_ && g_application_get_dbus_connection(app_) != nullptr;
  }

  std::string session_bus_error() override {
    ErrorPtr error;
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    return error_text(error, "");
  }

  void set_application(GApplication* app) { app_ = app; }

 private:
  GApplication* app_ = nullptr;
};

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
    report::start_failure(setup.reason());
    run->start_failed = true;
    run->platform->tear_down();
    g_application_quit(app);
    return report::kStartFailureStatus;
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

// The token this start was launched with; read before GTK clears
// DESKTOP_STARTUP_ID.
std::string& launch_token() {
  static std::string token;
  return token;
}

// GTK 3 forwards only DESKTOP_STARTUP_ID to the running instance; a second
// start on Wayland hands over XDG_ACTIVATION_TOKEN in its place, under the
// key GTK's running instance gives to its display before it handles the
// start, so the window it presents may take the focus. GtkApplication's own
// version, which this replaces, would add the (by then cleared) startup id.
void add_platform_data(GApplication* app, GVariantBuilder* builder) noexcept {
  auto* base = static_cast<GApplicationClass*>(g_type_class_peek(G_TYPE_APPLICATION));
  base->add_platform_data(app, builder);
  if (launch_token().empty()) return;
  g_variant_builder_add(builder, "{sv}", "desktop-startup-id",
                        g_variant_new_string(launch_token().c_str()));
  g_variant_builder_add(builder, "{sv}", "activation-token",
                        g_variant_new_string(launch_token().c_str()));
}

// GtkApplication with the hand-over of the launch token above.
GType application_type() {
  static const GType type = [] {
    GTypeQuery parent;
    g_type_query(GTK_TYPE_APPLICATION, &parent);
    return g_type_register_static_simple(
        GTK_TYPE_APPLICATION, "BrisquelApplication", parent.class_size,
        [](gpointer klass, gpointer) noexcept {
          G_APPLICATION_CLASS(klass)->add_platform_data = add_platform_data;
        },
        parent.instance_size, nullptr, GTypeFlags{});
  }();
  return type;
}

}  // namespace

int run_application(int argc, char** argv, const Environment& env, ApplicationHooks hooks) {
  // The program's name is the desktop entry's id: GTK makes it the window's
  // Wayland app id and its X11 class, by which shells find the entry, its
  // icon and its running window. The name people read stays the product's.
  g_set_prgname(std::string(kIdentifier).c_str());
  g_set_application_name(std::string(kProductName).c_str());
  if (auto token = launch_activation_token(env)) launch_token() = *token;
  // Whatever this process starts is given a token of its own.
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  MachineStartProbe probe(nullptr);
  for (const auto& warning : use_default_engine_directories(env, probe)) report::warning(warning);
  if (!gtk_init_check(&argc, &argv)) {
    report::start_failure("no display");
    return report::kStartFailureStatus;
  }
  // GTK's start makes the class a capitalised program name; X11 shells
  // match the class against the entry's StartupWMClass as it is written.
  gdk_set_program_class(std::string(kIdentifier).c_str());
  const std::string id(kIdentifier);
  auto app = GObjectPtr<GtkApplication>::adopt(
      GTK_APPLICATION(g_object_new(application_type(), "application-id", id.c_str(), "flags",
                                   G_APPLICATION_HANDLES_COMMAND_LINE, nullptr)));
  GApplication* gapp = G_APPLICATION(app.get());

  // Registration on the session bus is what makes the instance unique.
  probe.set_application(gapp);
  if (Status bus = require_session_bus(probe); !bus) {
    report::start_failure(bus.reason());
    return report::kStartFailureStatus;
  }
  if (g_application_get_is_remote(gapp)) {
    // Hands the arguments and working directory to the running instance.
    return g_application_run(gapp, argc, argv);
  }

  // The first window of this start may take the focus with its token.
  use_activation_token(gdk_display_get_default(), launch_token());
  if (!web_sandbox_ready(env)) return report::kStartFailureStatus;
  UiThread ui;
  auto platform = std::make_unique<GtkPlatform>(app.get(), hooks, ui);
  Run run;
  run.hooks = &hooks;
  run.platform = platform.get();
  // Both handlers' data live on this stack frame, and so do their connections.
  const auto command_line = connect(gapp, "command-line", &on_command_line, &run);
  // By default GLib ends the process with SIGTERM when the session bus goes
  // away, before the geometry is saved; the client instead ends in order.
  GDBusConnection* bus = g_application_get_dbus_connection(gapp);
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  const auto bus_closed = connect(bus, "closed", &session_bus_closed, &hooks, G_CONNECT_SWAPPED);
  const auto color_scheme = follow_desktop_color_scheme(bus);
  g_application_run(gapp, argc, argv);

  // Requests still on their way from other threads fail from here on, so a
  // command on the task pool cannot wait for a loop that has ended.
  ui.close();
  platform->wait_for_tasks();
  if (run.start_failed) {
    platform.reset();
    return report::kStartFailureStatus;
  }
  platform->report_window_ends();
  if (hooks.on_ended) hooks.on_ended();
  const int status = platform->exit_status();
  platform.reset();
  g_application_release(gapp);
  return status;
}

}  // namespace brisquel::adapter
