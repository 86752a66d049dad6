// Version texts of update offers: up to three texts separated by NUL bytes
// (no version contains one). Parsing must agree with the Semantic Versioning
// 2.0.0 grammar after trimming Unicode white space, the canonical text must
// parse back to the same version, and the order must be a total order
// (reflexive, antisymmetric, transitive) in which only identical canonical
// texts are equal, and agree with an independent reading of its rules.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/update.h"
#include "core/service/packaged.h"
#include "support/fuzz_check.h"

namespace {

using brisquel::Version;
using brisquel::fuzz::check;

// Cuts characters with the White_Space property from both ends; an
// ill-formed sequence is no white space and ends the cut.
std::string_view reference_trim(std::string_view text) {
  struct Char {
    std::size_t begin, end;
    bool space;
  };
  std::vector<Char> chars;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t begin = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    chars.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(i),
                     c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)});
  }
  std::size_t first = 0, last = chars.size();
  while (first < last && chars[first].space) ++first;
  while (last > first && chars[last - 1].space) --last;
  if (first == last) return {};
  return text.substr(chars[first].begin, chars[last - 1].end - chars[first].begin);
}

// The grammar of semver.org, with ASCII classes spelled out.
bool reference_valid(std::string_view text) {
  static const std::regex grammar(
      "(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)"
      "(?:-((?:0|[1-9][0-9]*|[0-9]*[a-zA-Z-][0-9a-zA-Z-]*)"
      "(?:\\.(?:0|[1-9][0-9]*|[0-9]*[a-zA-Z-][0-9a-zA-Z-]*))*))?"
      "(?:\\+([0-9a-zA-Z-]+(?:\\.[0-9a-zA-Z-]+)*))?");
  return std::regex_match(text.begin(), text.end(), grammar);
}

bool all_digits(const std::string& s) { return s.find_first_not_of("0123456789") == s.npos; }

int sign(int c) { return (c > 0) - (c < 0); }

// Digits by value: fewer significant digits is smaller.
int by_value(const std::string& a, const std::string& b) {
  const auto sa = a.find_first_not_of('0'), sb = b.find_first_not_of('0');
  const std::string x = sa == a.npos ? "" : a.substr(sa), y = sb == b.npos ? "" : b.substr(sb);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return sign(x.compare(y));
}

// Precedence, then build metadata as the last tie-breaker, read from the
// rules as written rather than from the client's code.
int reference_compare(const Version& a, const Version& b) {
  for (int c : {by_value(a.major, b.major), by_value(a.minor, b.minor), by_value(a.patch, b.patch)})
    if (c != 0) return c;
  // A pre-release sorts below the release.
  if (a.prerelease.empty() != b.prerelease.empty()) return a.prerelease.empty() ? 1 : -1;
  for (std::size_t i = 0;; ++i) {
    if (i == a.prerelease.size() || i == b.prerelease.size()) {
      if (a.prerelease.size() != b.prerelease.size()) {
        return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
      }
      break;
    }
    const std::string &x = a.prerelease[i], &y = b.prerelease[i];
    int c;
    if (all_digits(x) && all_digits(y)) {
      c = by_value(x, y);
    } else if (all_digits(x) || all_digits(y)) {
      c = all_digits(x) ? -1 : 1;
    } else {
      c = sign(x.compare(y));
    }
    if (c != 0) return c;
  }
  for (std::size_t i = 0;; ++i) {
    if (i == a.build.size() || i == b.build.size()) {
      return a.build.size() == b.build.size() ? 0 : (a.build.size() < b.build.size() ? -1 : 1);
    }
    const std::string &x = a.build[i], &y = b.build[i];
    int c;
    if (all_digits(x) && all_digits(y)) {
      c = by_value(x, y);
      if (c == 0 && x.size() != y.size()) c = x.size() < y.size() ? -1 : 1;
    } else if (all_digits(x) || all_digits(y)) {
      c = all_digits(x) ? -1 : 1;
    } else {
      c = sign(x.compare(y));
    }
    if (c != 0) return c;
  }
}

bool same_fields(const Version& a, const Version& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch &&
         a.prerelease == b.prerelease && a.build == b.build && a.text == b.text;
}

std::optional<Version> parse_and_check(std::string_view text) {
  auto version = brisquel::parse_version(text);
  const std::string_view trimmed = reference_trim(text);
  // The regex engine recurses per character; long texts only get the other checks.
  if (trimmed.size() <= 400) {
    check(version.has_value() == reference_valid(trimmed),
          version ? "accepted a text that is no version" : "refused a version", text);
  }
  if (!version) return std::nullopt;
  check(version->text == trimmed, "the canonical text is not the trimmed text", text,
        version->text);
  std::string joined = version->major + "." + version->minor + "." + version->patch;
  for (std::size_t i = 0; i < version->prerelease.size(); ++i) {
    joined += (i == 0 ? "-" : ".") + version->prerelease[i];
  }
  for (std::size_t i = 0; i < version->build.size(); ++i) {
    joined += (i == 0 ? "+" : ".") + version->build[i];
  }
  check(joined == version->text, "the parts do not make up the canonical text", version->text,
        joined);
  const auto again = brisquel::parse_version(version->text);
  check(again.has_value() && same_fields(*again, *version),
        "the canonical text parses to another version", version->text);
  check(brisquel::compare_versions(*version, *version) == 0, "a version differs from itself",
        version->text);
  return version;
}

void check_pair(const Version& a, const Version& b) {
  const int ab = sign(brisquel::compare_versions(a, b));
  check(ab == -sign(brisquel::compare_versions(b, a)), "the order is not antisymmetric", a.text,
        b.text);
  check(ab == sign(reference_compare(a, b)), "the order disagrees with its rules", a.text, b.text);
  check((ab == 0) == (a.text == b.text), "different versions compare equal", a.text, b.text);
}

void check_triple(const Version& a, const Version& b, const Version& c) {
  const int ab = sign(brisquel::compare_versions(a, b));
  const int bc = sign(brisquel::compare_versions(b, c));
  const int ac = sign(brisquel::compare_versions(a, c));
  if (ab <= 0 && bc <= 0) {
    check(ac <= 0, "the order is not transitive", a.text + " <= " + b.text,
          b.text + " <= " + c.text);
  }
  if (ab >= 0 && bc >= 0) {
    check(ac >= 0, "the order is not transitive", a.text + " >= " + b.text,
          b.text + " >= " + c.text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<Version> versions;
  for (int i = 0; i < 3; ++i) {
    const auto nul = rest.find('\0');
    if (auto version = parse_and_check(rest.substr(0, nul))) versions.push_back(*version);
    if (nul == std::string_view::npos) break;
    rest = rest.substr(nul + 1);
  }
  if (auto running = brisquel::parse_version(brisquel::kVersion)) versions.push_back(*running);

  for (const Version& a : versions) {
    for (const Version& b : versions) check_pair(a, b);
  }
  for (const Version& a : versions) {
    for (const Version& b : versions) {
      for (const Version& c : versions) check_triple(a, b, c);
    }
  }
  return 0;
}
