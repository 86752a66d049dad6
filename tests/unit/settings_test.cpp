/*
 * Checks the settings from the text of the file up to the toggle that changes them. Loading turns
 * whatever it cannot read or parse into the default, keep_running = true, and reports no error. A
 * toggle flips the value inside a Guarded<Settings> and saves it; if the save fails, the new value
 * still holds in memory and an old file stays untouched. Tests that use files work in a real
 * temporary directory, reached through a fake environment whose XDG_CONFIG_HOME or HOME points
 * into it.
 */
#include "core/app/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "core/service/packaged.h"
#include "fake_environment.h"

namespace brisquel {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "brisquel-settings-XXXXXX").string();
    // mkdtemp writes the final name into the pattern, so path_ is taken from it only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // A test may leave a directory without write permission, whose entries could not be removed.
    // Each directory gets its rights back when the walk reaches it, before the walk goes into it.
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// password_home stands for the home directory from the password database, used when HOME gives
// none.
Environment fake_environment(std::map<std::string, std::string> variables,
                             std::optional<std::string> password_home = std::nullopt) {
  return testing::environment_of(std::move(variables), std::move(password_home));
}

// A missing file reads as an empty string, so comparing with the expected text also proves that
// the file exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The order of a directory listing is unspecified, so the result is compared only with an empty
// list or a single name.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// The exact bytes of a saved file: two spaces of indentation and no newline at the end.
const std::string kWrittenFalse = "{\n  \"keep_running\": false\n}";
const std::string kWrittenTrue = "{\n  \"keep_running\": true\n}";

struct FileCase {
  std::string text;
  std::optional<bool> parsed;  // nothing: malformed
};

// Used with 20000 levels under a key that the settings ignore: the parser must skip them without
// running out of stack or stopping at a depth limit.
std::string deeply_nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(SettingsFile, ReadsOnlyTheStrictFormat) {
  using namespace std::string_literals;
  const std::vector<FileCase> cases = {
      {"", std::nullopt},
      {" \n\t\r ", std::nullopt},
      {"null", std::nullopt},
      {"false", std::nullopt},
      {"\"false\"", std::nullopt},
      {"0", std::nullopt},
      // Not UTF-8: a stray byte, an overlong slash, a surrogate, inside a string.
      {"\xff{\"keep_running\": false}", std::nullopt},
      {"{\"keep_running\": false, \"x\": \"\xC0\xAF\"}", std::nullopt},
      {"{\"keep_running\": false, \"x\": \"\xED\xA0\x80\"}", std::nullopt},
      {"{\"x\": \"\xC3\x28\", \"keep_running\": false}", std::nullopt},
      // Objects.
      {"{\"keep_running\": false}", false},
      {"{\"keep_running\": true}", true},
      {"{\"a\": [1, {\"keep_running\": true}], \"keep_running\": false, \"z\": null}", false},
      {"{\"keep_running\": false, \"z\": {\"keep_running\": \"nested ones do not count\"}}", false},
      {"{\"note\": \"caf\xC3\xA9 \\u00e9 \\ud83d\\ude00\", \"keep_running\": false}", false},
      {"{\"Keep_running\": false}", true},
      {"{\"keep_running \": false}", true},
      {"{\"keep\\u005frunning\": false}", false},
      {"{\"x\": " + deeply_nested(20000) + ", \"keep_running\": false}", false},
      {"{}", true},
      {"{\"keep_running\": \"false\"}", std::nullopt},
      {"{\"keep_running\": 0}", std::nullopt},
      {"{\"keep_running\": null}", std::nullopt},
      {"{\"keep_running\": {}}", std::nullopt},
      {"{\"keep_running\": [false]}", std::nullopt},
      {"{\"keep_running\": False}", std::nullopt},
      {"{\"keep_running\": false, \"keep_running\": false}", std::nullopt},
      {"{\"keep_running\": true, \"x\": 1, \"keep_running\": false}", std::nullopt},
      {"{\"keep_running\": false, \"keep\\u005frunning\": false}", std::nullopt},
      {"{\"keep_running\": false,}", std::nullopt},
      {"{keep_running: false}", std::nullopt},
      // Arrays.
      {"[false]", false},
      {"[true]", true},
      {"[]", true},
      {"[true, false]", std::nullopt},
      {"[false, 1]", std::nullopt},
      {"[[false]]", std::nullopt},
      {"[\"false\"]", std::nullopt},
      {"[null]", std::nullopt},
      // Around the value.
      {" \r\n\t{\"keep_running\": false}\n\t \r", false},
      {"{\"keep_running\": false} x", std::nullopt},
      {"{\"keep_running\": false}{}", std::nullopt},
      {"{\"keep_running\": false}\n// comment", std::nullopt},
      {"/* comment */ {\"keep_running\": false}", std::nullopt},
      {"{\"keep_running\": false}\0"s, std::nullopt},
      {"\f{\"keep_running\": false}", std::nullopt},
      {"\xC2\xA0{\"keep_running\": false}", std::nullopt},
      {"\xEF\xBB\xBF{\"keep_running\": false}", std::nullopt},
      {"{\"keep_running\": false", std::nullopt},
  };

  TempDir dir;
  const auto env = fake_environment({{"XDG_CONFIG_HOME", dir.path().string()}});
  const fs::path file = dir.path() / std::string(kIdentifier) / "settings.json";
  for (const auto& c : cases) {
    // Cuts long texts for the failure message; the nested case alone has over 40000 characters.
    const std::string shown = c.text.size() > 80 ? c.text.substr(0, 80) + "..." : c.text;
    auto parsed = parse_settings(c.text);
    EXPECT_EQ(parsed.ok(), c.parsed.has_value()) << shown;
    // Both sides must hold a value before either is read; a mismatch was already reported by the
    // line above.
    if (parsed && c.parsed) EXPECT_EQ(parsed->keep_running, *c.parsed) << shown;

    // Replaces the previous row's file, so each text also goes through the real loading path.
    write_file(file, c.text);
    // Malformed text is an error for parse_settings() but simply the default for load_settings().
    EXPECT_EQ(load_settings(env).keep_running, c.parsed.value_or(true)) << shown;
  }
}

TEST(SettingsFile, WritesTheExactLayout) {
  EXPECT_EQ(serialize_settings(Settings{false}), kWrittenFalse);
  EXPECT_EQ(serialize_settings(Settings{true}), kWrittenTrue);
  EXPECT_EQ(parse_settings(kWrittenFalse)->keep_running, false);
}

TEST(SettingsFile, LoadingNeverCreatesAnything) {
  TempDir dir;
  const auto env = fake_environment({{"XDG_CONFIG_HOME", dir.path().string()}});
  EXPECT_TRUE(load_settings(env).keep_running);
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(SettingsFile, StrangeFilesGiveTheDefaults) {
  TempDir dir;
  const auto env = fake_environment({{"XDG_CONFIG_HOME", dir.path().string()}});
  const fs::path file = dir.path() / std::string(kIdentifier) / "settings.json";

  // Creates a directory where the file should be, so the path exists but cannot be read as a file.
  fs::create_directories(file);
  EXPECT_TRUE(load_settings(env).keep_running);
  fs::remove(file);

  // A FIFO without a writer: reading it must not wait.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would hang
  // the test here.
  EXPECT_TRUE(load_settings(env).keep_running);
  fs::remove(file);

  // A symbolic link to a good file is followed like the file itself.
  write_file(dir.path() / "real.json", "{\"keep_running\": false}");
  fs::create_symlink(dir.path() / "real.json", file);
  // False is not the default, so this result can only come from the file behind the link.
  EXPECT_FALSE(load_settings(env).keep_running);
}

TEST(SettingsPath, FollowsTheBaseDirectoryRules) {
  const std::string tail = "/" + std::string(kIdentifier) + "/settings.json";
  EXPECT_EQ(settings_path(fake_environment({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/h"}})),
            "/x/cfg" + tail);
  // The XDG base directory rules ask for absolute paths, so a relative value is ignored, as is the
  // empty one below, and HOME decides.
  EXPECT_EQ(settings_path(fake_environment({{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/h"}})),
            "/h/.config" + tail);
  EXPECT_EQ(settings_path(fake_environment({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}})),
            "/h/.config" + tail);
  // An empty HOME counts as unset and the password database is asked next.
  EXPECT_EQ(settings_path(fake_environment({{"HOME", ""}}, "/from/passwd")),
            "/from/passwd/.config" + tail);
  // With no source left there is no path at all, rather than one relative to the working
  // directory.
  EXPECT_EQ(settings_path(fake_environment({}, std::nullopt)), std::nullopt);
  EXPECT_EQ(settings_path(fake_environment({{"XDG_CONFIG_HOME", "relative"}}, std::nullopt)),
            std::nullopt);
}

TEST(SettingsToggle, WritesTheFileAndItsMissingDirectories) {
  TempDir dir;
  const fs::path base = dir.path() / "deep" / "config";
  const auto env = fake_environment({{"XDG_CONFIG_HOME", base.string()}});
  const fs::path folder = base / std::string(kIdentifier);

  Guarded<Settings> settings;
  // A Guarded holds nothing until put() succeeds, so the toggles below depend on this.
  ASSERT_TRUE(settings.put(load_settings(env)));
  ASSERT_TRUE(keep_running_setting(settings));

  toggle_keep_running(settings, env);
  EXPECT_FALSE(keep_running_setting(settings));
  // Neither the base nor the folder existed before the toggle; saving creates the whole chain.
  EXPECT_EQ(read_file(folder / "settings.json"), kWrittenFalse);

  toggle_keep_running(settings, env);
  EXPECT_TRUE(keep_running_setting(settings));
  EXPECT_EQ(read_file(folder / "settings.json"), kWrittenTrue);

  // Only the file itself is left behind, no temporary files.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"settings.json"});
  EXPECT_TRUE(load_settings(env).keep_running);
}

TEST(SettingsToggle, IgnoresARelativeXdgConfigHome) {
  TempDir dir;
  const auto env = fake_environment(
      {{"XDG_CONFIG_HOME", "relative/config"}, {"HOME", (dir.path() / "home").string()}});
  Guarded<Settings> settings;
  ASSERT_TRUE(settings.put(Settings{}));
  toggle_keep_running(settings, env);
  EXPECT_EQ(read_file(dir.path() / "home" / ".config" / std::string(kIdentifier) / "settings.json"),
            kWrittenFalse);
  // Had the relative value been used, the folder would have appeared in the test's working
  // directory.
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_FALSE(load_settings(env).keep_running);
}

TEST(SettingsToggle, WithoutAHomeTheValueLivesInMemory) {
  // No variable and no password entry, so there is no settings path and nothing can be saved; the
  // flips must work all the same.
  const auto env = fake_environment({}, std::nullopt);
  Guarded<Settings> settings;
  ASSERT_TRUE(settings.put(load_settings(env)));
  toggle_keep_running(settings, env);
  EXPECT_FALSE(keep_running_setting(settings));
  toggle_keep_running(settings, env);
  EXPECT_TRUE(keep_running_setting(settings));
}

TEST(SettingsToggle, AnUnusableLockMeansKeepRunningAndNoWrite) {
  TempDir dir;
  const auto env = fake_environment({{"XDG_CONFIG_HOME", dir.path().string()}});

  Guarded<Settings> never_registered;
  // Without a stored value the answer is the default, true.
  EXPECT_TRUE(keep_running_setting(never_registered));
  toggle_keep_running(never_registered, env);

  Guarded<Settings> poisoned;
  ASSERT_TRUE(poisoned.put(Settings{false}));
  ASSERT_FALSE(keep_running_setting(poisoned));
  // with() catches the exception and marks the value as poisoned.
  poisoned.with([](Settings&) { throw std::runtime_error("holder failed"); });
  ASSERT_TRUE(poisoned.poisoned());
  // The stored value was false, but a poisoned one is no longer consulted and the default is given
  // instead.
  EXPECT_TRUE(keep_running_setting(poisoned));
  toggle_keep_running(poisoned, env);
  EXPECT_TRUE(keep_running_setting(poisoned));

  // This is the check that neither toggle saved anything: reading true above would look the same
  // after a flip from false.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// A write that fails part-way (here: the file size limit) must leave the
// user's file exactly as it was; an in-place write would have truncated it.
TEST(SettingsToggle, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const auto env = fake_environment({{"XDG_CONFIG_HOME", dir.path().string()}});
  const fs::path folder = dir.path() / std::string(kIdentifier);
  const std::string old = "{\"keep_running\": true, \"note\": \"written by hand\"}";
  write_file(folder / "settings.json", old);

  Guarded<Settings> settings;
  ASSERT_TRUE(settings.put(load_settings(env)));

  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
  // fails with an error that the saving code can handle.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = saved;
  // Only the soft limit drops, so an ordinary user may raise it again. The new text has 27 bytes,
  // so a write can get through at most 8 of them. The limit binds the whole process, so it is
  // lifted right after the toggle, before any check that could leave the test.
  tight.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  toggle_keep_running(settings, env);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_FALSE(keep_running_setting(settings));
  EXPECT_EQ(read_file(folder / "settings.json"), old);
  // The partly written temporary file must be gone as well.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"settings.json"});
}

TEST(SettingsToggle, AReadOnlyDirectoryKeepsTheOldFile) {
  // Root can write to the directory regardless of its mode, so the save would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  const auto env = fake_environment({{"XDG_CONFIG_HOME", dir.path().string()}});
  const fs::path folder = dir.path() / std::string(kIdentifier);
  write_file(folder / "settings.json", kWrittenTrue);
  // Without write permission no temporary file can be created or renamed here. The settings file
  // itself stays writable, so an in-place write would succeed and show up in the last check.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

  Guarded<Settings> settings;
  ASSERT_TRUE(settings.put(load_settings(env)));
  toggle_keep_running(settings, env);
  EXPECT_FALSE(keep_running_setting(settings));
  EXPECT_EQ(read_file(folder / "settings.json"), kWrittenTrue);
}

TEST(SettingsToggle, ConcurrentTogglesNeverInterleave) {
  TempDir dir;
  const auto env = fake_environment({{"XDG_CONFIG_HOME", dir.path().string()}});
  Guarded<Settings> settings;
  ASSERT_TRUE(settings.put(Settings{}));
  auto flip_many = [&](int times) {
    for (int i = 0; i < times; ++i) toggle_keep_running(settings, env);
  };
  // The total is odd, so the end value differs from the start; one lost flip would leave 30 and
  // the value true.
  std::thread a(flip_many, 15), b(flip_many, 16);
  a.join();
  b.join();
  // 31 flips from true: false, and the file agrees with memory.
  EXPECT_FALSE(keep_running_setting(settings));
  // Agreement needs each save to happen in the same order as its flip; otherwise an older value
  // could reach the file last.
  EXPECT_EQ(read_file(dir.path() / std::string(kIdentifier) / "settings.json"), kWrittenFalse);
}

}  // namespace
}  // namespace brisquel
