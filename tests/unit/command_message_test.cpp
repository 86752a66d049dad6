/*
 * Checks how a page's call is read from text and how its answer is written back. A call is one
 * line with the document's address, then a JSON object with a numeric id, a command name and
 * optional arguments; `parse_command_message` gives the parts or a reason for refusing. Size and
 * nesting are limited, and the nesting check is also tested directly through `readable_json_text`.
 * Answers repeat the call's id and must stay readable JSON even when an error text is not UTF-8.
 */
#include "core/service/command_message.h"

#include <gtest/gtest.h>

#include <string>

namespace brisquel {
namespace {

TEST(CommandMessage, ReadsIdCommandArgumentsAndDocument) {
  auto m = parse_command_message(
      "https://a.test/x\n"
      R"({"id":12,"command":"unread","args":{"count":7},"extra":1})");
  ASSERT_TRUE(m) << m.reason();
  EXPECT_EQ(m->id, 12);
  EXPECT_EQ(m->command, "unread");
  EXPECT_EQ(m->args, Json({{"count", 7}}));
  EXPECT_EQ(m->document_address, "https://a.test/x");

  // Arguments left out and arguments given as null both arrive as an empty object, so a handler
  // can look up members without testing for null first.
  for (const char* text : {"about:blank\n"
                           R"({"id":1,"command":"attention"})",
                           "about:blank\n"
                           R"({"id":1,"command":"attention","args":null})"}) {
    auto none = parse_command_message(text);
    ASSERT_TRUE(none) << text;
    EXPECT_TRUE(none->args.is_object() && none->args.empty()) << text;
  }
}

TEST(CommandMessage, TheAddressIsOnlyTheFirstLine) {
  // Whatever the page writes after the break, even a second address line,
  // is read as its JSON and never as the document's address.
  auto posing = parse_command_message("https://a.test/\nhttps://evil.test/\n{\"id\":1}");
  EXPECT_FALSE(posing);
  auto m = parse_command_message(
      "https://a.test/\n"
      R"({"id":1,"command":"x","document":"https://evil.test/"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->document_address, "https://a.test/");
}

TEST(CommandMessage, RefusesEveryOtherShape) {
  // Of the ids, 9007199254740991 is 2^53 - 1, the limit up to which a JavaScript number holds
  // integers exactly, so one more in either direction is refused. An id of 1.5 or "1" is refused
  // rather than converted.
  const char* cases[] = {
      "",
      R"({"id":1,"command":"unread"})",  // no address line
      "x\n",
      "x\nnull",
      "x\n\"unread\"",
      "x\n[\"unread\", {}]",
      "x\n{",
      "x\n"
      R"({"id":1,"args":{}})",
      "x\n"
      R"({"id":1,"command":7})",
      "x\n"
      R"({"id":1,"command":""})",
      "x\n"
      R"({"command":"unread"})",
      "x\n"
      R"({"id":"1","command":"unread"})",
      "x\n"
      R"({"id":1.5,"command":"unread"})",
      "x\n"
      R"({"id":9007199254740992,"command":"unread"})",
      "x\n"
      R"({"id":-9007199254740992,"command":"unread"})",
      "x\n"
      R"({"id":18446744073709551615,"command":"unread"})",
      "x\n"
      R"({"id":1,"command":"unread","args":[1]})",
      "x\n"
      R"({"id":1,"command":"unread","args":"{}"})",
      "x\n{\"id\":1,\"command\":\"\xff\"}",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(parse_command_message(text)) << text;
  }
  EXPECT_TRUE(
      parse_command_message("x\n"
                            R"({"id":9007199254740991,"command":"a"})"));
  EXPECT_TRUE(
      parse_command_message("x\n"
                            R"({"id":-9007199254740991,"command":"a"})"));
}

TEST(CommandMessage, RefusesOversizedAndDeeplyNestedCalls) {
  // JSON allows blanks after the value, so it is the length alone that gets this call refused.
  std::string padding(kMaxCommandMessageBytes, ' ');
  EXPECT_FALSE(
      parse_command_message("x\n"
                            R"({"id":1,"command":"a"})" +
                            padding));

  auto nested = [](int depth) {
    return "x\n"
           R"({"id":1,"command":"a","args":{"v":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}}";
  };
  // The call object and its arguments take two of the levels.
  EXPECT_TRUE(parse_command_message(nested(kMaxCommandMessageDepth - 2)));
  EXPECT_FALSE(parse_command_message(nested(kMaxCommandMessageDepth - 1)));
  EXPECT_FALSE(parse_command_message(nested(500000)));
}

TEST(CommandMessage, DepthIgnoresBracketsInsideStrings) {
  // The brackets sit in a string, and the escaped quote among them does not end it, so one level
  // is counted. The object, array and object of the next lines make three levels: a limit of 2
  // refuses them and 3 admits them.
  EXPECT_TRUE(readable_json_text(R"({"a":"[[[[[[[[[[\"[[[["})", 1));
  EXPECT_FALSE(readable_json_text(R"({"a":[{"b":1}]})", 2));
  EXPECT_TRUE(readable_json_text(R"({"a":[{"b":1}]})", 3));
}

TEST(CommandMessage, LoneSurrogatesBecomeReplacementCharacters) {
  struct Case {
    std::string sent, read;  // the args' "t" as JSON text, and as read
  };
  const Case cases[] = {
      {R"("a\ud800b")",
       "a\xEF\xBF\xBD"
       "b"},
      {R"("a\uDC00")", "a\xEF\xBF\xBD"},
      {R"("\ud83d")", "\xEF\xBF\xBD"},  // a preview cut inside an emoji
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\\ud800")", "\\ud800"},  // an escaped backslash, then text
      {R"("\ud800\n")", "\xEF\xBF\xBD\n"},
      {R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},
  };
  for (const Case& c : cases) {
    auto message = parse_command_message(
        "x\n"
        R"({"id":1,"command":"notify","args":{"t":)" +
        c.sent + "}}");
    ASSERT_TRUE(message) << c.sent;
    EXPECT_EQ(message->args["t"].get<std::string>(), c.read) << c.sent;
  }
  // Broken escapes stay broken: the reader refuses them as before.
  EXPECT_FALSE(
      parse_command_message("x\n"
                            R"({"id":1,"command":"a","args":{"t":"\ud8"}})"));
  EXPECT_FALSE(
      parse_command_message("x\n"
                            R"({"id":1,"command":"a","args":{"t":"\ud800\u"}})"));
}

TEST(CommandMessage, AnswersCarryTheIdAndNeverThrow) {
  EXPECT_EQ(answer_json(nullptr), "null");
  EXPECT_EQ(answer_json(Json{{"a", 1}}), R"({"a":1})");
  // Writing a string that is not UTF-8 makes the JSON library throw by default, which
  // `answer_json` has to prevent.
  EXPECT_NO_THROW(answer_json(Json(std::string("\xff"))));

  // Members keep the order they were given in; an object sorted by key would put `a` before `b`.
  EXPECT_EQ(answer_message(7, Json{{"b", 2}, {"a", 1}}),
            R"({"id":7,"ok":true,"value":{"b":2,"a":1}})");
  EXPECT_EQ(answer_message(-3, Json(nullptr)), R"({"id":-3,"ok":true,"value":null})");
  EXPECT_EQ(answer_message(8, fail("no \"page\"")), R"({"id":8,"ok":false,"error":"no \"page\""})");
  // Parsing with exceptions turned off gives a discarded value on failure, so bad output fails the
  // assertion below instead of throwing.
  const auto odd = Json::parse(answer_message(9, fail("\xff")), nullptr, false);
  ASSERT_FALSE(odd.is_discarded());
  EXPECT_EQ(odd["id"], 9);
}

}  // namespace
}  // namespace brisquel
