// Ignored failures are written down in the log domain "brisquel".
#include "core/base/report.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/settings.h"
#include "core/base/guarded.h"
#include "core/base/result.h"

namespace brisquel {
namespace {

struct Logged {
  std::string domain;
  GLogLevelFlags level;
  std::string message;
};

// GLib takes one writer per process: it records while a test listens and
// hands everything else to GLib's own writer.
std::vector<Logged>* listening = nullptr;

GLogWriterOutput record(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  if (!listening) return g_log_writer_default(level, fields, n, nullptr);
  Logged entry{"", level, ""};
  for (gsize i = 0; i < n; ++i) {
    const std::string key = fields[i].key;
    const auto* value = static_cast<const char*>(fields[i].value);
    if (key == "GLIB_DOMAIN") entry.domain = value;
    if (key == "MESSAGE") entry.message = value;
  }
  listening->push_back(entry);
  return G_LOG_WRITER_HANDLED;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    [[maybe_unused]] static const bool installed = [] {
      g_log_set_writer_func(&record, nullptr, nullptr);
      return true;
    }();
    listening = &logged;
  }
  ~ReportTest() override { listening = nullptr; }
  std::vector<Logged> logged;
};

TEST_F(ReportTest, AFailureIsLoggedAtItsLevelAndASuccessNotAtAll) {
  report::ignored("cannot hide the window", Status{});
  EXPECT_TRUE(logged.empty());

  report::ignored("cannot hide the window", Status{fail("no window labelled main")});
  report::ignored("cannot write the window geometry", Result<int>{fail("disk full")},
                  report::Level::Warning);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].domain, "brisquel");
  EXPECT_EQ(logged[0].level & G_LOG_LEVEL_MASK, G_LOG_LEVEL_DEBUG);
  EXPECT_EQ(logged[0].message, "cannot hide the window: no window labelled main");
  EXPECT_EQ(logged[1].level & G_LOG_LEVEL_MASK, G_LOG_LEVEL_WARNING);
  EXPECT_EQ(logged[1].message, "cannot write the window geometry: disk full");
}

// The configuration directory cannot be made (its parent is a file): the
// toggle keeps the new value for this run and warns that it was not saved.
TEST_F(ReportTest, AFailedSaveOfTheKeepRunningChoiceWarns) {
  Environment env{[](const std::string& name) -> std::optional<std::string> {
                    if (name == "XDG_CONFIG_HOME") return "/dev/null/config";
                    return std::nullopt;
                  },
                  [] { return std::nullopt; }};
  EXPECT_FALSE(save_settings(Settings{}, env));
  Guarded<Settings> settings;
  settings.put(Settings{true});
  toggle_keep_running(settings, env);
  EXPECT_FALSE(keep_running_setting(settings));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level & G_LOG_LEVEL_MASK, G_LOG_LEVEL_WARNING);
  EXPECT_EQ(logged[0].message.rfind("cannot save the settings: ", 0), 0u) << logged[0].message;
}

// A holder that throws poisons the record, and what it threw is written down.
TEST_F(ReportTest, ACaughtExceptionIsNamed) {
  Guarded<int> value;
  value.put(1);
  value.with([](int&) { throw std::runtime_error("holder failed"); });
  EXPECT_TRUE(value.poisoned());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].message, "shared state is unusable from now on: holder failed");
}

}  // namespace
}  // namespace brisquel
