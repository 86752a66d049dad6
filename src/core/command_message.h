// The text a page's command call travels in between the page and the client.
// It comes from a web page and is treated as hostile: bounded in size and in
// nesting, and of exactly the expected shape, before any of it is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json.h"
#include "result.h"

namespace brisquel {

inline constexpr std::size_t kMaxCommandMessageBytes = 1 << 20;
inline constexpr int kMaxCommandMessageDepth = 64;

struct CommandMessage {
  std::string command;
  Json args;  // always an object; {} when the page sent none
  // The address of the document that sent the call, as the client's own
  // private script read it; never the page's own claim.
  std::string document_address;
};

// Accepts a JSON object {"command": text, "args": object (optional),
// "document": text}; anything else is refused with a reason.
Result<CommandMessage> parse_command_message(std::string_view text);

// Whether JSON text nests arrays and objects no deeper than max_depth
// (strings are skipped, so brackets inside them do not count).
bool json_depth_within(std::string_view text, int max_depth);

// The JSON text of a command's answer, never throwing on odd strings.
std::string answer_json(const Json& answer);

}  // namespace brisquel
