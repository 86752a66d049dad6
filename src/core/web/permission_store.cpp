// permissions.json: strict reading and atomic writing; see permission_store.h.
#include "core/web/permission_store.h"

#include <cstddef>

#include "core/base/json.h"
#include "core/base/utf8.h"

namespace brisquel {
namespace {

using Device = std::optional<bool> MediaAnswers::*;

struct Member {
  std::string_view name;
  Device device;
};

constexpr Member kMembers[] = {
    {"camera", &MediaAnswers::camera},
    {"microphone", &MediaAnswers::microphone},
    {"screen", &MediaAnswers::screen},
};

// Walks the JSON events once: a tree parse would silently keep the last of
// two equal members, and a duplicate answer is a file nobody wrote.
class AnswersReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return other_value(); }
  bool boolean(bool) { return other_value(); }
  bool number_integer(number_integer_t) { return other_value(); }
  bool number_unsigned(number_unsigned_t) { return other_value(); }
  bool number_float(number_float_t, const string_t&) { return other_value(); }
  bool binary(binary_t&) { return other_value(); }

  bool string(string_t& text) {
    if (depth_ != 1 || !current_) return other_value();
    if (text == "allow") {
      answers_.*current_->device = true;
    } else if (text == "deny") {
      answers_.*current_->device = false;
    } else {
      return malformed();
    }
    return true;
  }

  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    current_ = nullptr;
    if (depth_ != 1) return true;
    for (const Member& member : kMembers) {
      if (name != member.name) continue;
      if (answers_.*member.device) return malformed();  // the same member twice
      current_ = &member;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return malformed(); }

  bool ok() const { return ok_; }
  const MediaAnswers& answers() const { return answers_; }

 private:
  bool open() {
    if (!other_value()) return false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  // A value that is not an answer: fine in or under an unknown member,
  // malformed as a known member's value. (The text starts with "{", so the
  // only value at the top is the object.)
  bool other_value() {
    if (depth_ == 1 && current_) return malformed();
    return true;
  }

  bool malformed() {
    ok_ = false;
    return false;
  }

  std::size_t depth_ = 0;
  const Member* current_ = nullptr;
  bool ok_ = true;
  MediaAnswers answers_;
};

}  // namespace

std::optional<std::string> permissions_path(const Environment& env) {
  return config_file_path(env, kPermissionsFile);
}

Result<MediaAnswers> parse_permissions(std::string_view text) {
  if (!utf8::is_valid(text)) return fail("permissions are not UTF-8 text");
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("permissions start with a byte order mark");
  // The reader takes a NUL byte for the end of the input.
  if (text.find('\0') != std::string_view::npos) return fail("malformed permissions");
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return fail("permissions are not an object");
  AnswersReader reader;
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  if (!parsed || !reader.ok()) return fail("malformed permissions");
  return reader.answers();
}

std::string serialize_permissions(const MediaAnswers& answers) {
  std::string text = "{";
  const char* separator = "\n";
  for (const Member& member : kMembers) {
    const auto& answer = answers.*member.device;
    if (!answer) continue;
    text += separator;
    text += "  \"" + std::string(member.name) + "\": " + (*answer ? "\"allow\"" : "\"deny\"");
    separator = ",\n";
  }
  text += answers == MediaAnswers{} ? "}\n" : "\n}\n";
  return text;
}

MediaAnswers load_permissions(const Environment& env) {
  auto path = permissions_path(env);
  if (!path) return {};
  auto text = read_regular_file(*path, 64 * 1024);
  if (!text) return {};
  return parse_permissions(*text).value_or(MediaAnswers{});
}

Status save_permissions(const MediaAnswers& answers, const Environment& env) {
  auto path = permissions_path(env);
  if (!path) return fail("no configuration directory");
  return write_file_atomically(*path, serialize_permissions(answers));
}

}  // namespace brisquel
