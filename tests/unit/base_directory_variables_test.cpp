#include "core/base/base_directory_variables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace brisquel {
namespace {

using testing::environment_of;

TEST(BaseDirectoryVariables, OnlyAbsolutePathsAreKept) {
  struct Case {
    const char* value;
    bool dropped;
  };
  const Case cases[] = {
      {"/home/ada/.config", false},
      {"//srv/conf", false},
      {"/", false},
      {"relative/config", true},
      {"", true},
      {"./x", true},
      {"../x", true},
      {"~/x", true},
      {"~", true},
      {" /home/ada", true},
  };
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + "=\"" + c.value + "\"");
      const auto found = unusable_base_directory_variables(
          environment_of({{"HOME", "/home/ada"}, {name, c.value}}));
      if (c.dropped) {
        EXPECT_EQ(found, (std::vector<UnusableVariable>{{name, c.value, std::nullopt}}));
      } else {
        EXPECT_TRUE(found.empty());
      }
    }
  }
  // The runtime directory takes the cache directory's place, as GLib would.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("XDG_RUNTIME_DIR=\"") + c.value + "\"");
    const auto found = unusable_base_directory_variables(
        environment_of({{"HOME", "/home/ada"}, {"XDG_RUNTIME_DIR", c.value}}));
    if (c.dropped) {
      EXPECT_EQ(found,
                (std::vector<UnusableVariable>{{"XDG_RUNTIME_DIR", c.value, "/home/ada/.cache"}}));
    } else {
      EXPECT_TRUE(found.empty());
    }
  }
}

TEST(BaseDirectoryVariables, TheRuntimeDirectoryFallsBackToAUsableCacheDirectory) {
  auto replacement = [](std::map<std::string, std::string> env) {
    env["XDG_RUNTIME_DIR"] = "run";
    auto found = unusable_base_directory_variables(environment_of(env, "/home/pw"));
    return found.back().replacement;
  };
  EXPECT_EQ(replacement({{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", "/var/cache/ada"}}),
            "/var/cache/ada");
  EXPECT_EQ(replacement({{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", "cache"}}), "/home/ada/.cache");
  EXPECT_EQ(replacement({}), "/home/pw/.cache");
  // No home at all: nothing to fall back to, the variable is only unset.
  const auto found =
      unusable_base_directory_variables(environment_of({{"XDG_RUNTIME_DIR", "run"}}));
  EXPECT_EQ(found, (std::vector<UnusableVariable>{{"XDG_RUNTIME_DIR", "run", std::nullopt}}));
}

// The engine's sandbox looks for the compositor's socket below the runtime
// directory, so a socket named by its path must become a name in it.
TEST(BaseDirectoryVariables, AnAbsoluteWaylandDisplayGivesTheRuntimeDirectory) {
  const auto found =
      unusable_base_directory_variables(environment_of({{"HOME", "/home/ada"},
                                                        {"XDG_RUNTIME_DIR", "run"},
                                                        {"WAYLAND_DISPLAY", "/run/user/7/wl-1"}}));
  EXPECT_EQ(found, (std::vector<UnusableVariable>{
                       {"XDG_RUNTIME_DIR", "run", "/run/user/7"},
                       {"WAYLAND_DISPLAY", "/run/user/7/wl-1", "wl-1",
                        "names the socket by a path while the runtime directory is unusable"}}));
  // A usable runtime directory, or a socket named within it, is left alone.
  EXPECT_TRUE(
      unusable_base_directory_variables(environment_of({{"XDG_RUNTIME_DIR", "/run/user/7"},
                                                        {"WAYLAND_DISPLAY", "/run/user/7/wl-1"}}))
          .empty());
  EXPECT_EQ(unusable_base_directory_variables(environment_of({{"HOME", "/home/ada"},
                                                              {"XDG_RUNTIME_DIR", "run"},
                                                              {"WAYLAND_DISPLAY", "wayland-0"}}))
                .size(),
            1u);
}

TEST(BaseDirectoryVariables, UnsetAndOtherVariablesAreLeftAlone) {
  EXPECT_TRUE(unusable_base_directory_variables(environment_of({})).empty());
  // The search paths and everything else are not base directories of the user.
  EXPECT_TRUE(unusable_base_directory_variables(environment_of({{"XDG_DATA_DIRS", "share"},
                                                                {"XDG_CONFIG_DIRS", "etc"},
                                                                {"HOME", "home"},
                                                                {"XDG_CONFIG_HOMEX", "x"}}))
                  .empty());
  // All five at once, in a fixed order, the absolute one kept.
  const auto found =
      unusable_base_directory_variables(environment_of({{"HOME", "/home/ada"},
                                                        {"XDG_RUNTIME_DIR", "run"},
                                                        {"XDG_STATE_HOME", "state"},
                                                        {"XDG_CACHE_HOME", "/cache"},
                                                        {"XDG_DATA_HOME", "data"},
                                                        {"XDG_CONFIG_HOME", "conf"}}));
  EXPECT_EQ(found, (std::vector<UnusableVariable>{{"XDG_CONFIG_HOME", "conf", std::nullopt},
                                                  {"XDG_DATA_HOME", "data", std::nullopt},
                                                  {"XDG_STATE_HOME", "state", std::nullopt},
                                                  {"XDG_RUNTIME_DIR", "run", "/cache"}}));
}

// An absolute value where no directory can be is kept for the client's own
// files, and given to the adapter to keep from the engine's sandbox.
TEST(BaseDirectoryVariables, AValueWhereNoDirectoryCanBeIsKeptFromTheEngineOnly) {
  testing::ScratchDir dir;
  testing::write_bytes(dir.path() / "file", "x");
  struct Case {
    std::string value;
    bool engine_unusable;
  };
  const Case cases[] = {
      {dir.str() + "/file", true},        // a file
      {dir.str() + "/file/below", true},  // below a file
      {dir.str() + "/file/below/deeper", true},
      {dir.str(), false},               // a directory
      {dir.str() + "/missing", false},  // created when needed
      {dir.str() + "/missing/deeper", false},
  };
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + "=\"" + c.value + "\"");
      const auto found = unusable_base_directory_variables(
          environment_of({{"HOME", "/home/ada"}, {name, c.value}}));
      if (c.engine_unusable) {
        EXPECT_EQ(found, (std::vector<UnusableVariable>{{name, c.value, std::nullopt,
                                                         "cannot hold directories",
                                                         UnusableVariable::Scope::Engine}}));
      } else {
        EXPECT_TRUE(found.empty());
      }
    }
  }
  // The engine binds nothing below the state and runtime directories.
  for (const char* name : {"XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    EXPECT_TRUE(
        unusable_base_directory_variables(environment_of({{name, dir.str() + "/file"}})).empty())
        << name;
  }
}

// Puts a variable back as it was before the test.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      ::setenv(name_, value_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(BaseDirectoryVariables, DroppingUnsetsOrReplacesThemInTheProcess) {
  SavedVariable state("XDG_STATE_HOME"), cache("XDG_CACHE_HOME"), runtime("XDG_RUNTIME_DIR"),
      data("XDG_DATA_HOME");
  testing::ScratchDir dir;
  testing::write_bytes(dir.path() / "file", "x");
  // Kept for the client's own files: only the engine is kept from it.
  const std::string below_file = dir.str() + "/file/data";
  ::setenv("XDG_DATA_HOME", below_file.c_str(), 1);
  ::setenv("XDG_STATE_HOME", "relative/state", 1);
  ::setenv("XDG_CACHE_HOME", "/absolute/cache", 1);
  ::setenv("XDG_RUNTIME_DIR", "relative/runtime", 1);
  drop_unusable_base_directory_variables();
  ASSERT_NE(std::getenv("XDG_DATA_HOME"), nullptr);
  EXPECT_EQ(std::getenv("XDG_DATA_HOME"), below_file);
  EXPECT_EQ(std::getenv("XDG_STATE_HOME"), nullptr);
  ASSERT_NE(std::getenv("XDG_CACHE_HOME"), nullptr);
  EXPECT_STREQ(std::getenv("XDG_CACHE_HOME"), "/absolute/cache");
  ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr);
  EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/absolute/cache");
}

}  // namespace
}  // namespace brisquel
