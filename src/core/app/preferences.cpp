// preferences.json; see preferences.h.
#include "core/app/preferences.h"

#include <array>
#include <utility>

#include "core/base/config_file.h"
#include "core/base/json.h"
#include "core/base/report.h"

namespace brisquel {
namespace {

// Turns a Preferences value into the JSON text of preferences.json and back, and loads and saves
// that file. Loading finds the path, reads with a size limit and parses; a failed read or parse
// ends in a warning and a default-built value, so callers get usable preferences either way.
// Saving serializes the whole value and hands the text to the config file writer. Both directions
// share kContentNames and kTurnedOff, so a spelling changed there changes for reading and writing
// together. Nothing is kept here between calls.
constexpr std::size_t kMaxPreferencesBytes = 64 * 1024;
constexpr const char* kTurnedOff = "turned_off";

constexpr std::array<std::pair<NotificationContent, const char*>, 3> kContentNames = {{
    {NotificationContent::SenderAndMessage, "sender_and_message"},
    {NotificationContent::SenderOnly, "sender_only"},
    {NotificationContent::Nothing, "nothing"},
}};

// Falls back to the first table entry for a value the table lacks, so the serializer writes a name
// that parse_preferences accepts.
const char* content_name(NotificationContent content) {
  for (const auto& [value, name] : kContentNames) {
    if (value == content) return name;
  }
  return kContentNames.front().second;
}

}  // namespace

std::optional<std::string> preferences_path(const Environment& env) {
  return config_file_path(env, "preferences.json");
}

Result<Preferences> parse_preferences(std::string_view text) {
  auto value = parse_config_text(text);
  if (!value) return fail("malformed preferences: " + value.reason());
  if (!value->is_object()) return fail("malformed preferences: not an object");
  // Filled locally and returned only once every member has passed, so a bad last member discards
  // the good ones before it too.
  Preferences preferences;
  // A member given twice reads as discarded, which matches no kind below.
  for (const auto& [name, member] : value->items()) {
    if (name == "quiet_until") {
      // Only whole numbers count as a time: 1700000000 is taken, while 1700000000.5 is a
      // floating-point value and fails below.
      if (member.is_number_integer()) {
        preferences.quiet_until = member.get<std::int64_t>();
      } else if (member.is_string() && member.get<std::string>() == kTurnedOff) {
        preferences.quiet_until = QuietUntilTurnedOff{};
      } else {
        return fail("quiet_until is neither a time nor \"turned_off\"");
      }
    } else if (name == "mute_while_quiet") {
      if (!member.is_boolean()) return fail("mute_while_quiet is not a boolean");
      preferences.mute_while_quiet = member.get<bool>();
    } else if (name == "notification_content") {
      // Stays false both for a string outside the table and for a value that is not a string, so
      // the two share one failure.
      bool known = false;
      for (const auto& [content, content_text] : kContentNames) {
        if (member.is_string() && member.get<std::string>() == content_text) {
          preferences.notification_content = content;
          known = true;
        }
      }
      if (!known) return fail("notification_content is not one of the known choices");
    } else if (name == "spelling_languages") {
      if (!member.is_array()) return fail("spelling_languages is not a list");
      // An empty list still sets the optional below, which keeps "no spell checking" apart from a
      // missing member, where the optional stays unset.
      std::vector<std::string> languages;
      for (const auto& language : member) {
        if (!language.is_string() || language.get<std::string>().empty()) {
          return fail("spelling_languages holds something other than a dictionary name");
        }
        languages.push_back(language.get<std::string>());
      }
      preferences.spelling_languages = std::move(languages);
    } else {
      return fail("unknown member " + name);
    }
  }
  return preferences;
}

std::string serialize_preferences(const Preferences& p) {
  std::string text = "{\n";
  // Commas depend on the order of members: this optional one ends with its own comma because
  // mute_while_quiet always follows, while spelling_languages, optional and last, brings its comma
  // in front.
  if (p.quiet_until) {
    text += "  \"quiet_until\": ";
    if (const auto* end = std::get_if<std::int64_t>(&*p.quiet_until)) {
      text += std::to_string(*end);
    } else {
      text += std::string("\"") + kTurnedOff + "\"";
    }
    text += ",\n";
  }
  text += std::string("  \"mute_while_quiet\": ") + (p.mute_while_quiet ? "true" : "false") + ",\n";
  text +=
      std::string("  \"notification_content\": \"") + content_name(p.notification_content) + "\"";
  // Tests the optional, not the list: a set but empty list is written as [] and reads back as set.
  if (p.spelling_languages) {
    // Names come from the spell checker; one that is not UTF-8 must not throw.
    text += ",\n  \"spelling_languages\": " +
            Json(*p.spelling_languages).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return text + "\n}\n";
}

Preferences load_preferences(const Environment& env) {
  const auto path = preferences_path(env);
  auto text = read_config_file(path, kMaxPreferencesBytes);
  if (!text) {
    report::warning("ignoring " + *path + " (the defaults hold): " + text.reason());
    return {};
  }
  // A successful read can still hold no text; that gives the defaults without a warning, unlike
  // the failures above and below.
  if (!*text) return {};
  auto preferences = parse_preferences(**text);
  if (!preferences) {
    report::warning("ignoring " + *path + " (the defaults hold): " + preferences.reason());
    return {};
  }
  return *preferences;
}

Status save_preferences(const Preferences& preferences, const Environment& env) {
  return save_config_file(preferences_path(env), serialize_preferences(preferences));
}

}  // namespace brisquel
