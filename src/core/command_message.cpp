#include "command_message.h"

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
  // The parser itself is iterative, but copying or printing a deeply nested
  // value recurses; refuse such values before they exist.
  if (!json_depth_within(text, kMaxCommandMessageDepth))
    return fail("command call nested too deeply");
  Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return fail("malformed command call");
  auto command = root.find("command");
  if (command == root.end() || !command->is_string()) return fail("malformed command call");
  auto document = root.find("document");
  if (document == root.end() || !document->is_string()) return fail("malformed command call");
  CommandMessage message;
  message.command = command->get<std::string>();
  message.document_address = document->get<std::string>();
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

}  // namespace brisquel
