// The client's own files in its configuration directory (settings.json,
// .window-state.json, zoom.json, permissions.json): one way to read them and
// one way to replace them, so each file's module only knows its format.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/report.h"
#include "core/base/result.h"

namespace brisquel {

// A configuration file read as JSON. Member order never matters in these
// files, and a sorted map keeps a large file from taking quadratic time.
using ConfigValue = nlohmann::json;

// The text of one configuration file: UTF-8 without a byte order mark and
// without NUL, exactly one JSON value with optional JSON white space around
// it, no comments. A member given twice in one object reads as one discarded
// value (is_discarded()): a format that reads that member finds no valid
// value there and refuses it as it refuses a wrong one, while a member the
// format skips may hold anything, even repeated.
Result<ConfigValue> parse_config_text(std::string_view text);

// The file's text; nothing when there is no path (no configuration
// directory) or no file at it. Something else in its place (a directory, a
// FIFO, a file larger than max_bytes, one that cannot be opened) fails.
Result<std::optional<std::string>> read_config_file(const std::optional<std::string>& path,
                                                    std::size_t max_bytes);

// The value the file holds, through parse (text to Result<T>); the fallback
// when there is no file, and also, with a logged line, when the file cannot
// be read or parse refuses it. Never creates or repairs the file.
template <class T, class Parse>
T load_config_file(const std::optional<std::string>& path, std::size_t max_bytes, Parse parse,
                   T fallback) {
  auto text = read_config_file(path, max_bytes);
  if (!text) {
    report::log(report::Level::Info, "ignoring " + *path + ": " + text.reason());
    return fallback;
  }
  if (!*text) return fallback;
  Result<T> value = parse(std::string_view(**text));
  if (!value) {
    report::log(report::Level::Info, "ignoring " + *path + ": " + value.reason());
    return fallback;
  }
  return std::move(*value);
}

// Replaces the file atomically, creating its directory when needed; a
// failure leaves the old file as it was. Without a path (no configuration
// directory) there is nothing to write and the value lives in memory for
// this run: that is a success.
Status save_config_file(const std::optional<std::string>& path, const std::string& bytes);

}  // namespace brisquel
