/*
 * Checks how remembered camera, microphone and screen answers travel to and from permissions.json.
 * The text conversions parse_permissions and serialize_permissions are tested on their own first,
 * then load_permissions and save_permissions over a scratch directory reached through
 * XDG_CONFIG_HOME. MediaAnswers holds three optional booleans in that device order, an empty one
 * meaning that no answer is remembered. Parsing reports malformed text as an error, while loading
 * turns the same text into empty answers, so a caller of load cannot tell a bad file from a
 * missing one.
 */
#include "core/web/permission_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/service/packaged.h"
#include "scratch_dir.h"

namespace brisquel {
namespace {

using testing::environment_of;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

// An empty parsed demands a parse error, whereas MediaAnswers{} demands a successful parse that
// remembers nothing.
struct FileCase {
  std::string text;
  std::optional<MediaAnswers> parsed;  // nothing: malformed
};

TEST(PermissionStore, ReadsOnlyTheStrictFormat) {
  // Member names are case-sensitive, so "Camera" is merely unknown and ignored, but "Allow" as the
  // value of a known name spoils the whole file. The NUL case passes its length of 3, because a
  // string made from the literal alone would end at the NUL and be the valid "{}".
  const std::vector<FileCase> cases = {
      {"{}", MediaAnswers{}},
      {" \n{ }\n ", MediaAnswers{}},
      {R"({"camera": "allow"})", MediaAnswers{true, {}, {}}},
      {R"({"camera": "deny", "microphone": "allow", "screen": "deny"})",
       MediaAnswers{false, true, false}},
      // Unknown members are ignored whatever they hold, even known names
      // nested below them.
      {R"({"geolocation": "allow", "screen": "allow", "x": [1, {"camera": 7}], "y": null})",
       MediaAnswers{{}, {}, true}},
      {R"({"Camera": "allow"})", MediaAnswers{}},
      // Malformed: the whole file counts for nothing.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"null", std::nullopt},
      {R"("allow")", std::nullopt},
      {R"([{"camera": "allow"}])", std::nullopt},
      {R"({"camera": "allow"} {})", std::nullopt},
      {R"({"camera": "allow",})", std::nullopt},
      {R"({"camera": "allow"})"
       "\n// note",
       std::nullopt},
      {R"({"camera": "yes"})", std::nullopt},
      {R"({"camera": "Allow"})", std::nullopt},
      {R"({"camera": true})", std::nullopt},
      {R"({"camera": null})", std::nullopt},
      {R"({"camera": ["allow"]})", std::nullopt},
      {R"({"camera": {"x": "allow"}})", std::nullopt},
      {R"({"camera": "allow", "camera": "allow"})", std::nullopt},
      {R"({"camera": "deny", "microphone": "allow", "camera": "allow"})", std::nullopt},
      {"\xEF\xBB\xBF{}", std::nullopt},
      {std::string("{}\0", 3), std::nullopt},
      {"{\"x\": \"\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_permissions(c.text);
    if (c.parsed) {
      // An assertion rather than an expectation, since the next line reads the parsed value.
      ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.reason();
      EXPECT_EQ(*parsed, *c.parsed) << c.text;
    } else {
      EXPECT_FALSE(parsed.ok()) << c.text;
    }
  }
}

TEST(PermissionStore, WritesWhatItReads) {
  // An unanswered device is left out instead of being written as null, which the parser refuses
  // for a known name.
  EXPECT_EQ(serialize_permissions({}), "{}\n");
  EXPECT_EQ(serialize_permissions({{}, false, {}}), "{\n  \"microphone\": \"deny\"\n}\n");
  EXPECT_EQ(
      serialize_permissions({true, false, true}),
      "{\n  \"camera\": \"allow\",\n  \"microphone\": \"deny\",\n  \"screen\": \"allow\"\n}\n");
  // Three camera states times two each for microphone and screen give 12 round trips, including
  // the one with no answers at all.
  for (auto camera :
       {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
    for (auto microphone : {std::optional<bool>{}, std::optional<bool>{false}}) {
      for (auto screen : {std::optional<bool>{}, std::optional<bool>{true}}) {
        const MediaAnswers answers{camera, microphone, screen};
        auto parsed = parse_permissions(serialize_permissions(answers));
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(*parsed, answers);
      }
    }
  }
}

TEST(PermissionStore, LivesBesideTheSettingsAndLeavesThemAlone) {
  ScratchDir home;
  const auto env = environment_of({{"XDG_CONFIG_HOME", home.str() + "/config"}});
  const auto dir = home.path() / "config" / std::string(kIdentifier);
  ASSERT_EQ(permissions_path(env), (dir / "permissions.json").string());

  // Missing file and missing directory: nothing remembered, nothing created.
  EXPECT_EQ(load_permissions(env), MediaAnswers{});
  EXPECT_FALSE(std::filesystem::exists(home.path() / "config"));

  const std::string settings = "{\n  \"keep_running\": false\n}";
  // The odd ending without a newline lets the byte comparison below catch even a rewrite that
  // keeps the meaning.
  write_bytes(dir / "settings.json", settings);
  ASSERT_TRUE(save_permissions({true, false, {}}, env).ok());
  EXPECT_EQ(load_permissions(env), (MediaAnswers{true, false, {}}));
  EXPECT_EQ(read_bytes(dir / "settings.json"), settings);

  // Replaced whole, no temporary file left beside it.
  ASSERT_TRUE(save_permissions({{}, {}, true}, env).ok());
  // Camera and microphone from the first save are gone: a save does not merge with what is on
  // disk.
  EXPECT_EQ(load_permissions(env), (MediaAnswers{{}, {}, true}));
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename());
  }
  // Directory iteration has no specified order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"permissions.json", "settings.json"}));
}

TEST(PermissionStore, AnUnusableFileRemembersNothing) {
  ScratchDir home;
  const auto env = environment_of({{"XDG_CONFIG_HOME", home.str()}});
  const auto file = home.path() / std::string(kIdentifier) / "permissions.json";
  write_bytes(file, R"({"camera": "allow", "camera": "deny"})");
  EXPECT_EQ(load_permissions(env), MediaAnswers{});
  // A directory in the file's place.
  std::filesystem::remove(file);
  // Creates both levels, so the path that should be a file is a directory with something in it,
  // and the save has to report failure.
  std::filesystem::create_directories(file / "x");
  EXPECT_EQ(load_permissions(env), MediaAnswers{});
  EXPECT_FALSE(save_permissions({true, {}, {}}, env).ok());
}

TEST(PermissionStore, WithoutAConfigurationDirectoryRemembersNothing) {
  // With no variables set, no directory can be derived and the path is empty.
  const auto env = environment_of({});
  EXPECT_FALSE(permissions_path(env));
  EXPECT_EQ(load_permissions(env), MediaAnswers{});
  // Nowhere to write is no failure, as for the settings; nothing is kept.
  EXPECT_TRUE(save_permissions({true, {}, {}}, env).ok());
  // Loading again after the successful save shows that the answer was not held in memory either.
  EXPECT_EQ(load_permissions(env), MediaAnswers{});
}

}  // namespace
}  // namespace brisquel
