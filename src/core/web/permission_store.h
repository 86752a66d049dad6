// The user's answers to camera, microphone and screen requests, kept in
// permissions.json in the configuration directory beside settings.json, whose
// bytes stay untouched. A missing or malformed file remembers nothing, so the
// user is asked again; the file is never repaired in place, only replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/files.h"
#include "core/base/result.h"
#include "core/web/media_permissions.h"

namespace brisquel {

inline constexpr std::string_view kPermissionsFile = "permissions.json";

// The full path of permissions.json, or nothing without a configuration
// directory.
std::optional<std::string> permissions_path(const Environment& env);

// One JSON object, UTF-8 without a byte order mark. The members "camera",
// "microphone" and "screen" hold "allow" or "deny", each at most once; other
// members are ignored whatever they hold. Anything else fails.
Result<MediaAnswers> parse_permissions(std::string_view text);

// The members answered so far, in a fixed order, e.g.
// "{\n  \"camera\": \"allow\"\n}\n".
std::string serialize_permissions(const MediaAnswers& answers);

// The file's answers; nothing remembered when it is missing, unreadable or
// malformed.
MediaAnswers load_permissions(const Environment& env);

// Replaces the file atomically, creating its directory when needed. Without
// a configuration directory there is nowhere to remember: a success, and the
// user is asked again next time.
Status save_permissions(const MediaAnswers& answers, const Environment& env);

}  // namespace brisquel
