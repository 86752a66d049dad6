// The web engine's set-up, decided from the application's environment and
// the facts the platform reports, and handed to the platform before the
// first web view.
#include "core/app/web_engine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client_run.h"
#include "fake_environment.h"

namespace brisquel {
namespace {

// decide_web_engine is called directly, with no platform or App, so each row maps variables and
// machine facts to the one description they must give. LANG loses its codeset before it is
// matched: fr_FR.UTF-8 finds the installed fr_FR, while de_DE.UTF-8 finds nothing in a list
// holding only fr_FR and leaves spelling empty. The third row names no language at all and still
// gets en_US.
TEST(WebEngine, DecidedFromTheEnvironmentAndTheMachine) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    WebEngineFacts facts;
    std::optional<std::string> data, cache;
    AccelerationPolicy acceleration;
    std::vector<std::string> spelling;
    std::uint32_t memory_mb;  // 0: the one for 8 GiB
  };
  // The last two rows both report no GPU but differ in acceleration. Without a GPU the policy is
  // Never, unless the user has set WEBKIT_DISABLE_COMPOSITING_MODE; then the choice stays with the
  // engine, as EngineDefault.
  const Case cases[] = {
      {"the XDG bases, a GPU, French and English installed",
       {{"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}, {"LANG", "fr_FR.UTF-8"}},
       {true, {"en_US", "fr_FR"}},
       "/d/app.brisquel.desktop",
       "/c/app.brisquel.desktop",
       AccelerationPolicy::EngineDefault,
       {"fr_FR"},
       0},
      {"HOME only, no GPU, no dictionary for the user's language",
       {{"HOME", "/home/u"}, {"LANG", "de_DE.UTF-8"}},
       {false, {"fr_FR"}},
       "/home/u/.local/share/app.brisquel.desktop",
       "/home/u/.cache/app.brisquel.desktop",
       AccelerationPolicy::Never,
       {},
       0},
      {"no home at all; the user's engine switch; the test ceiling",
       {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}, {"BRISQUEL_TEST_WEB_MEMORY_LIMIT_MB", "300"}},
       {false, {"en_US"}},
       std::nullopt,
       std::nullopt,
       AccelerationPolicy::EngineDefault,
       {"en_US"},
       300},
  };
  const std::uint64_t eight_gib = std::uint64_t{8} << 30;
  for (const Case& c : cases) {
    const auto desc = decide_web_engine(testing::environment_of(c.variables), c.facts, eight_gib);
    EXPECT_EQ(desc.data_directory, c.data) << c.what;
    EXPECT_EQ(desc.cache_directory, c.cache) << c.what;
    EXPECT_EQ(desc.settings.acceleration, c.acceleration) << c.what;
    EXPECT_EQ(desc.spelling_languages, c.spelling) << c.what;
    // The expected figures come from the same helpers the code offers, so this checks which of the
    // two is chosen and not the numbers themselves. With 300 in the row the test ceiling must win
    // over the calculation from 8 GiB.
    const auto expected =
        c.memory_mb ? test_web_memory_pressure(c.memory_mb) : web_memory_pressure(eight_gib);
    EXPECT_EQ(desc.memory.memory_limit_mb, expected.memory_limit_mb) << c.what;
    EXPECT_EQ(desc.memory.poll_interval_seconds, expected.poll_interval_seconds) << c.what;
  }
}

TEST(WebEngine, SetUpOnceWithTheApplicationsEnvironmentAndThePlatformsFacts) {
  testing::ScratchDir config_base;
  testing::FakePlatform platform;
  // The facts must be in place before setup_application runs, because the set-up is decided from
  // them during that call.
  platform.engine_facts = {false, {"en_US"}};
  App app(platform, testing::environment_of({{"XDG_CONFIG_HOME", config_base.str()},
                                             {"XDG_DATA_HOME", "/data"},
                                             {"LANGUAGE", "en"}}));
  register_commands(app);
  ASSERT_TRUE(setup_application(app, false));
  // Exactly one set-up is required, and the assertion also guards the index 0 below.
  ASSERT_EQ(platform.engine_setups.size(), 1u);
  const WebEngineSpec& desc = platform.engine_setups[0];
  EXPECT_EQ(desc.data_directory, "/data/app.brisquel.desktop");
  EXPECT_EQ(desc.settings.acceleration, AccelerationPolicy::Never);
  // The dictionaries load once the page has started, not before its web
  // process.
  EXPECT_TRUE(desc.spelling_languages.empty());
  // LANGUAGE holds only "en", yet the installed en_US is picked. The outer list has one element,
  // so the languages are set once and not repeated.
  EXPECT_EQ(platform.spelling_changes, std::vector<std::vector<std::string>>{{"en_US"}});
  const auto& calls = platform.calls;
  // Gives the index of the first call with exactly this text, or calls.size() when there was none.
  const auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  // A missing set_spelling_languages would have the index calls.size() and still pass this
  // comparison, so the next line is needed to prove that the call was made at all.
  EXPECT_LT(at("create_webview content"), at("set_spelling_languages"));
  EXPECT_LT(at("set_spelling_languages"), static_cast<std::ptrdiff_t>(calls.size()));
}

// The settings the adapter carries out one by one: the private, persistent
// cookie store beside the web data, first-party cookies only, no exception
// for a certificate that is not valid, and media capture.
TEST(WebEngine, SettingsHandedToThePlatformWithTheSetUp) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    std::optional<std::string> cookie_file;
    bool mock_capture_devices;
  };
  const Case cases[] = {
      {"on disk", {{"XDG_DATA_HOME", "/data"}}, "/data/app.brisquel.desktop/cookies.sqlite", false},
      {"no data base: cookies in memory", {}, std::nullopt, false},
      {"the stand-in devices, exactly 1",
       {{"HOME", "/home/u"}, {"BRISQUEL_MOCK_CAPTURE_DEVICES", "1"}},
       "/home/u/.local/share/app.brisquel.desktop/cookies.sqlite",
       true},
      {"any other value leaves the real devices",
       {{"HOME", "/home/u"}, {"BRISQUEL_MOCK_CAPTURE_DEVICES", "yes"}},
       "/home/u/.local/share/app.brisquel.desktop/cookies.sqlite",
       false},
  };
  // A new platform, application and configuration directory for each row keep engine_setups at one
  // entry and let no row see files of another.
  for (const Case& c : cases) {
    testing::ScratchDir config_base;
    testing::FakePlatform platform;
    platform.engine_facts = {true, {}};
    auto variables = c.variables;
    // Added to the copy, not to the table, so that the configuration lands in the scratch
    // directory while the second row still has no base for its data and therefore no cookie file.
    variables["XDG_CONFIG_HOME"] = config_base.str();
    App app(platform, testing::environment_of(variables));
    register_commands(app);
    ASSERT_TRUE(setup_application(app, false)) << c.what;
    ASSERT_EQ(platform.engine_setups.size(), 1u) << c.what;
    // The settings are compared as one value, so a setting that differs between rows has to come
    // from the row: here the cookie file and the capture devices. Acceleration is EngineDefault
    // throughout because the facts above report a GPU.
    WebEngineSettings expected;
    expected.cookies = CookiePolicy::NoThirdParty;
    expected.cookie_file = c.cookie_file;
    expected.tls_errors = TlsErrorsPolicy::Fail;
    expected.acceleration = AccelerationPolicy::EngineDefault;
    expected.media_stream = expected.webrtc = expected.media_source = true;
    expected.mock_capture_devices = c.mock_capture_devices;
    EXPECT_EQ(platform.engine_setups[0].settings, expected) << c.what;
  }
}

}  // namespace
}  // namespace brisquel
