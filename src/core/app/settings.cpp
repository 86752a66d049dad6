// The settings file: reading, the fixed byte layout, the atomic save and the
// keep-running toggle.
#include "core/app/settings.h"

#include <cstddef>

#include "core/base/config_file.h"
#include "core/base/report.h"

namespace brisquel {
namespace {

// A settings file is read whole, never built into more than this.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

}  // namespace

std::optional<std::string> settings_path(const Environment& env) {
  return config_file_path(env, "settings.json");
}

std::optional<std::string> settings_path() { return settings_path(Environment::process()); }

Result<Settings> parse_settings(std::string_view text) {
  auto value = parse_config_text(text);
  if (!value) return fail("malformed settings: " + value.reason());
  Settings settings;
  const bool* keep_running = nullptr;
  if (value->is_object()) {
    // Other members are skipped whatever they hold; keep_running given
    // twice reads as discarded, which is no boolean.
    auto found = value->find("keep_running");
    if (found == value->end()) return settings;
    keep_running = found->get_ptr<const bool*>();
  } else if (value->is_array()) {
    if (value->empty()) return settings;
    if (value->size() > 1) return fail("malformed settings: more than one element");
    keep_running = value->front().get_ptr<const bool*>();
  } else {
    return fail("malformed settings: neither an object nor an array");
  }
  if (!keep_running) return fail("malformed settings: keep_running is not a boolean");
  settings.keep_running = *keep_running;
  return settings;
}

Settings load_settings(const Environment& env) {
  return load_config_file(settings_path(env), kMaxSettingsBytes, parse_settings, Settings{});
}

Settings load_settings() { return load_settings(Environment::process()); }

std::string serialize_settings(const Settings& settings) {
  return std::string("{\n  \"keep_running\": ") + (settings.keep_running ? "true" : "false") +
         "\n}";
}

Status save_settings(const Settings& settings, const Environment& env) {
  return save_config_file(settings_path(env), serialize_settings(settings));
}

bool keep_running_setting(Guarded<Settings>& settings) {
  return settings.with([](Settings& s) { return s.keep_running; }).value_or(true);
}

void toggle_keep_running(Guarded<Settings>& settings, const Environment& env) {
  settings.with([&](Settings& s) {
    s.keep_running = !s.keep_running;
    report::ignored("cannot save the settings", save_settings(s, env), report::Level::Warning);
  });
}

void toggle_keep_running(Guarded<Settings>& settings) {
  toggle_keep_running(settings, Environment::process());
}

}  // namespace brisquel
