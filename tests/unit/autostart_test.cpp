// The autostart entry: written valid, quoted safely, shown on whoever put it
// there, and removed only when the client wrote it.
#include "core/app/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app/preferences_window.h"
#include "preferences_client.h"

namespace brisquel {
namespace {

using testing::ScratchDir;

// The client's identifier itself ends in ".desktop", and the entry adds its own ".desktop" suffix,
// hence the doubled ending.
std::filesystem::path entry_in(const ScratchDir& home) {
  return home.path() / "autostart" / "app.brisquel.desktop.desktop";
}

// Two layers of escaping apply. Quoting puts a backslash before a dollar sign, backtick, double
// quote or backslash, and the entry's string format then doubles each backslash. So $HOME gets two
// backslashes in front, and a single backslash becomes four. A percent sign is doubled because it
// would otherwise start a field code. The other characters need only the surrounding quotes.
TEST(Autostart, QuotesTheProgramInTheSafeForm) {
  struct Case {
    const char* program;
    const char* quoted;
  } cases[] = {
      {"/usr/bin/brisquel", R"("/usr/bin/brisquel")"},
      {"/home/ada/my apps/brisquel", R"("/home/ada/my apps/brisquel")"},
      {"/opt/50%/b", R"("/opt/50%%/b")"},
      {"/opt/$HOME/`x`/\"q\"", R"("/opt/\\$HOME/\\`x\\`/\\"q\\"")"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
      {"/opt/it's;&|<>*?#()~", R"("/opt/it's;&|<>*?#()~")"},
      {"/opt/ünïcode", R"("/opt/ünïcode")"},
  };
  for (const Case& c : cases) {
    auto quoted = quote_exec_argument(c.program);
    ASSERT_TRUE(quoted) << c.program;
    EXPECT_EQ(*quoted, c.quoted);
  }
  // A line break would end the entry's line early, and the last byte below is not valid UTF-8, so
  // neither path gets a quoted form.
  EXPECT_FALSE(quote_exec_argument("/opt/new\nline"));
  EXPECT_FALSE(quote_exec_argument("/opt/\xff"));
}

// desktop-file-validate where it is installed (it is among the test tools).
TEST(Autostart, TheEntryPassesTheValidator) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed";
  }
  // The second path puts a space and the characters that need escaping into one entry.
  for (const char* program : {"/usr/bin/brisquel", "/home/ada/my apps/$b`r\"i\\s%quel"}) {
    ScratchDir home;
    auto entry = autostart_entry(program);
    ASSERT_TRUE(entry);
    const auto path = home.path() / "app.brisquel.desktop.desktop";
    testing::write_bytes(path, *entry);
    const std::string command = "desktop-file-validate '" + path.string() + "' 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
    // Output counts as a failure even with status 0, so warnings are caught as well as errors.
    EXPECT_EQ(::pclose(out), 0) << said;
    EXPECT_EQ(said, "") << *entry;
  }
}

TEST(Autostart, TheSwitchWritesAndRemovesOnlyItsOwnEntry) {
  ScratchDir home;
  std::int64_t now = testing::kTuesdayTwoPm;
  testing::PreferencesClient client(home, &now, {"brisquel", "--preferences"});
  // A path that does not exist, so that a client installed on the test machine is not picked and
  // the result is the running test program.
  client.app.preferences.installed_binary = "/nonexistent/bin/brisquel";
  EXPECT_EQ(client.platform.preference_row(kRowAutostart)->value, 0u);

  client.platform.preferences->on_change(kRowAutostart, 1);
  const std::string written = testing::read_bytes(entry_in(home));
  // The line breaks on both sides pin the whole line. The path is compared without escapes, so the
  // test program has to lie in a directory whose name needs none.
  EXPECT_NE(written.find("\nExec=\"" + std::filesystem::read_symlink("/proc/self/exe").string() +
                         "\" --background\n"),
            std::string::npos)
      << "not installed: the running program, in the background\n"
      << written;
  // This line marks the entry as the client's own, and the copy without it in the next test is not
  // removed.
  EXPECT_NE(written.find("\nX-Brisquel-Written=true\n"), std::string::npos);
  EXPECT_EQ(autostart_state(client.app.env), Autostart::Written);
  EXPECT_EQ(client.platform.preference_row(kRowAutostart)->value, 1u);

  client.platform.preferences->on_change(kRowAutostart, 0);
  EXPECT_FALSE(std::filesystem::exists(entry_in(home)));
  EXPECT_EQ(client.platform.preference_row(kRowAutostart)->value, 0u);
}

TEST(Autostart, AnEntryCopiedByHandShowsOnAndStays) {
  ScratchDir home;
  const std::string copy =
      "[Desktop Entry]\nType=Application\nName=brisquel\nExec=brisquel --background\n";
  testing::write_bytes(entry_in(home), copy);
  std::int64_t now = testing::kTuesdayTwoPm;
  testing::PreferencesClient client(home, &now, {"brisquel", "--preferences"});
  const PreferenceRow* row = client.platform.preference_row(kRowAutostart);
  EXPECT_EQ(row->value, 1u);
  // The switch cannot remove this entry, so the row tells the user which file keeps it on.
  EXPECT_NE(row->subtitle.find(entry_in(home).string()), std::string::npos) << row->subtitle;

  client.platform.preferences->on_change(kRowAutostart, 0);
  EXPECT_EQ(testing::read_bytes(entry_in(home)), copy);
  EXPECT_EQ(client.platform.preference_row(kRowAutostart)->value, 1u) << "still on: it is there";
  // Turning on beside it writes nothing over it.
  EXPECT_TRUE(set_autostart(true, "/usr/bin/brisquel", client.app.env));
  // Turning on reports success because an entry is already there, even though nothing was written.
  EXPECT_EQ(testing::read_bytes(entry_in(home)), copy);
}

TEST(Autostart, TheInstalledProgramWinsWhenItIsThere) {
  ScratchDir dir;
  const auto installed = dir.path() / "brisquel";
  testing::write_bytes(installed, "#!/bin/sh\n");
  // Gives the owner the execute permission, as an installed program would have.
  std::filesystem::permissions(installed, std::filesystem::perms::owner_all);
  EXPECT_EQ(autostart_program(installed.string()), installed.string());
  EXPECT_EQ(autostart_program((dir.path() / "missing").string()),
            std::filesystem::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace brisquel
