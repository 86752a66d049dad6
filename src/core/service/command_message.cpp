// Reading a page call's message and writing its answer; see command_message.h.
#include "core/service/command_message.h"

namespace brisquel {

namespace {

// The value of the four hex digits at `at`, or -1.
int hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> readable_json_text(std::string_view text, int max_depth) {
  std::string out;
  out.reserve(text.size());
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '"') {
        in_string = false;
      } else if (c == '\\' && i + 1 < text.size()) {
        const int unit = text[i + 1] == 'u' ? hex4(text, i + 2) : -1;
        if (high_surrogate(unit) && text.substr(i + 6, 2) == "\\u" &&
            low_surrogate(hex4(text, i + 8))) {
          out.append(text.substr(i, 12));
          i += 11;
        } else if (high_surrogate(unit) || low_surrogate(unit)) {
          out += "\\ufffd";
          i += 5;
        } else {
          out.append(text.substr(i, 2));
          ++i;
        }
        continue;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return std::nullopt;
    } else if (c == ']' || c == '}') {
      --depth;
    }
    out += c;
  }
  return out;
}

Result<CommandMessage> parse_command_message(std::string_view text) {
  if (text.size() > kMaxCommandMessageBytes) return fail("command call too large");
  const auto line_end = text.find('\n');
  if (line_end == std::string_view::npos) return fail("malformed command call");
  CommandMessage message;
  message.document_address = std::string(text.substr(0, line_end));
  const std::string_view call = text.substr(line_end + 1);
  // The parser itself is iterative, but copying or printing a deeply nested
  // value recurses; refuse such values before they exist.
  const std::optional<std::string> readable = readable_json_text(call, kMaxCommandMessageDepth);
  if (!readable) return fail("command call nested too deeply");
  Json root = read_json(*readable);
  if (!root.is_object()) return fail("malformed command call");
  // The id goes back into the page as a JavaScript number, so it must be
  // one that survives the trip exactly.
  constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;
  auto id = root.find("id");
  if (id == root.end() || !id->is_number_integer()) return fail("malformed command call");
  const bool safe = id->is_number_unsigned()
                        ? id->get<std::uint64_t>() <= std::uint64_t(kMaxSafeInteger)
                        : id->get<std::int64_t>() >= -kMaxSafeInteger &&
                              id->get<std::int64_t>() <= kMaxSafeInteger;
  if (!safe) return fail("malformed command call");
  message.id = id->get<std::int64_t>();
  auto command = root.find("command");
  if (command == root.end() || !command->is_string()) return fail("malformed command call");
  message.command = command->get<std::string>();
  if (message.command.empty()) return fail("malformed command call");
  auto args = root.find("args");
  if (args == root.end() || args->is_null()) {
    message.args = Json::object();
  } else if (args->is_object()) {
    message.args = std::move(*args);
  } else {
    return fail("command arguments must be an object");
  }
  return message;
}

std::string answer_json(const Json& answer) {
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string answer_message(std::int64_t id, const Result<Json>& answer) {
  // Built around the value's own text so a large answer is written once.
  std::string text = "{\"id\":" + std::to_string(id);
  if (answer) {
    text += ",\"ok\":true,\"value\":";
    text += answer_json(*answer);
  } else {
    text += ",\"ok\":false,\"error\":";
    text += answer_json(Json(answer.reason()));
  }
  text += '}';
  return text;
}

}  // namespace brisquel
