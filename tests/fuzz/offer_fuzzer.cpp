// The update offer decoder on arbitrary JSON text. Its answer must agree with
// a plain reading of the offer format (object or exactly-two-element array at
// each of the three levels, string leaves, extra keys ignored); a decoded
// offer must decode again from both forms; and the download path and digest
// checks must agree with their rules.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/update.h"
#include "core/base/json.h"
#include "support/fuzz_check.h"

namespace {

using brisquel::Json;
using brisquel::fuzz::check;

// Reduces either form of a record to its members in the order of the keys, so callers can index by
// position. For path and sha256, both {"sha256": "b", "path": "a"} and ["a", "b"] give a, then b.
// Reordering the keys would change which arrays are accepted.
std::optional<std::vector<Json>> reference_record(const Json& value,
                                                  std::initializer_list<const char*> keys) {
  std::vector<Json> members;
  if (value.is_object()) {
    for (const char* key : keys) {
      // A key present with a null value passes here and fails the caller's type test instead.
      if (!value.contains(key)) return std::nullopt;
      members.push_back(value.at(key));
    }
    return members;
  }
  // An array cannot name its extras, so three elements for two keys are refused.
  if (value.is_array() && value.size() == keys.size()) {
    for (const Json& element : value) members.push_back(element);
    return members;
  }
  return std::nullopt;
}

std::optional<brisquel::Download> reference_download(const Json& value) {
  auto members = reference_record(value, {"path", "sha256"});
  if (!members || !(*members)[0].is_string() || !(*members)[1].is_string()) return std::nullopt;
  return brisquel::Download{(*members)[0].get<std::string>(), (*members)[1].get<std::string>()};
}

std::optional<brisquel::Offer> reference_offer(const Json& value) {
  auto offer = reference_record(value, {"version", "downloads"});
  // Any string will do as the version, even an empty one; its grammar plays no part in decoding.
  if (!offer || !(*offer)[0].is_string()) return std::nullopt;
  auto downloads = reference_record((*offer)[1], {"windows", "linux"});
  if (!downloads) return std::nullopt;
  auto windows = reference_download((*downloads)[0]);
  auto linux_package = reference_download((*downloads)[1]);
  if (!windows || !linux_package) return std::nullopt;
  // Both downloads have the same type, so swapping them here would still compile.
  return brisquel::Offer{(*offer)[0].get<std::string>(), {*windows, *linux_package}};
}

// Compares field by field; a field added to the offer goes unchecked until it is listed here.
bool same_offer(const brisquel::Offer& a, const brisquel::Offer& b) {
  return a.version == b.version && a.downloads.windows.path == b.downloads.windows.path &&
         a.downloads.windows.sha256 == b.downloads.windows.sha256 &&
         a.downloads.linux_package.path == b.downloads.linux_package.path &&
         a.downloads.linux_package.sha256 == b.downloads.linux_package.sha256;
}

// The prefix alone is 11 characters, so "/downloads/" itself is accepted, and 120 characters are
// too many. Two dots are refused anywhere, even inside a name such as "a..b".
bool reference_path_accepted(std::string_view path) {
  return path.size() >= 11 && path.size() <= 119 && path.starts_with("/downloads/") &&
         path.find("..") == std::string_view::npos && path.find("//") == std::string_view::npos;
}

bool reference_digest_accepted(std::string_view digest) {
  if (digest.size() != 64) return false;
  for (char c : digest) {
    if (std::string_view("0123456789abcdefABCDEF").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Asks only that both sides give the same answer: a decoded offer may well hold a path or digest
// that both refuse.
void check_download_rules(const brisquel::Download& download) {
  check(brisquel::download_path_accepted(download.path) == reference_path_accepted(download.path),
        "the download path check disagrees with its rules", download.path);
  check(brisquel::download_digest_accepted(download.sha256) ==
            reference_digest_accepted(download.sha256),
        "the digest check disagrees with its rules", download.sha256);
}

Json object_form(const brisquel::Offer& offer) {
  auto download = [](const brisquel::Download& d) {
    return Json{{"path", d.path}, {"sha256", d.sha256}};
  };
  return Json{{"version", offer.version},
              {"downloads",
               {{"windows", download(offer.downloads.windows)},
                {"linux", download(offer.downloads.linux_package)}}}};
}

Json array_form(const brisquel::Offer& offer) {
  // The explicit array calls matter: in a plain braced list, two pairs that each start with a
  // string would turn into an object keyed by the paths.
  auto download = [](const brisquel::Download& d) { return Json::array({d.path, d.sha256}); };
  return Json::array({offer.version, Json::array({download(offer.downloads.windows),
                                                  download(offer.downloads.linux_package)})});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Both readers get this one tree, so the parser's handling of repeated keys cannot make them
  // differ.
  const Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;

  const auto decoded = brisquel::decode_offer(value);
  const auto expected = reference_offer(value);
  // A mismatch aborts here, which is what makes reading the expected offer below valid once
  // decoding has succeeded.
  check(decoded.ok() == expected.has_value(),
        decoded.ok() ? "decoded an offer that breaks the format" : "refused a well-formed offer",
        text, decoded.ok() ? "" : decoded.reason());
  if (!decoded) return 0;
  check(same_offer(*decoded, *expected), "decoded the offer's values wrong", text);

  for (const Json& form : {object_form(*decoded), array_form(*decoded)}) {
    const auto again = brisquel::decode_offer(form);
    // The dump is built even when the check passes; replacing ill-formed UTF-8 keeps it from
    // throwing.
    check(again.ok() && same_offer(*again, *decoded), "a decoded offer does not decode again",
          form.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  check_download_rules(decoded->downloads.linux_package);
  check_download_rules(decoded->downloads.windows);
  return 0;
}
