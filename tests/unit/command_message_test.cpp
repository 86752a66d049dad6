#include "command_message.h"

#include <gtest/gtest.h>

#include <string>

namespace brisquel {
namespace {

TEST(CommandMessage, ReadsCommandArgumentsAndDocument) {
  auto m = parse_command_message(
      R"({"command":"unread","args":{"count":7},"document":"https://a.test/x","extra":1})");
  ASSERT_TRUE(m) << m.reason();
  EXPECT_EQ(m->command, "unread");
  EXPECT_EQ(m->args, Json({{"count", 7}}));
  EXPECT_EQ(m->document_address, "https://a.test/x");

  for (const char* text : {R"({"command":"attention","document":"about:blank"})",
                           R"({"command":"attention","args":null,"document":"about:blank"})"}) {
    auto none = parse_command_message(text);
    ASSERT_TRUE(none) << text;
    EXPECT_TRUE(none->args.is_object() && none->args.empty()) << text;
  }
}

TEST(CommandMessage, RefusesEveryOtherShape) {
  const char* cases[] = {
      "",
      "null",
      "\"unread\"",
      "[\"unread\", {}]",
      "{",
      R"({"args":{},"document":"x"})",
      R"({"command":7,"document":"x"})",
      R"({"command":"","document":"x"})",
      R"({"command":"unread","args":[1],"document":"x"})",
      R"({"command":"unread","args":"{}","document":"x"})",
      R"({"command":"unread","args":{}})",
      R"({"command":"unread","args":{},"document":null})",
      R"({"command":"unread","args":{"t":"\ud800"},"document":"x"})",
      "{\"command\":\"unread\",\"document\":\"\xff\"}",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(parse_command_message(text)) << text;
  }
}

TEST(CommandMessage, RefusesOversizedAndDeeplyNestedCalls) {
  std::string padding(kMaxCommandMessageBytes, ' ');
  EXPECT_FALSE(parse_command_message(R"({"command":"a","document":"x"})" + padding));

  auto nested = [](int depth) {
    return R"({"command":"a","document":"x","args":{"v":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}}";
  };
  // The call object and its arguments take two of the levels.
  EXPECT_TRUE(parse_command_message(nested(kMaxCommandMessageDepth - 2)));
  EXPECT_FALSE(parse_command_message(nested(kMaxCommandMessageDepth - 1)));
  EXPECT_FALSE(parse_command_message(nested(500000)));
}

TEST(CommandMessage, DepthIgnoresBracketsInsideStrings) {
  EXPECT_TRUE(json_depth_within(R"({"a":"[[[[[[[[[[\"[[[["})", 1));
  EXPECT_FALSE(json_depth_within(R"({"a":[{"b":1}]})", 2));
  EXPECT_TRUE(json_depth_within(R"({"a":[{"b":1}]})", 3));
}

TEST(CommandMessage, AnswerTextNeverThrows) {
  EXPECT_EQ(answer_json(nullptr), "null");
  EXPECT_EQ(answer_json(Json{{"a", 1}}), R"({"a":1})");
  EXPECT_NO_THROW(answer_json(Json(std::string("\xff"))));
}

}  // namespace
}  // namespace brisquel
