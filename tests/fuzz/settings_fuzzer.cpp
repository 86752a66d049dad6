// The settings.json reader on arbitrary bytes. Beside never crashing, its
// answer must agree with a plain reading of the file format (a JSON tree with
// the top-level keys counted as they are read), and a value it accepts must
// come back unchanged from the text the client writes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/app/settings.h"
#include "core/base/json.h"
#include "support/fuzz_check.h"
#include "support/icu_utf8.h"

namespace {

using brisquel::Json;
using brisquel::fuzz::check;

// keep_running as the file format defines it, or nothing for a malformed file.
std::optional<bool> reference_keep_running(std::string_view text) {
  if (!brisquel::fuzz::icu_valid_utf8(text)) return std::nullopt;
  // Neither a byte order mark nor a NUL is JSON white space or JSON text; the
  // tree reader would skip the first and stop at the second.
  if (text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  int keep_running_keys = 0;
  const Json value = Json::parse(
      text,
      [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed == "keep_running") {
          ++keep_running_keys;
        }
        return true;
      },
      /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  if (value.is_object()) {
    if (keep_running_keys > 1) return std::nullopt;
    const auto member = value.find("keep_running");
    if (member == value.end()) return true;
    if (!member->is_boolean()) return std::nullopt;
    return member->get<bool>();
  }
  if (value.is_array()) {
    if (value.empty()) return true;
    if (value.size() > 1 || !value[0].is_boolean()) return std::nullopt;
    return value[0].get<bool>();
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = brisquel::parse_settings(text);
  const auto expected = reference_keep_running(text);

  check(parsed.ok() == expected.has_value(),
        parsed.ok() ? "accepted a malformed settings file" : "refused a well-formed settings file",
        text, parsed.ok() ? "" : parsed.reason());
  if (!parsed) return 0;
  check(parsed->keep_running == *expected, "read keep_running wrong", text);

  const std::string written = brisquel::serialize_settings(*parsed);
  const auto again = brisquel::parse_settings(written);
  check(again.ok(), "the written settings do not read back", written);
  check(again->keep_running == parsed->keep_running, "the written settings read back different",
        written);
  return 0;
}
