// The application's assembly: the page-callable commands, the set-up step
// and the process's own events (second starts, the session bus going away).
#include "core/app/app.h"

#include "core/app/main_window.h"
#include "core/app/preferences_window.h"
#include "core/app/tray.h"
#include "core/app/web_engine.h"
#include "core/service/bridge.h"
#include "core/service/navigation.h"
#include "core/service/notifications.h"
#include "core/texts/texts.h"

namespace brisquel {

// Ties the shared App to its pages and to the life of the process. register_commands fills
// app.commands with small handlers that unpack arguments and pass them on to the feature
// functions. setup_application loads the stored state, grants each view its permissions, then
// brings up engine, window and tray, returning the first error. The remaining functions act on the
// same App when a second start arrives, the client ends or the session bus goes away.
bool start_in_background(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--background") return true;
  }
  return false;
}

// The handlers keep a reference to `app`, so it must stay at the same address for as long as they
// can be called.
void register_commands(App& app) {
  CommandDispatcher& c = app.commands;
  c.add("theme", {{"dark", ArgType::Boolean}, {"background", ArgType::Text}}, RunsOn::UiThread,
        [&app](const Json& args) -> CommandAnswer {
          title_bar_theme_report(app, args["dark"].get<bool>(),
                                 args["background"].get<std::string>());
          return Json(nullptr);
        });
  c.add("unread", {{"count", ArgType::UInt32}}, RunsOn::UiThread,
        [&app](const Json& args) -> CommandAnswer {
          unread_command(app, args["count"].get<std::uint32_t>());
          return Json(nullptr);
        });
  c.add("notify", {{"title", ArgType::Text}, {"body", ArgType::Text}}, RunsOn::UiThread,
        [&app](const Json& args) -> CommandAnswer {
          notify_site(app, args["title"].get<std::string>(), args["body"].get<std::string>());
          return Json(nullptr);
        });
  c.add("attention", {}, RunsOn::UiThread, [&app](const Json&) -> CommandAnswer {
    request_attention(app);
    return Json(nullptr);
  });
  c.add("update_offer", {{"offer", ArgType::Any}}, RunsOn::UiThread,
        [&app](const Json& args) -> CommandAnswer {
          // The argument is declared as Any, so its shape is checked here; an offer that does not
          // decode is answered with the reason and never reaches accept_update_offer.
          auto offer = decode_offer(args["offer"]);
          if (!offer) {
            return fail("invalid argument `offer` of command `update_offer`: " + offer.reason());
          }
          accept_update_offer(app, *offer);
          return Json(nullptr);
        });
  // Both title bar commands run on the task pool, so they must keep away from the App fields
  // reserved for the user-interface thread.
  c.add("title_bar", {{"action", ArgType::Text}}, RunsOn::TaskPool,
        [&app](const Json& args) -> CommandAnswer {
          return title_bar_command(app, args["action"].get<std::string>());
        });
  c.add("title_bar_state", {}, RunsOn::TaskPool,
        [&app](const Json&) -> CommandAnswer { return title_bar_state_command(app); });
}

Status setup_application(App& app, bool background) {
  app.window_memory = load_window_memory(app.env);
  app.settings.put(load_settings(app.env));
  app.title_bar.put(initial_title_bar_state(ui_strings(app.env)));
  app.available.put(std::nullopt);
  load_user_preferences(app);

  auto service = service_address();
  if (!service) return service.error();
  // The site's pages get five permissions in the content view, and none for the title bar
  // commands.
  if (auto added =
          app.capabilities.add(Capability{"instance",
                                          kContentView,
                                          Capability::Pages::Remote,
                                          *service,
                                          {"allow-notify", "allow-attention", "allow-unread",
                                           "allow-theme", "allow-update-offer"}});
      !added) {
    return added;
  }
  if (auto added = app.capabilities.add(Capability{"title-bar",
                                                   kTitleBarView,
                                                   Capability::Pages::Packaged,
                                                   {},
                                                   {"allow-title-bar", "allow-title-bar-state"}});
      !added) {
    return added;
  }

  set_up_web_engine(app);
  if (auto created = create_main_window(app, background); !created) return created;
  start_spell_checking(app);
  if (auto tray = create_tray(app); !tray) return tray;
  follow_quiet_hours(app);
  return {};
}

// The two checks are independent: a second start with `--background` that also asks for
// preferences opens them without showing the main window.
void on_single_instance(App& app, const std::vector<std::string>& args,
                        const std::string& /*cwd*/) {
  if (!start_in_background(args)) show_main_window(app);
  if (asks_for_preferences(args)) open_preferences(app);
}

void end_application(App& app) { save_window_memory(app.env, app.window_memory); }

void quit_client(App& app) { app.platform.exit(0); }

void on_session_bus_lost(App& app) {
  app.session_bus_lost = true;
  // A failed visibility query counts as hidden, so the client ends rather than run on with no way
  // to reach it. The flag is set first, so it also stands when a visible window keeps the client
  // going.
  if (app.platform.window_is_visible(kMainWindow).value_or(false)) return;
  app.platform.exit(0);
}

}  // namespace brisquel
