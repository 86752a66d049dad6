// Update offers: decoding, the checks of version, path and digest, the held
// offer and the update step.
#include "core/app/update.h"

#include <algorithm>

#include "core/app/app.h"
#include "core/app/title_bar.h"
#include "core/app/tray.h"
#include "core/base/utf8.h"
#include "core/service/navigation.h"
#include "core/service/notifications.h"
#include "core/service/packaged.h"
#include "core/texts/texts.h"

namespace brisquel {
namespace {

// Reads the members of a record given as an object (by name) or as an array
// of exactly its values in order.
Result<std::vector<const Json*>> record_members(const Json& value, const char* record,
                                                std::initializer_list<const char*> keys) {
  // The result points into `value`, which must outlive it, and follows the order of `keys`
  // whatever the order in the object, so callers can pick members by position.
  std::vector<const Json*> members;
  if (value.is_object()) {
    for (const char* key : keys) {
      auto it = value.find(key);
      if (it == value.end()) return fail(std::string(record) + ": missing field `" + key + "`");
      members.push_back(&*it);
    }
    return members;
  }
  // An array carries no names, so its length is the only check here; a wrong kind of element is
  // caught later, when the member is decoded.
  if (value.is_array()) {
    if (value.size() != keys.size()) {
      return fail(std::string(record) + ": expected an array of " + std::to_string(keys.size()) +
                  " elements");
    }
    for (const Json& element : value) members.push_back(&element);
    return members;
  }
  return fail(std::string(record) + ": expected an object or an array");
}

Result<std::string> text_member(const Json* value, const char* record, const char* key) {
  if (!value->is_string()) {
    return fail(std::string(record) + ": field `" + key + "` must be a string");
  }
  return value->get<std::string>();
}

Result<Download> decode_download(const Json& value) {
  auto members = record_members(value, "Download", {"path", "sha256"});
  if (!members) return members.error();
  auto path = text_member((*members)[0], "Download", "path");
  if (!path) return path.error();
  auto digest = text_member((*members)[1], "Download", "sha256");
  if (!digest) return digest.error();
  return Download{std::move(*path), std::move(*digest)};
}

// Empty text is refused here and in is_identifier: all_of over nothing is true, so without the
// size test "1..2" would pass as a version core.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A lone "0" passes, while "01" does not.
bool is_number(std::string_view s) { return is_digits(s) && (s.size() == 1 || s[0] != '0'); }

// Empty parts are kept, so the callers' checks see them: "a..b" gives "a", "" and "b", and empty
// text gives one empty part.
std::vector<std::string> split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto end = s.find(separator, start);
    // For the last part `end` is npos, and substr cuts the oversized count at the end of the text.
    parts.emplace_back(s.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Numbers of any length, compared by value.
int compare_numbers(std::string_view a, std::string_view b) {
  // With leading zeros gone, the longer number is the larger, and equal lengths order as text:
  // "10" beats "9" by length, "12" beats "11" by its second digit. Nothing is converted to an
  // integer, so no length overflows. Zero becomes empty text, below every other number.
  auto strip = [](std::string_view s) {
    auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  a = strip(a);
  b = strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

int compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Dot-separated identifiers, one by one: numeric ones by value and below
// alphanumeric ones, alphanumeric ones in ASCII order, and a list above its
// own prefix. Build metadata also orders equal values by length ("01" > "1").
enum class Identifiers { Prerelease, Build };

int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b,
                        Identifiers kind) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool an = is_digits(a[i]), bn = is_digits(b[i]);
    int c;
    if (an && bn) {
      c = compare_numbers(a[i], b[i]);
      if (c == 0 && kind == Identifiers::Build && a[i].size() != b[i].size()) {
        c = a[i].size() < b[i].size() ? -1 : 1;
      }
    } else if (an != bn) {
      // Exactly one side is numeric here, and it ranks lower: "1" is below "alpha".
      c = an ? -1 : 1;
    } else {
      c = compare_text(a[i], b[i]);
    }
    // The first difference decides; later identifiers and the list lengths then no longer count.
    if (c != 0) return c;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compare_prerelease(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // A version with a pre-release is below the same version without one.
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  // Both lists are empty here, which compares equal, or neither is.
  return compare_identifiers(a, b, Identifiers::Prerelease);
}

}  // namespace

// Decoding stops at the first failure and returns its message. Both platforms' downloads must
// decode, although accept_update_offer reads only the Linux one.
Result<Offer> decode_offer(const Json& value) {
  auto members = record_members(value, "Offer", {"version", "downloads"});
  if (!members) return members.error();
  auto version = text_member((*members)[0], "Offer", "version");
  if (!version) return version.error();
  auto downloads = record_members(*(*members)[1], "Downloads", {"windows", "linux"});
  if (!downloads) return downloads.error();
  auto windows = decode_download(*(*downloads)[0]);
  if (!windows) return windows.error();
  auto linux_package = decode_download(*(*downloads)[1]);
  if (!linux_package) return linux_package.error();
  return Offer{std::move(*version), Downloads{std::move(*windows), std::move(*linux_package)}};
}

std::optional<Version> parse_version(std::string_view input) {
  // `rest` is a view into this string, so the string has to stay unchanged while the parts are cut
  // from it.
  const std::string text = utf8::trim(input);
  std::string_view rest = text;
  Version v;
  v.text = text;
  // Build metadata is cut off first because it may itself contain hyphens: in "1.2.3+a-b" the
  // hyphen must not start a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = split(rest.substr(plus + 1), '.');
    if (!std::all_of(v.build.begin(), v.build.end(), is_identifier)) return std::nullopt;
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen separates, so "1.0.0-x-y" has the single pre-release identifier "x-y".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.prerelease = split(rest.substr(dash + 1), '.');
    for (const auto& id : v.prerelease) {
      // Numeric pre-release identifiers may not have leading zeros: "rc.1" and "0a" pass, "rc.01"
      // fails. Build metadata above has no such rule.
      if (!is_identifier(id) || (is_digits(id) && !is_number(id))) return std::nullopt;
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3 || !std::all_of(core.begin(), core.end(), is_number)) return std::nullopt;
  v.major = core[0];
  v.minor = core[1];
  v.patch = core[2];
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  // The first differing number decides: 1.10.0 is above 1.9.9 because the majors are equal and 10
  // is above 9.
  for (auto [x, y] : {std::pair{&a.major, &b.major}, {&a.minor, &b.minor}, {&a.patch, &b.patch}}) {
    if (int c = compare_numbers(*x, *y); c != 0) return c;
  }
  if (int c = compare_prerelease(a.prerelease, b.prerelease); c != 0) return c;
  // An empty list is a prefix of any other, so 1.0.0 is below 1.0.0+1, which is below 1.0.0+2.
  return compare_identifiers(a.build, b.build, Identifiers::Build);
}

bool download_path_accepted(std::string_view path) {
  // Both bounds are inclusive, and the prefix itself takes 11 of the characters. A ".." is refused
  // anywhere, even inside a name such as "a..b".
  return path.size() >= 11 && path.size() <= 119 && path.substr(0, 11) == "/downloads/" &&
         path.find("..") == std::string_view::npos && path.find("//") == std::string_view::npos;
}

bool download_digest_accepted(std::string_view digest) {
  // This tests the form only: 64 hexadecimal digits, the length of a SHA-256 in hex, in either
  // case.
  return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// An offer that fails a check is dropped silently and leaves the held one untouched, so every
// check comes before the slot is written.
void accept_update_offer(App& app, const Offer& offer) {
  auto version = parse_version(offer.version);
  if (!version) return;
  auto running = parse_version(kVersion);
  // An equal version is no update, but one differing only in higher build metadata is.
  if (!running || compare_versions(*version, *running) <= 0) return;

  const Download& download = offer.downloads.linux_package;
  if (!download_path_accepted(download.path) || !download_digest_accepted(download.sha256)) return;
  auto service = service_address();
  if (!service) return;
  auto resolved = url::parse(download.path, &*service);
  // The path is also judged after resolution, as the full address has to belong to the service.
  if (!resolved || !is_page_of(*service, *resolved)) return;

  // The slot's lock is released before the title bar's is taken.
  auto held = app.available.with([&](std::optional<Available>& slot) {
    // A repeated offer stops here, so it is announced once. Another version replaces the held one
    // without being compared to it; only the running version sets the floor.
    if (slot && slot->version == version->text) return false;
    slot = Available{version->text};
    return true;
  });
  // `!held` means that `with` gave no value, `!*held` that the version was already held.
  if (!held || !*held) return;

  title_bar_update_offered(app, version->text);
  replace_tray_menu(app, version->text);
  show_notification(
      app, std::string(kProductName),
      fill_template(ui_strings(app.env).update_available, "{version}", version->text));
}

void open_update_page(App& app) {
  // The lambda returns a copy of the offer, so the slot is not in use while the page is opened.
  auto held = app.available.with([](std::optional<Available>& slot) { return slot; });
  if (!held || !*held) return;
  auto service = service_address();
  if (!service) return;
  auto page = url::parse("/legal/apps", &*service);
  if (!page) return;
  app.platform.open_external(page->href());
}

}  // namespace brisquel
