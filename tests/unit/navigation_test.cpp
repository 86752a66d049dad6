/*
 * Checks how addresses are parsed, joined and sorted into those that stay and those that go to the
 * desktop. The first group pins the service address: its normalized text, its origin, the reasons
 * for refusing bad text and the joining of references. The second runs tables of addresses through
 * decide_navigation and decide_new_window, giving each row a new FakePlatform whose opened list
 * shows what left. Those tables get their addresses from must_parse, so a row means something only
 * if the URL parser accepts it. Expected texts are in serialized form, with a lower-case host and
 * without a default port.
 */
#include "core/service/navigation.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_platform.h"

namespace brisquel {
namespace {

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one. When parsing fails the test is marked as failed and an empty Url goes back, which
// lets the remaining rows run without dereferencing a failed result.
url::Url must_parse(std::string_view text) {
  auto parsed = url::parse(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.reason());
  return parsed ? *parsed : url::Url{};
}

// ---- The service address ---------------------------------------------------

TEST(ServiceAddress, IsTheBuiltInTextParsed) {
  auto service = service_address();
  // The text after << is evaluated only when the check fails, so reason() is not asked of a
  // successful result.
  ASSERT_TRUE(service) << service.reason();
  EXPECT_EQ(service->href(), "https://brisquel.test/");
  EXPECT_EQ(service_origin(), "https://brisquel.test");
  // Each call hands out its own copy, so a caller may change it freely.
  service->path = {"changed"};
  EXPECT_EQ(service_address()->href(), "https://brisquel.test/");
}

// The variable must really be set, or the comparisons would prove nothing, hence the ASSERT. The
// comparisons are EXPECTs, so a mismatch still reaches unsetenv and the value does not leak into
// later tests of the same process.
TEST(ServiceAddress, IgnoresTheEnvironmentAtRunTime) {
  ASSERT_EQ(setenv("BRISQUEL_URL", "https://elsewhere.example/", 1), 0);
  EXPECT_EQ(service_address()->href(), "https://brisquel.test/");
  EXPECT_EQ(service_origin(), "https://brisquel.test");
  unsetenv("BRISQUEL_URL");
}

// An http or https address with an empty path gets "/" when parsed, so both texts serialize alike
// and either may be configured.
TEST(ServiceAddress, WithoutTrailingSlashIsTheSameAddress) {
  auto bare = parse_service_address("https://brisquel.test");
  auto slash = parse_service_address("https://brisquel.test/");
  ASSERT_TRUE(bare && slash);
  EXPECT_EQ(bare->href(), "https://brisquel.test/");
  EXPECT_EQ(bare->href(), slash->href());
}

TEST(ServiceAddress, OriginKeepsOnlyANonDefaultPort) {
  struct Case {
    const char* address;
    const char* origin;
  };
  for (const Case& c : {
           Case{"https://brisquel.test:8443/", "https://brisquel.test:8443"},
           Case{"https://brisquel.test:443/", "https://brisquel.test"},
           Case{"https://BRISQUEL.Test/app/?x=1#top", "https://brisquel.test"},
           Case{"http://localhost:8080/", "http://localhost:8080"},
           Case{"http://127.0.0.1:80/", "http://127.0.0.1"},
           Case{"https://[::1]:8443/", "https://[::1]:8443"},
       }) {
    auto service = parse_service_address(c.address);
    ASSERT_TRUE(service) << c.address;
    EXPECT_EQ(service_origin(*service), c.origin) << c.address;
  }
}

// Reasons are compared as whole strings, so rewording one breaks its row. Text without a scheme
// fails in two ways: the empty string counts as a relative reference with no base, while
// "brisquel.test" is told that its scheme is missing. Port 99999 lies above the limit of 65535.
TEST(ServiceAddress, InvalidTextFailsWithTheParsersReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  for (const Case& c : {
           Case{"", "relative URL without a base"},
           Case{"brisquel.test", "missing scheme"},
           Case{"https://brisquel.test:99999/", "invalid port"},
           Case{"https://brisquel.test:44x/", "invalid port"},
           Case{"https://bris quel.test/", "invalid host (forbidden character)"},
           Case{"https:///", "missing host"},
           Case{"https://[::1/", "invalid IPv6 address"},
           Case{"https://300.1.1.1/", "invalid IPv4 address"},
           // Parses, but a page could never share its opaque origin.
           Case{"mailto:service@brisquel.test", "not an http or https address"},
           Case{"file:///srv/brisquel/", "not an http or https address"},
       }) {
    auto service = parse_service_address(c.text);
    ASSERT_FALSE(service) << c.text << " parsed to " << service->href();
    EXPECT_EQ(service.reason(), c.reason) << c.text;
  }
}

// A reference that begins with "/" takes only scheme, host and port from its base. The path, query
// and fragment of "/app/inbox?x=1#top" must leave no trace, so the three bases give one result.
TEST(ServiceAddress, JoiningARootReferenceReplacesTheWholePath) {
  for (const char* address : {"https://brisquel.test/", "https://brisquel.test/app/inbox?x=1#top",
                              "https://brisquel.test/app/"}) {
    auto service = parse_service_address(address);
    ASSERT_TRUE(service);
    auto joined = url::parse("/legal/apps", &*service);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->href(), "https://brisquel.test/legal/apps") << address;
  }
}

// A reference without a leading slash is joined to the directory of the base path, here the root,
// and keeps its own query. An absolute address ignores the base. Having a base does not rescue bad
// text: a space in the host or an unclosed IPv6 bracket still fails.
TEST(ServiceAddress, ResolvesReferencesAgainstTheBuiltInAddress) {
  EXPECT_EQ(resolve_against_service("/legal/apps")->href(), "https://brisquel.test/legal/apps");
  EXPECT_EQ(resolve_against_service("downloads/brisquel-1.3.0.tar.gz?v=2")->href(),
            "https://brisquel.test/downloads/brisquel-1.3.0.tar.gz?v=2");
  EXPECT_EQ(resolve_against_service("https://cdn.example/f.bin")->href(),
            "https://cdn.example/f.bin");
  EXPECT_FALSE(resolve_against_service("https://exa mple/"));
  EXPECT_FALSE(resolve_against_service("http://[::1"));
}

// ---- Navigation decisions --------------------------------------------------

struct NavigationCase {
  const char* service;
  const char* address;
  // The value decide_navigation must return. False does not imply that something was opened: the
  // file address is refused and opened stays empty.
  bool stays;
  // What reaches the desktop; empty when nothing does.
  const char* opened;
};

// Checks both results of a single call, the returned verdict and what reached the platform.
// Staying by origin needs scheme, host and port to agree. Against kService, port 443 equals the
// https default and stays while 8443 leaves; against kServicePort it is the other way round, as an
// address without a port means 443. Lookalike hosts such as "brisquel.test.evil.example" show that
// the host is compared whole and not by its beginning.
TEST(Navigation, DecidesEachAddress) {
  constexpr const char* kService = "https://brisquel.test/";
  constexpr const char* kServicePort = "https://brisquel.test:8443/";
  constexpr const char* kServiceIp = "https://127.0.0.1:8443/";
  // The long form with seven zero groups equals ::1, and the explicit 443 is the default port, so
  // that row is same-origin.
  constexpr const char* kServiceIpv6 = "https://[::1]/";
  const NavigationCase cases[] = {
      // The service's own origin, with any path, query or fragment.
      {kService, "https://brisquel.test/", true, ""},
      {kService, "https://brisquel.test/chats/42?tab=files&q=a%20b#message-7", true, ""},
      {kService, "https://BRISQUEL.TEST/Chats", true, ""},
      {kService, "https://brisquel.test:443/chats", true, ""},
      // The service's host by another scheme or port.
      {kService, "http://brisquel.test/chats", false, "http://brisquel.test/chats"},
      {kService, "https://brisquel.test:8443/", false, "https://brisquel.test:8443/"},
      {kService, "wss://brisquel.test/socket", false, "wss://brisquel.test/socket"},
      // Other sites, whole with query and fragment.
      {kService, "https://example.com/a?b=c#d", false, "https://example.com/a?b=c#d"},
      {kService, "https://www.brisquel.test/", false, "https://www.brisquel.test/"},
      {kService, "https://brisquel.test.evil.example/", false,
       "https://brisquel.test.evil.example/"},
      // Mail, telephone and custom schemes go to the desktop as well.
      {kService, "mailto:team@brisquel.test?subject=Hi%20there", false,
       "mailto:team@brisquel.test?subject=Hi%20there"},
      {kService, "tel:+49-30-1234567", false, "tel:+49-30-1234567"},
      {kService, "zoommtg://zoom.us/join?confno=123", false, "zoommtg://zoom.us/join?confno=123"},
      {kService, "ftp://files.example/pub/", false, "ftp://files.example/pub/"},
      // Documents that pages build for themselves.
      {kService, "about:blank", true, ""},
      {kService, "about:srcdoc", true, ""},
      {kService, "data:text/html,<p>hello</p>", true, ""},
      {kService, "blob:https://brisquel.test/0b7e5a1c-1f2d-4a6b-9c3e-2d4f6a8b0c1d", true, ""},
      {kService, "blob:https://example.com/0b7e5a1c-1f2d-4a6b-9c3e-2d4f6a8b0c1d", true, ""},
      // Google's sign-in host, over https only, on any port and path.
      {kService, "https://accounts.google.com/o/oauth2/auth?client_id=x#y", true, ""},
      {kService, "https://Accounts.Google.com:8443/signin", true, ""},
      {kService, "http://accounts.google.com/signin", false, "http://accounts.google.com/signin"},
      {kService, "https://mail.google.com/", false, "https://mail.google.com/"},
      {kService, "https://accounts.google.com.evil.example/", false,
       "https://accounts.google.com.evil.example/"},
      {kService, "https://accounts.google.co/", false, "https://accounts.google.co/"},
      // Local files are never handed to the desktop from a page.
      {kService, "file:///home/user/Downloads/run.desktop", false, ""},
      // A service on a non-default port.
      {kServicePort, "https://brisquel.test:8443/chats", true, ""},
      {kServicePort, "https://brisquel.test/chats", false, "https://brisquel.test/chats"},
      // IP-address hosts compare by value.
      {kServiceIp, "https://0x7f.0.0.1:8443/", true, ""},
      {kServiceIp, "https://2130706433:8443/x", true, ""},
      {kServiceIp, "https://127.0.0.2:8443/", false, "https://127.0.0.2:8443/"},
      {kServiceIpv6, "https://[0:0:0:0:0:0:0:1]:443/x", true, ""},
      {kServiceIpv6, "https://[::2]/", false, "https://[::2]/"},
  };
  for (const auto& c : cases) {
    // Built anew for each row, since opened would otherwise still hold the addresses of earlier
    // rows.
    testing::FakePlatform platform;
    url::Url service = must_parse(c.service);
    url::Url address = must_parse(c.address);
    EXPECT_EQ(decide_navigation(service, address, platform), c.stays)
        << c.address << " against " << c.service;
    std::vector<std::string> expected;
    // An empty text means no call at all, not a call with an empty address. Comparing whole
    // vectors also catches an address that is opened twice.
    if (*c.opened != '\0') expected.push_back(c.opened);
    EXPECT_EQ(platform.opened, expected) << c.address << " against " << c.service;
  }
}

// The function is given no service address, so it cannot treat the service's pages differently,
// and its effect is read from the platform alone. The rules are narrower than for a navigation: a
// tel address goes to the desktop from there but is dropped here, and about, data and blob
// addresses, which may stay in a page, open nothing.
TEST(Navigation, NewWindowsOpenOnlyWebAndMailAddresses) {
  struct Case {
    const char* address;
    const char* opened;
  };
  for (const Case& c : {
           // Even the service's own pages leave for the browser.
           Case{"https://brisquel.test/chats/42#m", "https://brisquel.test/chats/42#m"},
           Case{"http://example.com/", "http://example.com/"},
           Case{"mailto:team@brisquel.test", "mailto:team@brisquel.test"},
           Case{"about:blank", ""},
           Case{"data:text/html,<script>alert(1)</script>", ""},
           Case{"blob:https://brisquel.test/0b7e5a1c", ""},
           Case{"tel:+4930123", ""},
           Case{"file:///etc/passwd", ""},
           Case{"javascript:alert(1)", ""},
       }) {
    testing::FakePlatform platform;
    decide_new_window(must_parse(c.address), platform);
    std::vector<std::string> expected;
    if (*c.opened != '\0') expected.push_back(c.opened);
    EXPECT_EQ(platform.opened, expected) << c.address;
  }
}

}  // namespace
}  // namespace brisquel
