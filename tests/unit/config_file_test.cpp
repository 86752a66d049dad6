// The one reader and writer behind settings.json, .window-state.json,
// zoom.json and permissions.json, and what a member given twice means to each.
#include "core/base/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/app/settings.h"
#include "core/app/window_state.h"
#include "core/web/permission_store.h"
#include "core/web/zoom.h"
#include "scratch_dir.h"

namespace brisquel {
namespace {

using testing::ScratchConfig;
using testing::ScratchDir;

TEST(ConfigText, RefusesWhatNoWriterProduces) {
  using namespace std::string_literals;
  for (const std::string& text : {""s, " "s, "\xEF\xBB\xBF{}"s, "{}\0"s, "{\"a\": \"\xff\"}"s,
                                  "{} {}"s, "{}/**/"s, "// x\n{}"s, "{\"a\": 1,}"s, "\f{}"s}) {
    EXPECT_FALSE(parse_config_text(text).ok()) << text;
  }
  auto value = parse_config_text(" {\"a\": [1, {\"b\": null}], \"c\": \"caf\xC3\xA9\"}\n");
  ASSERT_TRUE(value.ok()) << value.reason();
  EXPECT_EQ((*value)["a"][1]["b"], nullptr);
  EXPECT_EQ((*value)["c"], "caf\xC3\xA9");
}

TEST(ConfigText, AMemberGivenTwiceHoldsNoValue) {
  // Also when the two are spelled differently, and whatever the repeat holds.
  for (const char* text : {R"({"a": 1, "a": 1})", R"({"a": true, "b": 0, "a": {"x": [1]}})",
                           R"({"a": [1], "\u0061": 2})", R"({"a": 1, "a": 2, "a": 3})"}) {
    auto value = parse_config_text(text);
    ASSERT_TRUE(value.ok()) << text;
    ASSERT_TRUE(value->contains("a")) << text;
    EXPECT_TRUE((*value)["a"].is_discarded()) << text;
  }
  // Deeper down, and with the members around it untouched.
  auto value = parse_config_text(R"({"x": [{"k": 1, "k": 2, "m": 3}], "y": false})");
  ASSERT_TRUE(value.ok());
  EXPECT_TRUE((*value)["x"][0]["k"].is_discarded());
  EXPECT_EQ((*value)["x"][0]["m"], 3);
  EXPECT_EQ((*value)["y"], false);
}

// Each file's format decides what a member without a value means: a file
// that reads the member refuses the whole file; a member it skips is fine.
TEST(ConfigText, EachFileTreatsARepeatedMemberAsItTreatsAWrongOne) {
  EXPECT_FALSE(parse_settings(R"({"keep_running": false, "keep_running": false})").ok());
  auto skipped = parse_settings(R"({"x": 1, "x": {"y": 1, "y": 2}, "keep_running": false})");
  ASSERT_TRUE(skipped.ok());
  EXPECT_FALSE(skipped->keep_running);

  EXPECT_FALSE(parse_zoom(R"({"zoom_percent": 110, "zoom_percent": 110})").ok());

  EXPECT_FALSE(parse_permissions(R"({"screen": "deny", "screen": "deny"})").ok());
  auto other = parse_permissions(R"({"other": 1, "other": 2, "camera": "allow"})");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(*other, (MediaAnswers{true, {}, {}}));

  // The window state keeps each window on its own: the label given twice,
  // or a label with a member given twice, is left out; the others stay.
  const std::string geometry =
      R"({"width":800,"height":600,"x":1,"y":2,"prev_x":0,"prev_y":0,)"
      R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false)";
  const WindowStates states = parse_window_states(
      "{\"twice\":" + geometry + "}, \"twice\":" + geometry + "}, \"member\":" + geometry +
      ", \"width\": 900}, \"main\":" + geometry + "}}");
  EXPECT_EQ(states.count("twice"), 0u);
  EXPECT_EQ(states.count("member"), 0u);
  ASSERT_EQ(states.count("main"), 1u);
  EXPECT_EQ(states.at("main").width, 800u);
}

TEST(ConfigFile, NoDirectoryAndNoFileAreNoFileAndNoError) {
  EXPECT_EQ(*read_config_file(std::nullopt, 100), std::nullopt);
  ScratchDir dir;
  EXPECT_EQ(*read_config_file(dir.str() + "/missing.json", 100), std::nullopt);
  EXPECT_EQ(*read_config_file(dir.str() + "/missing/dir/x.json", 100), std::nullopt);
  testing::write_bytes(dir.path() / "x.json", "{}");
  EXPECT_EQ(*read_config_file(dir.str() + "/x.json", 100), "{}");
  // Something unreadable in the file's place is a failure, not "no file".
  EXPECT_FALSE(read_config_file(dir.str() + "/x.json", 1).ok());
  EXPECT_FALSE(read_config_file(dir.str(), 100).ok());
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(read_config_file(dir.str() + "/fifo", 100).ok());

  // Without a configuration directory every file's save is a success that
  // writes nothing, and every load gives the default.
  const auto nowhere = testing::environment_of({});
  EXPECT_TRUE(save_settings(Settings{false}, nowhere).ok());
  EXPECT_TRUE(save_zoom(150, nowhere).ok());
  EXPECT_TRUE(save_permissions({true, {}, {}}, nowhere).ok());
  EXPECT_TRUE(save_config_file(std::nullopt, "{}").ok());
  EXPECT_TRUE(load_settings(nowhere).keep_running);
  EXPECT_EQ(load_zoom(nowhere), kZoomDefault);
}

TEST(ConfigFile, WritesPrivateFilesAndReadsThemBack) {
  ScratchConfig config;
  const auto path = (config.dir() / "zoom.json").string();
  ASSERT_TRUE(save_config_file(path, "{\"zoom_percent\": 90}").ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load_zoom(config.environment()), 90);
}

}  // namespace
}  // namespace brisquel
