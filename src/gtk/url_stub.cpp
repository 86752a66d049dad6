// Temporary stand-in for the URL parser so the adapter links and its checks
// run before the parser lands; remove this file when it does. Handles only
// "scheme:" and "scheme://host[:port]/path?query#fragment".
#include <algorithm>
#include <cctype>

#include "core/url.h"

namespace brisquel::url {

// Splits an address into scheme, fragment, query, host, port and path by cutting pieces off one
// shrinking view. The fragment goes before the query, so a '?' behind a '#' stays in the fragment.
// The base address parameter is unused, so a relative input such as "/a" fails for lack of a
// scheme.
Result<Url> parse(std::string_view input, const Url*) {
  const auto colon = input.find(':');
  if (colon == std::string_view::npos || colon == 0) return fail("no scheme");
  Url u;
  for (char c : input.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return fail("invalid scheme");
    }
    u.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  std::string_view rest = input.substr(colon + 1);
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    std::string host(authority);
    // The last colon splits off the port, but only without a ']': the colons inside a bracketed
    // IPv6 address are no port separators.
    if (auto p = host.rfind(':'); p != std::string::npos && host.find(']') == std::string::npos) {
      std::string port = host.substr(p + 1);
      host.resize(p);
      if (!port.empty()) {
        // At most five digits reach stoul, so it cannot overflow or throw. "99999" passes here and
        // fails the range test below.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) {
          return fail("invalid port");
        }
        unsigned value = static_cast<unsigned>(std::stoul(port));
        if (value > 65535) return fail("invalid port");
        const bool is_default = (value == 80 && (u.scheme == "http" || u.scheme == "ws")) ||
                                (value == 443 && (u.scheme == "https" || u.scheme == "wss"));
        if (!is_default) u.port = static_cast<std::uint16_t>(value);
      }
    }
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    u.host = Host{host.empty() ? HostKind::Empty : HostKind::Domain, host};
    u.path.push_back(std::string(rest));
  } else {
    u.has_opaque_path = true;
    u.path.push_back(std::string(rest));
  }
  return u;
}

}  // namespace brisquel::url
