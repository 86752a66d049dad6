// Reading a page call's message and writing its answer; see command_message.h.
#include "core/service/command_message.h"

namespace brisquel {

bool json_depth_within(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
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
  if (!json_depth_within(call, kMaxCommandMessageDepth))
    return fail("command call nested too deeply");
  Json root = read_json(call);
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
