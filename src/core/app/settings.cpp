// The settings file: reading, the fixed byte layout, the atomic save and the
// keep-running toggle.
#include "core/app/settings.h"

#include <cstddef>
#include <cstdint>

#include "core/base/json.h"
#include "core/base/report.h"
#include "core/base/utf8.h"

namespace brisquel {
namespace {

// Walks the JSON events once and keeps only what decides the setting, so the
// members it skips never have to be built, and a duplicate keep_running is
// seen (a tree parse would silently keep the last one).
class SettingsReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return scalar(false, false); }
  bool boolean(bool value) { return scalar(true, value); }
  bool number_integer(number_integer_t) { return scalar(false, false); }
  bool number_unsigned(number_unsigned_t) { return scalar(false, false); }
  bool number_float(number_float_t, const string_t&) { return scalar(false, false); }
  bool string(string_t&) { return scalar(false, false); }
  bool binary(binary_t&) { return scalar(false, false); }

  bool start_object(std::size_t) {
    if (depth_ == 0) {
      top_ = Top::Object;
    } else if (!element(false, false)) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) {
      top_ = Top::Array;
    } else if (!element(false, false)) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }

  bool key(string_t& name) {
    if (depth_ != 1) return true;
    current_is_keep_running_ = name == "keep_running";
    if (current_is_keep_running_ && seen_) return malformed();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return malformed(); }

  bool ok() const { return ok_; }
  const Settings& settings() const { return settings_; }

 private:
  enum class Top { None, Object, Array };

  bool scalar(bool is_boolean, bool value) {
    // A lone scalar (null, a number, a string, a boolean) is not a settings file.
    if (depth_ == 0) return malformed();
    return element(is_boolean, value);
  }

  // A value directly inside the top-level object or array.
  bool element(bool is_boolean, bool value) {
    if (depth_ != 1) return true;
    if (top_ == Top::Object) {
      if (!current_is_keep_running_) return true;
    } else if (seen_) {
      return malformed();  // a second array element
    }
    if (!is_boolean) return malformed();
    seen_ = true;
    settings_.keep_running = value;
    return true;
  }

  bool malformed() {
    ok_ = false;
    return false;
  }

  Top top_ = Top::None;
  std::size_t depth_ = 0;
  bool current_is_keep_running_ = false;
  bool seen_ = false;
  bool ok_ = true;
  Settings settings_;
};

}  // namespace

std::optional<std::string> settings_path(const Environment& env) {
  return config_file_path(env, "settings.json");
}

std::optional<std::string> settings_path() { return settings_path(Environment::process()); }

Result<Settings> parse_settings(std::string_view text) {
  if (!utf8::is_valid(text)) return fail("settings are not UTF-8 text");
  // The JSON reader would skip a byte order mark; the file format has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("settings start with a byte order mark");
  if (!free_of_nul(text)) return fail("malformed settings");
  SettingsReader reader;
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed || !reader.ok()) return fail("malformed settings");
  return reader.settings();
}

Settings load_settings(const Environment& env) {
  auto path = settings_path(env);
  if (!path) return {};
  auto text = read_regular_file(*path, 1 << 20);
  if (!text) return {};
  return parse_settings(*text).value_or(Settings{});
}

Settings load_settings() { return load_settings(Environment::process()); }

std::string serialize_settings(const Settings& settings) {
  return std::string("{\n  \"keep_running\": ") + (settings.keep_running ? "true" : "false") +
         "\n}";
}

Status save_settings(const Settings& settings, const Environment& env) {
  auto path = settings_path(env);
  if (!path) return {};  // the value lives in memory until the client ends
  // Through a temporary file: a crash or a full disk mid-write must not
  // destroy the choice already on disk.
  return write_file_atomically(*path, serialize_settings(settings));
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
