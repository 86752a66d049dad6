// The URL parser on arbitrary text, alone and against a base: the bytes
// after the first NUL are the base, the bytes before it the input. Checks
// what navigation and offer handling rely on: a parsed address written out
// parses back to itself with the same origin, origins always serialise, a
// special scheme's default port never survives, and same-origin is symmetric.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/url.h"
#include "support/fuzz_check.h"

namespace {

using brisquel::fuzz::check;
namespace url = brisquel::url;

void check_parsed(const url::Url& address) {
  const std::string href = address.href();
  const auto again = url::parse(href);
  check(again.ok(), "an href does not parse again", href, again.ok() ? "" : again.reason());
  check(again->href() == href, "an href parses to another href", href, again->href());

  const url::Origin origin = url::origin_of(address);
  const std::string serialized = origin.serialize();
  check(origin.opaque == (serialized == "null"), "only an opaque origin serialises as null", href,
        serialized);
  check(url::origin_of(*again).serialize() == serialized, "the origin changes on re-parsing", href,
        serialized);
  check(url::same_origin(address, *again) == !origin.opaque,
        "an address is not same-origin with its own href", href);
  check(!url::same_origin(origin, origin) || !origin.opaque, "an opaque origin equals itself",
        href);

  if (address.port) {
    check(url::default_port(address.scheme) != address.port, "the default port was kept", href);
  }
  check(!address.has_opaque_path || address.path.size() == 1, "an opaque path has one segment",
        href);
  // The getters the title bar and the navigation policy read.
  (void)address.pathname();
  (void)address.host_text();
  (void)address.hostname();
  (void)address.search();
  (void)address.hash();
  (void)address.port_text();
  (void)address.protocol();
}

void check_symmetric(const url::Url& a, const url::Url& b) {
  const bool ab = url::same_origin(a, b);
  check(ab == url::same_origin(b, a), "same_origin is not symmetric", a.href(), b.href());
  check(ab == url::same_origin(url::origin_of(a), url::origin_of(b)),
        "same_origin of addresses and of their origins disagree", a.href(), b.href());
  if (ab) {
    check(url::origin_of(a).serialize() == url::origin_of(b).serialize(),
          "same-origin addresses serialise different origins", a.href(), b.href());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto whole = url::parse(text);
  if (whole) {
    check_parsed(*whole);
    check_symmetric(*whole, *whole);
  }

  const auto nul = text.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string_view input = text.substr(0, nul);
  const auto base = url::parse(text.substr(nul + 1));
  if (!base) {
    // Without a usable base only absolute input parses.
    (void)url::parse(input);
    return 0;
  }
  check_parsed(*base);
  auto joined = url::parse(input, &*base);
  if (!joined) return 0;
  check_parsed(*joined);
  check_symmetric(*joined, *base);
  if (whole) check_symmetric(*whole, *joined);
  return 0;
}
