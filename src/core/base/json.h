// One JSON library for the whole client: ordered objects keep member order
// as written, which the title bar state's byte-exact form relies on; and one
// way to read outside JSON text. It has two readers, each for its kind of
// text: read_json below for what pages send (whose calls first go through
// readable_json_text, command_message.h, for their depth and for the lone
// surrogates a JavaScript string may hold), and parse_config_text
// (config_file.h) for the client's own files, which must also refuse a
// member given twice and read large files in a sorted map.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace brisquel {
using Json = nlohmann::ordered_json;

// Whether text can be JSON text at all. The library's reader takes a NUL byte
// for the end of its input and would accept a document followed by one and
// anything after it; JSON has no place for a raw NUL, not even in a string.
inline bool free_of_nul(std::string_view text) { return text.find('\0') == std::string_view::npos; }

// Reads JSON text from outside (a file, a page): a discarded value when the
// text is not exactly one JSON document.
inline Json read_json(std::string_view text) {
  if (!free_of_nul(text)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace brisquel
