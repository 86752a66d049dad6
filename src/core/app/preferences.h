// The user's preferences beyond settings.json (whose bytes never change for
// them): quiet hours, whether quiet hours also mute the page, what a site
// notification shows and the spelling languages. Kept in preferences.json beside settings.json.
// Start at login is not among them: it is the presence of the autostart entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/files.h"
#include "core/base/result.h"

namespace brisquel {

// What a site notification shows.
enum class NotificationContent { SenderAndMessage, SenderOnly, Nothing };

// Quiet until the user turns it off.
struct QuietUntilTurnedOff {
  bool operator==(const QuietUntilTurnedOff&) const = default;
};
// Quiet until a wall-clock time, in seconds since the epoch.
using QuietEnd = std::variant<std::int64_t, QuietUntilTurnedOff>;

struct Preferences {
  std::optional<QuietEnd> quiet_until;  // nothing: never set quiet, or turned off
  bool mute_while_quiet = false;
  NotificationContent notification_content = NotificationContent::SenderAndMessage;
  // Dictionaries as the spell checker names them ("de_DE"); nothing: those
  // for the locale variables; empty: no spell checking.
  std::optional<std::vector<std::string>> spelling_languages;
  bool operator==(const Preferences&) const = default;
};

// The full path of preferences.json, or nothing without a configuration directory.
std::optional<std::string> preferences_path(const Environment& env);

// The file's text: one object with any of the members
//   "quiet_until": <whole seconds since the epoch> | "turned_off"
//   "mute_while_quiet": <boolean>
//   "notification_content": "sender_and_message" | "sender_only" | "nothing"
//   "spelling_languages": [<non-empty string>, ...]
// Missing members keep their defaults; any other member, a value of the
// wrong kind or anything but an object fails, so a file from something else
// is never taken for ours.
Result<Preferences> parse_preferences(std::string_view text);
// Every member but an unset quiet_until or spelling_languages, two-space indented, a final line
// feed.
std::string serialize_preferences(const Preferences& preferences);

// The preferences in the file; the defaults when there is none, and also,
// with a warning, when it cannot be read or is not ours. Never writes.
Preferences load_preferences(const Environment& env);
// Replaces preferences.json atomically. Without a configuration directory the
// preferences live on for this run: a success.
Status save_preferences(const Preferences& preferences, const Environment& env);

}  // namespace brisquel
