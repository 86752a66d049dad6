// Every reader of JSON from outside the client (the settings file, the
// window-state file, page calls) refuses a NUL byte wherever it stands. The
// library's reader stops at one, so without this a document followed by a NUL
// and anything at all would pass as that document.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/app/settings.h"
#include "core/app/window_state.h"
#include "core/base/json.h"
#include "core/service/command_message.h"

namespace brisquel {
namespace {

using namespace std::string_literals;

struct Reader {
  const char* name;
  std::string document;  // a text the reader accepts
  std::function<bool(const std::string&)> accepts;
};

std::string with_nul(const std::string& document, const std::string& where) {
  if (where == "after") return document + "\0"s;
  if (where == "after, then garbage") return document + "\0garbage {"s;
  if (where == "after, then another document") return document + "\0"s + document;
  if (where == "before") return "\0"s + document;
  if (where == "inside a string") {
    const auto quote = document.rfind('"');
    return document.substr(0, quote) + "\0"s + document.substr(quote);
  }
  // "in white space": before the last closing brace
  const auto brace = document.rfind('}');
  return document.substr(0, brace) + " \0 "s + document.substr(brace);
}

TEST(JsonText, EveryReaderRefusesANulByteWhereverItStands) {
  const std::string geometry =
      R"({"main":{"width":800,"height":600,"x":0,"y":0,"prev_x":0,"prev_y":0,)"
      R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})";
  const Reader readers[] = {
      {"settings", "{\"keep_running\": false, \"note\": \"x\"}",
       [](const std::string& text) { return parse_settings(text).ok(); }},
      {"window state", geometry,
       [](const std::string& text) { return !parse_window_states(text).empty(); }},
      {"page call",
       "https://brisquel.test/\n{\"id\":1,\"command\":\"unread\",\"args\":{\"t\":\"x\"}}",
       [](const std::string& text) { return parse_command_message(text).ok(); }},
      {"any outside text", "{\"a\":\"x\"}",
       [](const std::string& text) { return !read_json(text).is_discarded(); }},
  };
  const char* places[] = {"after",  "after, then garbage", "after, then another document",
                          "before", "inside a string",     "in white space"};
  for (const auto& reader : readers) {
    ASSERT_TRUE(reader.accepts(reader.document)) << reader.name;
    for (const char* place : places) {
      // The page call's first line is an address, not JSON: a NUL goes in
      // the JSON part only.
      std::string text;
      if (std::string(reader.name) == "page call") {
        const auto line_end = reader.document.find('\n') + 1;
        text =
            reader.document.substr(0, line_end) + with_nul(reader.document.substr(line_end), place);
      } else {
        text = with_nul(reader.document, place);
      }
      EXPECT_FALSE(reader.accepts(text)) << reader.name << ", NUL " << place;
    }
  }
}

}  // namespace
}  // namespace brisquel
