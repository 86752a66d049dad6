/*
 * Checks the zoom levels of the web view: stepping between fixed percentages, converting between
 * percentages and factors, and keeping the level in a small JSON file. Stepping and converting
 * bring values outside 30 to 300 to the nearer end. The file is treated differently: saving
 * clamps, but reading refuses whatever is out of range or not in the exact format, and load_zoom
 * then answers 100. The file tests run against a scratch configuration directory, or an
 * environment that offers none.
 */
#include "core/web/zoom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "scratch_dir.h"

namespace brisquel {
namespace {

struct StepCase {
  int from, in, out;
};

// A level need not be a step itself: 105 goes in to 110 and out to 100, its neighbours on each
// side. A level outside the range moves to the nearer end whichever way is asked, so zooming out
// from 400 gives 300 and not 250, and zooming out from 10 gives 30.
TEST(Zoom, StepsInAndOutFromAnyLevel) {
  const std::vector<StepCase> cases = {{100, 110, 90},
                                       {90, 100, 80},
                                       {110, 125, 100},
                                       {67, 80, 50},
                                       {50, 67, 30},
                                       {250, 300, 200},
                                       {30, 50, 30},
                                       {300, 300, 250},
                                       // Between two steps: the next step in the direction asked.
                                       {105, 110, 100},
                                       {115, 125, 110},
                                       {66, 67, 50},
                                       {68, 80, 67},
                                       {299, 300, 250},
                                       {31, 50, 30},
                                       // Outside the range: into it.
                                       {10, 30, 30},
                                       {0, 30, 30},
                                       {-50, 30, 30},
                                       {400, 300, 300}};
  for (const auto& c : cases) {
    EXPECT_EQ(zoom_in(c.from), c.in) << "in from " << c.from;
    EXPECT_EQ(zoom_out(c.from), c.out) << "out from " << c.from;
  }
}

TEST(Zoom, WalksEveryStepBothWays) {
  // Starts at the lowest step and ends only at kZoomMax, so zoom_in has to make progress from
  // every step or the loop would not finish. The comparison then shows that no step is skipped or
  // visited twice.
  std::vector<int> up{30};
  while (up.back() != kZoomMax) up.push_back(zoom_in(up.back()));
  EXPECT_EQ(up, std::vector<int>(kZoomSteps.begin(), kZoomSteps.end()));
  std::vector<int> down{300};
  while (down.back() != kZoomMin) down.push_back(zoom_out(down.back()));
  EXPECT_EQ(down, std::vector<int>(kZoomSteps.rbegin(), kZoomSteps.rend()));
}

// Both directions clamp: 500 percent gives the factor 3.0 and 5 percent gives 0.3, just as the
// factor 9.0 gives 300 and 0.1 gives 30.
TEST(Zoom, FactorsAndPercentsMeet) {
  EXPECT_DOUBLE_EQ(zoom_factor(100), 1.0);
  EXPECT_DOUBLE_EQ(zoom_factor(67), 0.67);
  EXPECT_DOUBLE_EQ(zoom_factor(500), 3.0);
  EXPECT_DOUBLE_EQ(zoom_factor(5), 0.3);
  // Factors such as 1.1 have no exact binary form, so the way back must round to a whole percent
  // for each step to return unchanged.
  for (int step : kZoomSteps) EXPECT_EQ(zoom_percent(zoom_factor(step)), step);
  EXPECT_EQ(zoom_percent(1.104), 110);
  EXPECT_EQ(zoom_percent(0.1), 30);
  EXPECT_EQ(zoom_percent(9.0), 300);
  // Values that are not finite give the default of 100. Negative infinity is not clamped to 30 as
  // an ordinary small factor would be.
  EXPECT_EQ(zoom_percent(std::nan("")), 100);
  EXPECT_EQ(zoom_percent(-std::numeric_limits<double>::infinity()), 100);
}

struct FileCase {
  std::string text;
  std::optional<int> parsed;  // nothing: refused
};

// A number must be written as a plain integer: 1e2 and 125.0 are refused although their values are
// whole. A repeated key is refused even with the same value, and so is anything but white space
// after the object. The row with the explicit length of 21 keeps a NUL after the 20 visible
// characters, which a plain literal would lose.
TEST(ZoomFile, ReadsOnlyTheStrictFormat) {
  const std::vector<FileCase> cases = {
      {"{\n  \"zoom_percent\": 125\n}\n", 125},
      {"{\"zoom_percent\":30}", 30},
      {"{\"zoom_percent\":300}", 300},
      {" \t{ \"zoom_percent\" : 115 }\r\n", 115},  // not a step, still a level
      {"{\"zoom_percent\":29}", std::nullopt},
      {"{\"zoom_percent\":301}", std::nullopt},
      {"{\"zoom_percent\":-100}", std::nullopt},
      {"{\"zoom_percent\":18446744073709551615}", std::nullopt},
      {"{\"zoom_percent\":1e2}", std::nullopt},
      {"{\"zoom_percent\":125.0}", std::nullopt},
      {"{\"zoom_percent\":\"125\"}", std::nullopt},
      {"{\"zoom_percent\":null}", std::nullopt},
      {"{\"zoom_percent\":true}", std::nullopt},
      {"{\"zoom_percent\":125,\"zoom_percent\":125}", std::nullopt},
      {"{\"zoom_percent\":125,\"other\":1}", std::nullopt},
      {"{\"zoom\":125}", std::nullopt},
      {"{}", std::nullopt},
      {"[125]", std::nullopt},
      {"125", std::nullopt},
      {"", std::nullopt},
      {"{\"zoom_percent\":125", std::nullopt},
      {"{\"zoom_percent\":125} x", std::nullopt},
      {"{\"zoom_percent\":125}/* note */", std::nullopt},
      {"\xEF\xBB\xBF{\"zoom_percent\":125}", std::nullopt},
      {std::string("{\"zoom_percent\":125}\0", 21), std::nullopt},
      {"{\"zoom_percent\":1\xff}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_zoom(c.text);
    if (c.parsed) {
      // Stops the test on a refusal, because the next line reads the value and there would be
      // none.
      ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.reason();
      EXPECT_EQ(*parsed, *c.parsed) << c.text;
    } else {
      EXPECT_FALSE(parsed.ok()) << c.text;
    }
  }
}

TEST(ZoomFile, RoundTripsEveryStepBesideTheSettings) {
  testing::ScratchConfig config;
  const auto env = config.environment();
  EXPECT_EQ(*zoom_path(env), (config.dir() / "zoom.json").string());
  EXPECT_EQ(load_zoom(env), 100);  // no file yet
  // Each save goes to the same file, so this also proves that an existing level is replaced.
  for (int step : kZoomSteps) {
    ASSERT_TRUE(save_zoom(step, env).ok());
    EXPECT_EQ(load_zoom(env), step);
  }
  ASSERT_TRUE(save_zoom(125, env).ok());
  // The bytes are compared exactly, so indentation and the final newline are part of the format.
  EXPECT_EQ(config.read("zoom.json"), "{\n  \"zoom_percent\": 125\n}\n");
  ASSERT_TRUE(save_zoom(900, env).ok());  // clamped on the way out
  EXPECT_EQ(load_zoom(env), 300);
  // Only the zoom file: no settings.json, no temporary file left behind.
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(config.dir())) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"zoom.json"});
}

TEST(ZoomFile, StrangeFilesGiveOneHundredPercent) {
  testing::ScratchConfig config;
  const auto env = config.environment();
  // Well formed but out of range: reading falls back to 100 and does not clamp to 300, unlike the
  // saving of 900 in the test above.
  config.write("zoom.json", "{\"zoom_percent\": 5000}");
  EXPECT_EQ(load_zoom(env), 100);
  config.write("zoom.json", "garbage");
  EXPECT_EQ(load_zoom(env), 100);
  // The padding is legal white space and 80 a good level, so a result of 80 would mean that the
  // size limit was not applied.
  config.write("zoom.json", "{\"zoom_percent\": 80" + std::string(8000, ' ') + "}");
  EXPECT_EQ(load_zoom(env), 100);  // larger than any zoom file may be
  // The name has to be free before a directory, and later a FIFO, can take its place.
  std::filesystem::remove(config.dir() / "zoom.json");
  std::filesystem::create_directory(config.dir() / "zoom.json");
  EXPECT_EQ(load_zoom(env), 100);
  std::filesystem::remove(config.dir() / "zoom.json");
  ASSERT_EQ(::mkfifo((config.dir() / "zoom.json").c_str(), 0600), 0);
  EXPECT_EQ(load_zoom(env), 100);  // and returns instead of waiting for a writer
}

TEST(ZoomFile, NoConfigurationDirectoryMeansNoFile) {
  // Both lookups answer nothing for whatever they are asked, so no configuration directory can be
  // derived.
  const Environment nowhere{[](const std::string&) { return std::optional<std::string>(); },
                            [] { return std::optional<std::string>(); }};
  EXPECT_EQ(zoom_path(nowhere), std::nullopt);
  EXPECT_EQ(load_zoom(nowhere), 100);
  // Nothing to write: the level lives on in the view for this run.
  EXPECT_TRUE(save_zoom(110, nowhere).ok());
}

}  // namespace
}  // namespace brisquel
