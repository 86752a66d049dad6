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
#include "adapter/platform/signal_connection.h"
#include "adapter/platform/ui_thread.h"
#include "adapter/web/web_context.h"
#include "core/app/activation.h"
#include "core/base/base_directory_variables.h"
#include "core/base/files.h"
#include "core/base/report.h"
#include "core/service/packaged.h"
#include "core/texts/sandbox_texts.h"

namespace brisquel::adapter {
namespace {

// The refusal in a dialog, for a person who started the client from the
// menu and sees no standard error; returns when it is closed.
void show_sandbox_refusal(const SandboxDecision& decision) {
  const SandboxTexts& texts = sandbox_texts();
  const std::string title(texts.title);
  std::string body(sandbox_cause_text(texts, decision.cause));
  if (!decision.detail.empty()) body += "\n\n" + std::string(texts.details) + " " + decision.detail;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", body.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(texts.close).c_str(), GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_icon_name(GTK_WINDOW(dialog), std::string(kIdentifier).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// Web content never runs outside the engine's sandbox unless the user said
// so: where it cannot be set up the start ends here, before any web process,
// saying why on standard error and on screen.
bool web_sandbox_ready(const Environment& env) {
  const SandboxDecision decision = decide_web_sandbox(env);
  switch (decision.verdict) {
    case SandboxVerdict::On:
      return true;
    case SandboxVerdict::OffByUser:
      report::warning(kSandboxOffWarning);
      return true;
    case SandboxVerdict::Impossible:
      break;
  }
  report::start_failure(sandbox_refusal_reason(decision));
  std::fprintf(stderr, "%s\n", sandbox_refusal_advice(decision).c_str());
  show_sandbox_refusal(decision);
  return false;
}

// Where the logic found a base directory variable the engine cannot use
// (UnusableVariable::Scope::Engine), GTK and the engine take GLib's default
// below the home: GLib keeps the base directories it works out first, so
// the variable is unset only while GLib does that.
void keep_engine_directories_usable(const Environment& env) {
  for (const auto& variable : unusable_base_directory_variables(env)) {
    if (variable.scope != UnusableVariable::Scope::Engine) continue;
    const gchar* (*directory)() = variable.name == "XDG_CONFIG_HOME"  ? &g_get_user_config_dir
                                  : variable.name == "XDG_DATA_HOME"  ? &g_get_user_data_dir
                                  : variable.name == "XDG_CACHE_HOME" ? &g_get_user_cache_dir
                                                                      : nullptr;
    if (!directory) continue;
    g_unsetenv(variable.name.c_str());
    const std::string used = directory();
    g_setenv(variable.name.c_str(), variable.value.c_str(), TRUE);
    report::warning(variable.name + " (" + variable.value + ") " + variable.why +
                    "; the web engine uses " + used);
  }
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
  keep_engine_directories_usable(env);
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

  // Registration on the session bus is what makes the instance unique; a
  // missing bus is a failure to start, not a silent second instance.
  ErrorPtr error;
  if (!g_application_register(gapp, nullptr, out(error))) {
    report::start_failure(error_text(error, "no session bus"));
    return report::kStartFailureStatus;
  }
  // Without a session bus GApplication quietly runs as one instance among
  // many; the client instead refuses to start, as it could neither stay
  // single nor show its tray icon.
  if (!g_application_get_dbus_connection(gapp)) {
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    report::start_failure(error_text(error, "no session bus"));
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
