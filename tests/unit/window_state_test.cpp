/*
 * Checks how window geometry is turned into JSON text and back, how that text is kept in a file,
 * and whether a remembered place can still be reached on the present monitors. The text tests call
 * the parser and serializer directly; the file tests go through load and save in a temporary
 * directory that the fixture creates and removes. Reading is strict per entry: one bad member
 * loses its label and leaves the others, while an unreadable file as a whole yields an empty map
 * and no error. The position test stands apart and needs no file.
 */
#include "core/app/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/base/json.h"

namespace brisquel {
namespace {

// The values of x, y, prev_x and prev_y all differ, and x is negative, so swapped members or a
// lost sign show up in a comparison.
WindowGeometry sample() {
  WindowGeometry g;
  g.width = 2400;
  g.height = 1640;
  g.x = -120;
  g.y = 45;
  g.prev_x = 10;
  g.prev_y = 20;
  g.maximized = true;
  g.visible = false;
  g.decorated = true;
  g.fullscreen = false;
  return g;
}

// The same values as sample(), written out by hand so that the parser is tested without relying on
// the serializer. The two must be changed together.
const char* kSampleMember =
    R"({"width":2400,"height":1640,"x":-120,"y":45,"prev_x":10,"prev_y":20,)"
    R"("maximized":true,"visible":false,"decorated":true,"fullscreen":false})";

TEST(WindowState, RoundTripsEveryMemberUnderItsLabel) {
  WindowStates states{{"main", sample()}, {"other", WindowGeometry{}}};
  std::string text = serialize_window_states(states);
  EXPECT_EQ(parse_window_states(text), states);

  // A round trip alone would also pass if writer and reader agreed on a wrong member name, so the
  // raw JSON is looked at too.
  Json written = Json::parse(text);
  ASSERT_TRUE(written.contains("main"));
  EXPECT_EQ(written["main"].size(), 10u);
  EXPECT_EQ(written["main"]["x"], -120);
  EXPECT_EQ(written["main"]["maximized"], true);
}

// Unknown content is tolerated at both levels: the label "ignored" holds a number and is skipped,
// and "future" inside "extra" does not spoil that entry.
TEST(WindowState, ReadsTheFormatAndIgnoresUnknownMembers) {
  std::string text = std::string(R"({"main":)") + kSampleMember +
                     R"(, "ignored": 5, "extra":{"width":1,"height":1,"x":0,"y":0,)"
                     R"("prev_x":0,"prev_y":0,"maximized":false,"visible":true,)"
                     R"("decorated":false,"fullscreen":true,"future":[1,2]}})";
  WindowStates states = parse_window_states(text);
  // The count comes first because operator[] on a map adds a missing label, which would hide a
  // lost entry.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states["main"], sample());
  EXPECT_TRUE(states["extra"].fullscreen);
  EXPECT_FALSE(states["extra"].decorated);
}

// Covers text that is not JSON, valid JSON whose root is not an object, an object cut off before
// its end, and bytes that are not UTF-8.
TEST(WindowState, MalformedFileRemembersNothing) {
  for (const char* text :
       {"", "not json", "[]", "null", "42", R"("main")", R"({"main":{"width":1})", "\xff\xfe{}"}) {
    EXPECT_TRUE(parse_window_states(text).empty()) << text;
  }
}

// The numbers sit one step outside their range: 4294967296 is one more than an unsigned 32-bit
// width can hold, and 2147483648 one more than a signed x. Types are not converted either, so 1 is
// no boolean and "10" is no position.
TEST(WindowState, MalformedMemberDropsOnlyItsLabel) {
  struct Case {
    const char* name;
    const char* member;
    const char* value;
  };
  // Each case replaces one member of an otherwise good entry.
  const Case cases[] = {
      {"negative width", "width", "-1"},        {"width beyond 32 bits", "width", "4294967296"},
      {"fractional height", "height", "820.5"}, {"x beyond 32 bits", "x", "2147483648"},
      {"y below 32 bits", "y", "-2147483649"},  {"text position", "prev_x", "\"10\""},
      {"number as boolean", "maximized", "1"},  {"null boolean", "fullscreen", "null"},
      {"missing member", "visible", nullptr},
  };
  for (const Case& c : cases) {
    Json bad = Json::parse(kSampleMember);
    // The value is JSON text to be parsed; a null pointer means the member is removed instead,
    // which is how the missing-member row works.
    if (c.value) {
      bad[c.member] = Json::parse(c.value);
    } else {
      bad.erase(c.member);
    }
    Json root = {{"broken", bad}, {"main", Json::parse(kSampleMember)}};
    WindowStates states = parse_window_states(root.dump());
    EXPECT_EQ(states.count("broken"), 0u) << c.name;
    EXPECT_EQ(states.count("main"), 1u) << c.name;
  }
  EXPECT_EQ(parse_window_states(R"({"main": [1,2,3]})").size(), 0u);
}

TEST(WindowState, AcceptsTheExtremesOfEachRange) {
  Json member = Json::parse(kSampleMember);
  member["width"] = 4294967295u;
  // The suffix makes the literal 64 bits wide before the minus sign is applied, as 2147483648 does
  // not fit a 32-bit int.
  member["x"] = -2147483648LL;
  member["y"] = 2147483647;
  WindowStates states = parse_window_states(Json{{"main", member}}.dump());
  ASSERT_EQ(states.count("main"), 1u);
  EXPECT_EQ(states["main"].width, 4294967295u);
  EXPECT_EQ(states["main"].x, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(states["main"].y, std::numeric_limits<std::int32_t>::max());
}

class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/window-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Has to match the file name that load_window_states opens. With another name the strange files
  // below would never be touched, and the tests would pass for the wrong reason.
  std::string path() const { return dir_ + "/.window-state.json"; }
  std::string dir_;
};

TEST_F(WindowStateFile, SavesAndLoadsThroughTheConfigurationDirectory) {
  EXPECT_TRUE(load_window_states(dir_).empty());
  WindowStates states{{"main", sample()}};
  // The nested directory does not exist yet, so saving has to create it.
  ASSERT_TRUE(save_window_states(dir_ + "/nested", states));
  EXPECT_EQ(load_window_states(dir_ + "/nested"), states);
}

TEST_F(WindowStateFile, StrangeFilesRememberNothingWithoutHanging) {
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here; the
  // loader has to come back with nothing.
  ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
  EXPECT_TRUE(load_window_states(dir_).empty());
  std::filesystem::remove(path());

  std::filesystem::create_directory(path());
  EXPECT_TRUE(load_window_states(dir_).empty());
  std::filesystem::remove(path());

  // Two MiB of spaces before a good entry are still legal JSON, so only the size of the file can
  // be the reason for refusing it.
  std::ofstream(path()) << std::string(2 << 20, ' ') << R"({"main":)" << kSampleMember << "}";
  EXPECT_TRUE(load_window_states(dir_).empty());
}

TEST(WindowPosition, ReachableOnlyWhenTheTitleBandOverlapsAWorkArea) {
  const std::vector<Rect> two_monitors = {{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    Rect window;
    bool reachable;
  };
  // The band at the top counts, not the whole window: at y -600 with a height of 820 the lower
  // part reaches down to 220, yet the title is out of sight. The overlap must also be wide enough.
  // The sliver starts at 3170, 30 short of the right edge at 3200, and fails, while the window at
  // -1000 keeps 200 on screen and passes. The row with the huge width needs sums wider than 32
  // bits.
  const Case cases[] = {
      {"inside the first", {100, 100, 1200, 820}, true},
      {"on the second", {2000, 50, 800, 600}, true},
      {"straddling both", {1800, 10, 400, 300}, true},
      {"left of everything", {-5000, 100, 1200, 820}, false},
      {"below everything", {100, 5000, 1200, 820}, false},
      {"title band above the top edge", {100, -600, 1200, 820}, false},
      {"only a sliver on the right", {1900 + 1280 - 10, 100, 1200, 820}, false},
      {"partly off the left, title still grabbable", {-1000, 100, 1200, 820}, true},
      {"beyond the 32-bit sum", {2147483000, 0, 4294967295u, 100}, false},
      {"empty window", {10, 10, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(position_reachable(c.window, two_monitors), c.reachable) << c.name;
  }
  // With no work area at all, no place is reachable.
  EXPECT_FALSE(position_reachable({0, 0, 100, 100}, {}));
}

}  // namespace
}  // namespace brisquel
