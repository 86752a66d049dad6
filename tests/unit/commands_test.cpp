/*
 * Checks who may call which command and how an accepted call reaches its handler. `Capabilities`
 * ties permissions to a web view and to the kind of page in it, and `CommandDispatcher` consults
 * it before looking at the arguments. A call passes three gates in a fixed order: the command must
 * be registered, the origin must hold the permission, and the arguments must fit their declared
 * types. The dispatcher tests record handler runs, which shows that a refused call ran nothing.
 */
#include "core/service/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace brisquel {
namespace {

// Permissions are spelled with hyphens and commands with underscores: `allow-update-offer` admits
// the command `update_offer`.
const std::vector<std::string> kBridgePermissions = {
    "allow-notify", "allow-attention", "allow-unread", "allow-theme", "allow-update-offer"};
const std::vector<std::string> kTitleBarPermissions = {"allow-title-bar", "allow-title-bar-state"};

// A text that does not parse fails the test but still yields an empty address, so the caller
// carries on without reading a missing value.
url::Url address(const std::string& text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed ? *parsed : url::Url{};
}

// The two capabilities as start-up registers them for a service address.
Capabilities startup_capabilities(const std::string& service) {
  Capabilities capabilities;
  EXPECT_TRUE(capabilities
                  .add({"instance", "content", Capability::Pages::Remote, address(service),
                        kBridgePermissions})
                  .ok());
  EXPECT_TRUE(
      capabilities
          .add({"title-bar", "title-bar", Capability::Pages::Packaged, {}, kTitleBarPermissions})
          .ok());
  return capabilities;
}

CallOrigin content(std::string address) { return {"content", std::move(address), false}; }
CallOrigin title_bar_page() { return {"title-bar", "brisquel://localhost/title-bar.html", true}; }

const std::vector<std::string> kBridgeCommands = {"notify", "attention", "unread", "theme",
                                                  "update_offer"};
const std::vector<std::string> kTitleBarCommands = {"title_bar", "title_bar_state"};

TEST(Permissions, ManifestHoldsAllowAndDenyForEachCommand) {
  const auto manifest = permission_manifest();
  const std::set<std::string> names(manifest.begin(), manifest.end());
  // Seven commands with an allow and a deny give 14 names. The size is taken from the list itself,
  // because the set would hide a name listed twice.
  EXPECT_EQ(manifest.size(), 14u);
  EXPECT_EQ(names, (std::set<std::string>{
                       "allow-attention", "deny-attention", "allow-notify", "deny-notify",
                       "allow-theme", "deny-theme", "allow-title-bar", "deny-title-bar",
                       "allow-title-bar-state", "deny-title-bar-state", "allow-unread",
                       "deny-unread", "allow-update-offer", "deny-update-offer"}));
}

struct PermissionCase {
  std::string service_origin;
  CallOrigin origin;
  std::vector<std::string> allowed;  // every other command is refused
};

TEST(Permissions, DecideByWebViewAndPage) {
  const std::string kService = "https://brisquel.app";
  const std::vector<PermissionCase> cases = {
      {kService, content("https://brisquel.app/"), kBridgeCommands},
      {kService, content("https://brisquel.app/inbox/3?x=1#top"), kBridgeCommands},
      // Another origin: a sign-in page, a look-alike host, a subdomain.
      {kService, content("https://accounts.example.com/signin"), {}},
      {kService, content("https://brisquel.app.example.com/"), {}},
      {kService, content("https://evil.brisquel.app/"), {}},
      {kService, content("https://example.com/?next=https://brisquel.app/"), {}},
      {kService, content("https://brisquel.app@evil.example/"), {}},
      // Read as an address, userinfo is no part of the origin.
      {kService, content("https://user@brisquel.app/"), kBridgeCommands},
      {kService, content("https://BRISQUEL.app:443/"), kBridgeCommands},
      // Not an address at all.
      {kService, content(""), {}},
      {kService, content("brisquel.app"), {}},
      // The service's host over another scheme or port.
      {kService, content("http://brisquel.app/"), {}},
      {kService, content("https://brisquel.app:8443/"), {}},
      {kService, content("wss://brisquel.app/"), {}},
      // A service address with a non-default port.
      {"https://brisquel.app:8443", content("https://brisquel.app:8443/inbox"), kBridgeCommands},
      {"https://brisquel.app:8443", content("https://brisquel.app/inbox"), {}},
      {"https://brisquel.app:8443", content("https://brisquel.app:84430/"), {}},
      // A packaged page in content, even at an address that looks remote.
      {kService, {"content", "https://brisquel.app/", true}, {}},
      // The title bar web view: only on packaged pages, only its two commands.
      {kService, title_bar_page(), kTitleBarCommands},
      {kService, {"title-bar", "https://brisquel.app/", false}, {}},
      // A web view no capability names.
      {kService, {"other", "https://brisquel.app/", false}, {}},
      {kService, {"", "https://brisquel.app/", false}, {}},
  };
  // Each origin is tried with eight names, the five bridge commands, the two of the title bar and
  // one misspelling, so a case shows what is refused as well as what is allowed.
  std::vector<std::string> every = kBridgeCommands;
  every.insert(every.end(), kTitleBarCommands.begin(), kTitleBarCommands.end());
  every.push_back("title-bar");  // a hyphenated spelling borrows no permission
  for (const auto& c : cases) {
    const Capabilities capabilities = startup_capabilities(c.service_origin);
    for (const auto& command : every) {
      const bool expected =
          std::find(c.allowed.begin(), c.allowed.end(), command) != c.allowed.end();
      EXPECT_EQ(capabilities.allows(c.origin, command), expected)
          << c.service_origin << " " << c.origin.webview << " " << c.origin.page_address << " "
          << c.origin.packaged_page << " " << command;
    }
  }
}

TEST(Permissions, ADenyWinsOverAnyGrant) {
  Capabilities capabilities = startup_capabilities("https://brisquel.app");
  // The deny sits in a capability of its own and still removes what `instance` allows for the same
  // web view and origin. It touches `unread` alone: `notify` stays allowed.
  ASSERT_TRUE(capabilities
                  .add({"deny",
                        "content",
                        Capability::Pages::Remote,
                        address("https://brisquel.app/"),
                        {"deny-unread"}})
                  .ok());
  EXPECT_FALSE(capabilities.allows(content("https://brisquel.app/"), "unread"));
  EXPECT_TRUE(capabilities.allows(content("https://brisquel.app/"), "notify"));

  Capabilities both;
  // Within one capability the deny wins too, though the allow is listed first.
  ASSERT_TRUE(both.add({"both",
                        "title-bar",
                        Capability::Pages::Packaged,
                        {},
                        {"allow-title-bar", "deny-title-bar"}})
                  .ok());
  EXPECT_FALSE(both.allows(title_bar_page(), "title_bar"));
}

TEST(Permissions, RegistrationRefusesBadCapabilities) {
  Capabilities capabilities;
  EXPECT_FALSE(capabilities.add({"", "content", Capability::Pages::Packaged, {}, {}}).ok());
  EXPECT_FALSE(capabilities.add({"x", "", Capability::Pages::Packaged, {}, {}}).ok());
  // Permission names are checked on registration, so `allow-shell`, for which there is no command,
  // and the underscore spelling `allow-title_bar` are errors instead of grants without effect.
  EXPECT_FALSE(
      capabilities.add({"x", "content", Capability::Pages::Packaged, {}, {"allow-shell"}}).ok());
  EXPECT_FALSE(
      capabilities.add({"x", "content", Capability::Pages::Packaged, {}, {"allow-title_bar"}})
          .ok());
  // Remote pages need an address whose origin can be compared: an empty address has none, and a
  // `data:` address has an opaque one.
  EXPECT_FALSE(capabilities.add({"x", "content", Capability::Pages::Remote, {}, {}}).ok());
  EXPECT_FALSE(
      capabilities.add({"x", "content", Capability::Pages::Remote, address("data:,x"), {}}).ok());
  // The id `x` is still free although refused registrations used it before, so a failed add does
  // not reserve its id.
  ASSERT_TRUE(
      capabilities.add({"x", "content", Capability::Pages::Packaged, {}, {"allow-notify"}}).ok());
  // Ids are unique across web views: this capability names `title-bar`, but `x` is already taken.
  auto duplicate =
      capabilities.add({"x", "title-bar", Capability::Pages::Packaged, {}, {"allow-title-bar"}});
  EXPECT_FALSE(duplicate.ok());
  // A refused registration grants nothing.
  EXPECT_FALSE(capabilities.allows(title_bar_page(), "title_bar"));
}

// The page-callable commands as start-up registers them, each handler counting its runs.
class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    // Makes a handler that notes its name and arguments and answers null. The name is copied
    // because the parameter is gone when the handler runs; the fixture is held by pointer, which
    // stays valid because the dispatcher storing the handler is a member of it.
    auto counting = [this](const std::string& name) {
      return [this, name](const Json& args) -> CommandAnswer {
        runs.push_back(name);
        last_args = args;
        return Json(nullptr);
      };
    };
    using T = ArgType;
    dispatcher.add("notify", {{"title", T::Text}, {"body", T::Text}}, RunsOn::UiThread,
                   counting("notify"));
    dispatcher.add("attention", {}, RunsOn::UiThread, counting("attention"));
    dispatcher.add("unread", {{"count", T::UInt32}}, RunsOn::UiThread, counting("unread"));
    dispatcher.add("theme", {{"dark", T::Boolean}, {"background", T::Text}}, RunsOn::UiThread,
                   counting("theme"));
    // `Any` puts no condition on the value, though the argument itself must be present.
    dispatcher.add("update_offer", {{"offer", T::Any}}, RunsOn::UiThread, counting("update_offer"));
    // The place to run is recorded for the caller to ask with `runs_on`. `call` itself runs the
    // handler before it returns, even for the task pool, and the tests rely on that when they read
    // `runs` right after it.
    dispatcher.add("title_bar", {{"action", T::Text}}, RunsOn::TaskPool, counting("title_bar"));
    dispatcher.add("title_bar_state", {}, RunsOn::TaskPool, counting("title_bar_state"));
  }

  // Calls as a page of the service in `content` would; the path does not matter, because
  // permission goes by origin.
  CommandAnswer from_service(const std::string& name, const Json& args) {
    return dispatcher.call(capabilities, content("https://brisquel.app/inbox"), name, args);
  }

  Capabilities capabilities = startup_capabilities("https://brisquel.app");
  CommandDispatcher dispatcher;
  std::vector<std::string> runs;
  Json last_args;
};

TEST_F(Dispatch, RunsAnAllowedWellFormedCall) {
  auto answer = from_service("unread", Json::parse(R"({"count": 3, "extra": "ignored"})"));
  ASSERT_TRUE(answer.ok()) << answer.reason();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(runs, std::vector<std::string>{"unread"});
  EXPECT_EQ(last_args["count"], 3);

  // A command without arguments takes null as well as an empty object. The count of three below is
  // `unread` once and `attention` twice.
  ASSERT_TRUE(from_service("attention", nullptr).ok());
  ASSERT_TRUE(from_service("attention", Json::object()).ok());
  EXPECT_EQ(runs.size(), 3u);

  EXPECT_EQ(dispatcher.runs_on("title_bar"), RunsOn::TaskPool);
  EXPECT_EQ(dispatcher.runs_on("notify"), RunsOn::UiThread);
  EXPECT_EQ(dispatcher.runs_on("shell"), std::nullopt);
}

TEST_F(Dispatch, RefusesUnknownAndForbiddenCallsBeforeAnyCode) {
  // The lookup comes before the permission check: no capability grants `shell`, yet the reason
  // says unknown, not forbidden.
  auto unknown = from_service("shell", Json::object());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.reason(), "unknown command shell");

  auto other_origin = dispatcher.call(capabilities, content("https://example.com/"), "notify",
                                      Json{{"title", "t"}, {"body", "b"}});
  ASSERT_FALSE(other_origin.ok());
  EXPECT_EQ(other_origin.reason(), "command notify is not allowed here");

  auto wrong_view = from_service("title_bar", Json{{"action", "close"}});
  ASSERT_FALSE(wrong_view.ok());
  EXPECT_EQ(wrong_view.reason(), "command title_bar is not allowed here");

  // The permission error comes first, even when the arguments are bad too.
  auto both = dispatcher.call(capabilities, title_bar_page(), "theme", Json{{"dark", 1}});
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.reason(), "command theme is not allowed here");

  EXPECT_TRUE(runs.empty());

  ASSERT_TRUE(dispatcher.call(capabilities, title_bar_page(), "title_bar_state", nullptr).ok());
  EXPECT_EQ(runs, std::vector<std::string>{"title_bar_state"});
}

struct ArgCase {
  std::string command;
  std::string args;   // JSON text
  std::string error;  // empty: accepted
};

TEST_F(Dispatch, DecodesArgumentsStrictly) {
  const std::string kCount =
      "invalid argument `count` of command `unread`: expected a whole number from 0 to "
      "4294967295";
  // The upper bound is 2^32 - 1, so 4294967295 passes and 4294967296 fails. 18446744073709551616
  // is 2^64, too large for a 64-bit integer, so the reader holds it as a floating-point number, as
  // it does 3.0 and 1e2, which are refused although they are whole. A null `count` is an invalid
  // value, while an absent one, or null in place of the whole object, is reported as missing.
  const std::vector<ArgCase> cases = {
      {"unread", R"({"count": 0})", ""},
      {"unread", R"({"count": 4294967295})", ""},
      {"unread", R"({"count": 4294967296})", kCount},
      {"unread", R"({"count": 18446744073709551616})", kCount},
      {"unread", R"({"count": -1})", kCount},
      {"unread", R"({"count": 2.5})", kCount},
      {"unread", R"({"count": 3.0})", kCount},
      {"unread", R"({"count": 1e2})", kCount},
      {"unread", R"({"count": "3"})", kCount},
      {"unread", R"({"count": null})", kCount},
      {"unread", R"({"count": true})", kCount},
      {"unread", R"({})", "missing required argument `count` of command `unread`"},
      {"unread", R"(null)", "missing required argument `count` of command `unread`"},
      {"unread", R"([3])", "invalid arguments of command `unread`: expected an object"},
      {"unread", R"(3)", "invalid arguments of command `unread`: expected an object"},
      {"theme", R"({"dark": true, "background": "#fff"})", ""},
      {"theme", R"({"background": "#fff"})", "missing required argument `dark` of command `theme`"},
      {"theme", R"({"dark": "true", "background": "#fff"})",
       "invalid argument `dark` of command `theme`: expected true or false"},
      {"theme", R"({"dark": 0, "background": "#fff"})",
       "invalid argument `dark` of command `theme`: expected true or false"},
      {"theme", R"({"dark": false})", "missing required argument `background` of command `theme`"},
      {"notify", R"({"title": "Hi", "body": ""})", ""},
      {"notify", R"({"title": 5, "body": "b"})",
       "invalid argument `title` of command `notify`: expected a text"},
      {"notify", R"({"title": "t"})", "missing required argument `body` of command `notify`"},
      {"notify", R"({"title": "t", "body": null})",
       "invalid argument `body` of command `notify`: expected a text"},
      {"update_offer", R"({"offer": {"version": "9.9.9"}})", ""},
      {"update_offer", R"({"offer": null})", ""},
      {"update_offer", R"({})", "missing required argument `offer` of command `update_offer`"},
      {"attention", R"({"anything": [1, 2]})", ""},
  };
  for (const auto& c : cases) {
    // Runs left from the case before would otherwise spoil the comparisons below.
    runs.clear();
    auto answer = from_service(c.command, Json::parse(c.args));
    if (c.error.empty()) {
      EXPECT_TRUE(answer.ok()) << c.command << " " << c.args << ": " << answer.reason();
      EXPECT_EQ(runs, std::vector<std::string>{c.command}) << c.args;
    } else {
      ASSERT_FALSE(answer.ok()) << c.command << " " << c.args;
      EXPECT_EQ(answer.reason(), c.error) << c.args;
      EXPECT_TRUE(runs.empty()) << c.command << " " << c.args;
    }
  }
}

TEST_F(Dispatch, AcceptsIntegersBuiltInCode) {
  // Values built in code rather than parsed carry signed integer types.
  ASSERT_TRUE(from_service("unread", Json{{"count", 7}}).ok());
  // A signed type can hold a negative or too large number, so its value has to be checked as well;
  // 4294967296 is one past the limit. The single run counted below is the call with 7.
  EXPECT_FALSE(from_service("unread", Json{{"count", -7}}).ok());
  EXPECT_FALSE(from_service("unread", Json{{"count", std::int64_t{4294967296}}}).ok());
  EXPECT_EQ(runs.size(), 1u);
}

TEST_F(Dispatch, PassesOnTheHandlersAnswerAndContainsItsFailure) {
  // Adding a name again replaces its handler: the answers below come from this one, not from the
  // one registered in `SetUp`.
  dispatcher.add("title_bar", {{"action", ArgType::Text}}, RunsOn::TaskPool,
                 [](const Json& args) -> CommandAnswer {
                   // An exception ends at the dispatcher, and its text `boom` stays out of the
                   // reason the caller gets. A failure that the handler returns, as in the next
                   // line, is passed on word for word.
                   if (args["action"] == "explode") throw std::runtime_error("boom");
                   return fail("unknown action " + args["action"].get<std::string>());
                 });
  auto refused =
      dispatcher.call(capabilities, title_bar_page(), "title_bar", Json{{"action", "fly"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.reason(), "unknown action fly");
  auto thrown =
      dispatcher.call(capabilities, title_bar_page(), "title_bar", Json{{"action", "explode"}});
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.reason(), "command title_bar failed");
}

}  // namespace
}  // namespace brisquel
