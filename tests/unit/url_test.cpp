// Conformance of the URL parser against the web-platform-tests' own data
// (tests/data/wpt-url), plus the behaviour the client leans on directly.
#include "core/base/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "core/base/json.h"

namespace brisquel::url {
namespace {

Json load(const std::string& name) {
  std::ifstream file(std::string(BRISQUEL_TEST_DATA) + "/wpt-url/" + name);
  // ASSERT can't be used in a function that returns a value. If the file is missing, this line
  // gives its name, and parsing the unopened stream then fails as well.
  EXPECT_TRUE(file) << name;
  return Json::parse(file);
}

// Cases that must always pass: every one whose input or base is written with
// a scheme the client meets in practice.
bool uses_core_scheme(const std::string& text) {
  std::string lower;
  for (char c : text) {
    if (lower.empty() && static_cast<unsigned char>(c) <= 0x20) continue;
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Each name includes its colon, so "httpx:" is not taken for "http:".
  for (std::string_view scheme : {"http:", "https:", "ws:", "wss:", "ftp:", "about:", "blob:",
                                  "data:", "mailto:", "javascript:"}) {
    if (lower.starts_with(scheme)) return true;
  }
  return false;
}

// Cases the parser is known to get wrong, keyed by input and base, with the
// reason. A new failure, or a listed case that starts passing, fails the test.
const std::map<std::string, std::string> kKnownUrlFailures = {};

// Keyed by the input alone, since these cases have no base.
const std::map<std::string, std::string> kKnownToAsciiFailures = {};

std::string case_key(const std::string& input, const std::string& base) {
  return base.empty() ? input : input + "  [base " + base + "]";
}

struct Tally {
  int passed = 0;
  int failed = 0;
  // A set, so an input that fails twice is held once here, while failed counts it twice.
  std::set<std::string> failing;
  std::vector<std::string> core_failures;
  // Messages for failures that are not on the known list; check_tally turns each of them into a
  // test failure.
  std::vector<std::string> details;
};

void report(const char* file, const Tally& tally) {
  std::cout << file << ": " << tally.passed << " passed, " << tally.failed << " failed\n";
}

// The list of known failures must match the failing cases exactly, in both directions. On top of
// that come two limits that the list can't loosen: no failing case with a core scheme, and a share
// of passed cases of at least 98 percent.
void check_tally(const Tally& tally, const std::map<std::string, std::string>& known) {
  for (const auto& detail : tally.details) ADD_FAILURE() << detail;
  EXPECT_TRUE(tally.core_failures.empty())
      << tally.core_failures.size() << " failing cases use a core scheme";
  for (const auto& key : tally.failing) {
    EXPECT_TRUE(known.contains(key)) << "new failure: " << key;
  }
  for (const auto& [key, reason] : known) {
    EXPECT_TRUE(tally.failing.contains(key)) << "now passes, drop it from the list: " << key;
  }
  const int total = tally.passed + tally.failed;
  // Multiplying both sides avoids rounding and a division by zero: of 1000 cases 980 pass with
  // 98000 on either side, while 979 fall short.
  EXPECT_GE(tally.passed * 100, total * 98) << tally.passed << " of " << total;
}

TEST(UrlConformance, UrlTestData) {
  Json cases = load("urltestdata.json");
  Tally tally;
  for (const auto& c : cases) {
    // The web-platform-tests data mixes plain strings, used as comments, in with the cases.
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    // A missing base and a null one both mean that there is none, whereas an empty string is a
    // base and gets parsed.
    const bool has_base = c.contains("base") && !c["base"].is_null();
    const std::string base_text = has_base ? c["base"].get<std::string>() : std::string();
    const std::string key = case_key(input, base_text);

    std::vector<std::string> mismatches;
    // The optional around the Result keeps three situations apart: no base, a base that failed to
    // parse, and one that can be used.
    std::optional<Result<Url>> base;
    if (has_base) base = parse(base_text);
    const bool base_failed = base && !base->ok();
    // With a failed base the input is not parsed at all and the case counts as a failure, which is
    // right for a case marked so. Otherwise &**base goes through the optional and the Result to
    // the Url, and the pointer is null without a base.
    auto parsed =
        base_failed ? Result<Url>(fail("base failed")) : parse(input, base ? &**base : nullptr);

    const bool expect_failure = c.value("failure", false);
    if (expect_failure) {
      if (parsed) mismatches.push_back("parsed to " + parsed->href() + " but should fail");
    } else if (!parsed) {
      mismatches.push_back("failed (" + parsed.reason() + ") but should parse");
    } else {
      const Url& url = *parsed;
      const std::array<std::pair<const char*, std::string>, 11> fields = {{
          {"href", url.href()},
          {"origin", origin_of(url).serialize()},
          {"protocol", url.protocol()},
          {"username", url.username},
          {"password", url.password},
          {"host", url.host_text()},
          {"hostname", url.hostname()},
          {"port", url.port_text()},
          {"pathname", url.pathname()},
          {"search", url.search()},
          {"hash", url.hash()},
      }};
      for (const auto& [name, actual] : fields) {
        // A case need not give every field, so only those it has are compared.
        if (!c.contains(name)) continue;
        const std::string expected = c[name];
        if (actual != expected) {
          mismatches.push_back(std::string(name) + " is \"" + actual + "\", expected \"" +
                               expected + "\"");
        }
      }
    }

    if (mismatches.empty()) {
      ++tally.passed;
      continue;
    }
    ++tally.failed;
    tally.failing.insert(key);
    // The base counts as well, because a relative input takes its scheme from there.
    if (uses_core_scheme(input) || uses_core_scheme(base_text)) tally.core_failures.push_back(key);
    if (!kKnownUrlFailures.contains(key)) {
      std::ostringstream detail;
      detail << key << ":";
      for (const auto& m : mismatches) detail << "\n  " << m;
      tally.details.push_back(detail.str());
    }
  }
  report("urltestdata.json", tally);
  check_tally(tally, kKnownUrlFailures);
}

// Each domain is parsed as the host of "https://<input>/x", as the data file's
// own harness does; a null output means the URL must fail to parse.
TEST(UrlConformance, ToAsciiData) {
  Json cases = load("toascii.json");
  Tally tally;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    // The fixed path shows whether the input stayed within the host: "a/b" would give the host "a"
    // and the path "/b/x", and the comparison with "/x" below catches that.
    auto parsed = parse("https://" + input + "/x");
    std::string mismatch;
    if (c["output"].is_null()) {
      if (parsed) mismatch = "host is \"" + parsed->host_text() + "\" but should fail";
    } else {
      const std::string expected = c["output"];
      if (!parsed) {
        mismatch = "failed (" + parsed.reason() + "), expected \"" + expected + "\"";
      } else if (parsed->host_text() != expected || parsed->pathname() != "/x") {
        mismatch = "host is \"" + parsed->host_text() + "\", expected \"" + expected + "\"";
      }
    }
    // The bare host parser must agree with the URL parser.
    auto host = parse_host(input, false);
    // Only success or failure is compared, not the host itself. A mismatch already found is kept,
    // so the message names the first one.
    if (mismatch.empty() && host.ok() != parsed.ok()) {
      mismatch = "parse_host disagrees with the URL parser";
    }
    if (mismatch.empty()) {
      ++tally.passed;
      continue;
    }
    ++tally.failed;
    tally.failing.insert(input);
    tally.core_failures.push_back(input);  // always an https URL
    if (!kKnownToAsciiFailures.contains(input)) tally.details.push_back(input + ": " + mismatch);
  }
  report("toascii.json", tally);
  check_tally(tally, kKnownToAsciiFailures);
}

// The data files check serialised origins; equality is the client's own use.
TEST(UrlOrigin, EqualityComparesParsedTuplesAndNeverOpaqueOrigins) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {
           Case{"https://example.com/a", "https://EXAMPLE.com:443/b?c#d", true},
           Case{"https://bücher.example/", "https://xn--bcher-kva.example/", true},
           Case{"http://example.com/", "https://example.com/", false},
           Case{"https://example.com/", "https://example.com:8443/", false},
           Case{"https://example.com/", "https://www.example.com/", false},
           Case{"http://127.0.0.1/", "http://0x7F.1/", true},
           Case{"http://[::1]/", "http://[0::0:1]:80/", true},
           Case{"blob:https://example.com/uuid", "https://example.com/", true},
           Case{"about:blank", "about:blank", false},
           Case{"data:,x", "data:,x", false},
           Case{"file:///tmp/a", "file:///tmp/a", false},
           Case{"blob:about:blank", "blob:about:blank", false},
       }) {
    auto a = parse(c.a);
    auto b = parse(c.b);
    // Addresses with an opaque origin have to parse too, so a false below comes from the
    // comparison and not from a failed parse.
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(same_origin(*a, *b), c.same) << c.a << " vs " << c.b;
    // The swapped call makes sure that the order of the arguments does not matter.
    EXPECT_EQ(same_origin(*b, *a), c.same) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace brisquel::url
