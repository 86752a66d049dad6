// permissions.json: strict reading and atomic writing; see permission_store.h.
#include "core/web/permission_store.h"

#include "core/base/config_file.h"

namespace brisquel {
namespace {

using Device = std::optional<bool> MediaAnswers::*;

struct Member {
  std::string_view name;
  Device device;
};

// Reading and writing both walk this table, so a device added here is covered by both, and its
// order is the order in the file.
constexpr Member kMembers[] = {
    {"camera", &MediaAnswers::camera},
    {"microphone", &MediaAnswers::microphone},
    {"screen", &MediaAnswers::screen},
};

}  // namespace

std::optional<std::string> permissions_path(const Environment& env) {
  return config_file_path(env, kPermissionsFile);
}

// All or nothing: {"camera": "allow", "screen": true} fails as a whole, and the camera answer is
// lost with it. A missing member is no error and stays unanswered.
Result<MediaAnswers> parse_permissions(std::string_view text) {
  auto value = parse_config_text(text);
  if (!value) return fail("malformed permissions: " + value.reason());
  if (!value->is_object()) return fail("permissions are not an object");
  MediaAnswers answers;
  for (const Member& member : kMembers) {
    auto found = value->find(member.name);
    if (found == value->end()) continue;
    // A member given twice reads as discarded, which is no answer.
    const std::string* answer = found->get_ptr<const std::string*>();
    if (answer && *answer == "allow") {
      answers.*member.device = true;
    } else if (answer && *answer == "deny") {
      answers.*member.device = false;
    } else {
      return fail("permissions: " + std::string(member.name) + " is neither allow nor deny");
    }
  }
  return answers;
}

std::string serialize_permissions(const MediaAnswers& answers) {
  std::string text = "{";
  // Starts as a bare line break and gains its comma after the first member written, so skipped
  // devices leave no stray comma.
  const char* separator = "\n";
  for (const Member& member : kMembers) {
    const auto& answer = answers.*member.device;
    if (!answer) continue;
    text += separator;
    text += "  \"" + std::string(member.name) + "\": " + (*answer ? "\"allow\"" : "\"deny\"");
    separator = ",\n";
  }
  // With no answers no line was begun, and the text is "{}" and a line break.
  text += answers == MediaAnswers{} ? "}\n" : "\n}\n";
  return text;
}

// A parse failure ends in the blank answers given as the fallback, so callers see no error.
MediaAnswers load_permissions(const Environment& env) {
  return load_config_file(permissions_path(env), 64 * 1024, parse_permissions, MediaAnswers{});
}

Status save_permissions(const MediaAnswers& answers, const Environment& env) {
  return save_config_file(permissions_path(env), serialize_permissions(answers));
}

}  // namespace brisquel
