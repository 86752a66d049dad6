// The envelope a page's command call travels in, on arbitrary text from a
// page. An accepted call must be exactly what the text says (the address
// line, then JSON with a safe integer id, a command text, arguments an
// object, {} when absent or null) and nest no deeper than the limit; a
// NUL-free text that is such a call must be accepted; and any answer must
// turn into JSON text that reads back with its id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json.h"
#include "core/service/command_message.h"
#include "support/fuzz_check.h"

namespace {

using brisquel::Json;
using brisquel::fuzz::check;

// Nesting depth of a value, counted without recursion: a scalar is 0.
int depth_of(const Json& value) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& child : *v) pending.push_back({&child, depth + 1});
  }
  return deepest;
}

constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;

bool is_call(const Json& root) {
  if (!root.is_object()) return false;
  const auto id = root.find("id");
  const auto command = root.find("command");
  const auto args = root.find("args");
  return id != root.end() && id->is_number_integer() &&
         (id->is_number_unsigned() ? id->get<std::uint64_t>() <= std::uint64_t(kMaxSafeInteger)
                                   : id->get<std::int64_t>() >= -kMaxSafeInteger) &&
         command != root.end() && command->is_string() && !command->get<std::string>().empty() &&
         (args == root.end() || args->is_null() || args->is_object());
}

void check_answer(std::int64_t id, const brisquel::Result<Json>& answer) {
  const std::string text = brisquel::answer_message(id, answer);
  const Json back = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  check(!back.is_discarded(), "an answer is not JSON text", text);
  check(back.is_object() && back["id"] == id, "an answer lost its id", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = brisquel::parse_command_message(text);
  const auto line_end = text.find('\n');
  const std::string_view address =
      line_end == std::string_view::npos ? std::string_view() : text.substr(0, line_end);
  // No JSON text holds a raw NUL byte; the library's reader would stop at one.
  const Json root =
      line_end == std::string_view::npos || text.find('\0', line_end + 1) != std::string_view::npos
          ? Json(Json::value_t::discarded)
          : Json::parse(text.substr(line_end + 1), nullptr, /*allow_exceptions=*/false);

  if (message) {
    check(is_call(root), "accepted something that is no command call", text);
    check(depth_of(root) <= brisquel::kMaxCommandMessageDepth, "accepted a call nested too deeply",
          text);
    check(message->id == root["id"].get<std::int64_t>(), "the id changed", text);
    check(message->command == root["command"].get<std::string>(), "the command name changed", text);
    check(message->document_address == address, "the document address changed", text);
    const bool no_args = !root.contains("args") || root["args"].is_null();
    check(message->args.is_object(), "the arguments are no object", text);
    check(message->args == (no_args ? Json::object() : root["args"]), "the arguments changed",
          text);
    check_answer(message->id, message->args);
    check(Json::parse(brisquel::answer_json(message->args)) == message->args,
          "the arguments do not survive being written", text);
  } else if (text.find('\0') == std::string_view::npos && is_call(root)) {
    check(depth_of(root) > brisquel::kMaxCommandMessageDepth, "refused a well-formed call", text,
          message.reason());
  }

  // Answers may carry page-supplied text that is not UTF-8.
  check_answer(0, Json(std::string(text)));
  check_answer(kMaxSafeInteger, brisquel::fail(std::string(text)));
  return 0;
}
