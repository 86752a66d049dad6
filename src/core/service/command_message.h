// The text a page's command call travels in between the page and the client.
// It comes from a web page and is treated as hostile: bounded in size and in
// nesting, and of exactly the expected shape, before any of it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include "core/base/result.h"

namespace brisquel {

inline constexpr std::size_t kMaxCommandMessageBytes = 1 << 20;
inline constexpr int kMaxCommandMessageDepth = 64;

struct CommandMessage {
  // The page's own number for the call, given back with the answer.
  std::int64_t id = 0;
  std::string command;
  Json args;  // always an object; {} when the page sent none
  // The address of the document that sent the call, as the client's own
  // private script read it; never the page's own claim.
  std::string document_address;
};

// Accepts the document's address, a line break, and the page's JSON object
// {"id": safe integer, "command": text, "args": object (optional)}. The
// private script puts the address first: a serialized address never holds
// a line break, so nothing the page wrote can pose as it. Anything else is
// refused with a reason.
Result<CommandMessage> parse_command_message(std::string_view text);

// A page's JSON text as the reader can take it, or nullopt when it nests
// arrays and objects deeper than max_depth (brackets inside strings do not
// count). A JavaScript string may hold a lone UTF-16 surrogate, which the
// page's JSON text carries as an escape (\ud800) and UTF-8 cannot hold:
// each becomes \ufffd, as the engine itself converts such a string, so a
// message cut in the middle of an emoji keeps the rest of its text.
std::optional<std::string> readable_json_text(std::string_view text, int max_depth);

// The JSON text of a value, never throwing on odd strings.
std::string answer_json(const Json& answer);

// The answer the page's script reads for call `id`:
// {"id": id, "ok": true, "value": …} or {"id": id, "ok": false, "error": text}.
std::string answer_message(std::int64_t id, const Result<Json>& answer);

}  // namespace brisquel
