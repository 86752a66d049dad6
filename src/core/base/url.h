// The client's own URL parser, written to the WHATWG URL Standard: the basic
// URL parser (special and non-special schemes, opaque paths, IPv4/IPv6 hosts,
// percent-encoding, dot segments), joining against a base, the href
// serialisation and origins. Domain names go through UTS #46 (ICU).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace brisquel::url {

enum class HostKind { Domain, IPv4, IPv6, Opaque, Empty };

struct Host {
  HostKind kind = HostKind::Empty;
  // Serialised form: a domain in lower-case ASCII, IPv4 dotted decimal,
  // IPv6 compressed between brackets, or the percent-encoded opaque host.
  std::string serialized;
  bool operator==(const Host&) const = default;
};

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;  // never the scheme's default
  // Either a list of path segments, or one opaque path (has_opaque_path).
  std::vector<std::string> path;
  bool has_opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  std::string href() const;  // the URL serialiser
  std::string pathname() const;
  std::string host_text() const;  // host[:port], "" when none
  std::string hostname() const;   // host, "" when none
  std::string protocol() const { return scheme + ":"; }
  std::string search() const;  // "?query", or "" when empty or null
  std::string hash() const;    // "#fragment", or "" when empty or null
  std::string port_text() const;
};

struct Origin {
  bool opaque = true;
  std::string scheme;
  Host host;
  std::optional<std::uint16_t> port;  // absent: the scheme's default

  // ASCII serialisation: "null" for an opaque origin.
  std::string serialize() const;
};

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Parses input, optionally against base. A failure carries a short reason
// such as "invalid host" or "relative URL without a base".
Result<Url> parse(std::string_view input, const Url* base = nullptr);

Origin origin_of(const Url& url);

// Origin equality: opaque origins equal nothing, not even themselves.
bool same_origin(const Origin& a, const Origin& b);
bool same_origin(const Url& a, const Url& b);

// Host parsing alone (domain-to-ASCII included), for the toascii data.
Result<Host> parse_host(std::string_view input, bool is_opaque);

}  // namespace brisquel::url
