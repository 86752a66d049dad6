#include "core/base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain ascii\0with nul"s, true},
      {"\xC2\x80", true},          // U+0080, smallest two-byte
      {"\xDF\xBF", true},          // U+07FF
      {"\xE0\xA0\x80", true},      // U+0800
      {"\xED\x9F\xBF", true},      // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true},      // U+E000, just above them
      {"\xEF\xBF\xBF", true},      // U+FFFF
      {"\xF0\x90\x80\x80", true},  // U+10000
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"s\xC3\xBCr\xC3\xBCm\xC3\xBC", true},
      {"\x80", false},              // lone continuation byte
      {"\xC0\xAF", false},          // overlong "/"
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong three-byte
      {"\xED\xA0\x80", false},      // U+D800
      {"\xED\xBF\xBF", false},      // U+DFFF
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte
      {"\xF4\x90\x80\x80", false},  // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\xC3", false},  // truncated at the end
      {"\xE2\x80", false},
      {"\xE2\x80x", false},  // truncated before ASCII
      {"\xC3\xC3\xA9", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(utf8::is_valid(text), valid) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace brisquel
