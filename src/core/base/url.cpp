// The WHATWG URL parser, serialiser and origins; see url.h.
#include "core/base/url.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <memory>

namespace brisquel::url {
namespace {

// Turns a string, optionally resolved against a base URL, into a Url record, and turns records
// back into text and origins. parse() hands the input to Parser, a state machine that walks the
// bytes with occasional steps back, percent-encodes the parts as it appends them and sends the
// host text to parse_host(). That function chooses between IPv6, opaque, domain and IPv4 handling
// and stores the host already serialised, so href() and the other getters only join strings. The
// first failure ends the parse, and its reason goes to the caller in the Result.
constexpr int kEof = -1;

// These tests take an int so that kEof can be passed like a byte: -1 lies in none of the ranges
// and answers false.
bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_ascii_alnum(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = to_lower(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowered(a) == lowered(b);
}

// Precondition: c is a hex digit. Whatever the first two tests leave is taken for 'A' to 'F', so
// callers ask is_ascii_hex_digit() first.
int hex_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// ---- Percent-encoding ------------------------------------------------------

// The encode sets nest: each one is the previous plus a few characters.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

// Answers whether a byte must be written as %XX. Controls, DEL and bytes above ASCII are encoded
// in every set, so the cases list printable characters only. Path, Userinfo and Component each
// extend the one before, starting from Query; Fragment has its own list. '%' belongs to Component
// alone, so existing escapes survive the other sets.
bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
    case EncodeSet::Component:
      return in_encode_set(c, EncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' ||
             c == ',';
  }
  return false;
}

// Input is UTF-8, so encoding byte by byte equals encoding code point by code
// point: every byte of a multi-byte sequence lies outside ASCII.
void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_encode_set(c, set)) {
    out += '%';
    // High nibble first: byte 0x2F picks digits 2 and F and is written as %2F.
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    out += static_cast<char>(c);
  }
}

std::string percent_encode(std::string_view s, EncodeSet set) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) append_encoded(out, static_cast<unsigned char>(c), set);
  return out;
}

// Decodes in one pass, so "%2541" gives "%41" and is not decoded again. A '%' without two hex
// digits behind it stays as it is. The result can hold ill-formed UTF-8, which is why parse_host()
// passes it to utf8_decode().
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && is_ascii_hex_digit(s[i + 1]) &&
        is_ascii_hex_digit(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// ---- UTF-8 -------------------------------------------------------------------

// Decodes UTF-8, replacing each ill-formed sequence with U+FFFD as the
// Encoding Standard's decoder does.
std::u32string utf8_decode(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    }
    int needed = 0;
    char32_t cp = 0;
    // Bounds for the next continuation byte. The lead byte narrows them for the first one only:
    // 0xE0 and 0xF0 raise the lower bound to shut out overlong forms, 0xED lowers the upper bound
    // to shut out surrogates, and 0xF4 does so for code points above U+10FFFF.
    unsigned char lower = 0x80, upper = 0xBF;
    // 0xC0 and 0xC1 could start only overlong forms, so they end in the last branch, together with
    // stray continuation bytes and 0xF5 upwards.
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
      needed = 2;
      cp = b & 0xF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
      needed = 3;
      cp = b & 0x7;
    } else {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= s.size()) {
        ok = false;
        break;
      }
      auto cont = static_cast<unsigned char>(s[j]);
      if (cont < lower || cont > upper) {
        ok = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
      // Each continuation byte adds six bits: C3 A9 starts with 0x3 and ends as 0x3 << 6 | 0x29 =
      // 0xE9.
      cp = (cp << 6) | (cont & 0x3F);
    }
    out += ok ? cp : U'\uFFFD';
    // After a failure j stands on the byte that did not fit, and that byte is read again as a new
    // start: E2 82 41 gives one U+FFFD and then 'A'.
    i = j;
  }
  return out;
}

// Does not check cp: a surrogate or a value above U+10FFFF would be written out as ill-formed
// bytes. utf8_decode() produces neither.
void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A round trip through code points: well-formed text comes back byte for byte, and each ill-formed
// sequence becomes the three bytes of U+FFFD.
std::string utf8_sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : utf8_decode(s)) utf8_append(out, cp);
  return out;
}

// ---- Hosts -----------------------------------------------------------------

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// A domain is tested after percent-decoding, so a '%' still in it is a literal one and is refused.
// parse_opaque_host() never decodes and uses the shorter list, which lets '%' through.
bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Mapping changes of the IDNA mapping table since Unicode 15.0, the version
// of the ICU the distribution ships: capital letters whose lower case came
// after Unicode 3.2 now map to it, the five corrigendum-4 ideographs map to
// their normalised form, and the deprecated format controls are ignored.
// Applied before ICU's own mapping, which then sees only valid code points.
bool newer_idna_mapping(char32_t c, std::u32string& out) {
  if (c == 0x1E9E) {  // capital sharp s: to ß, no longer "ss"
    out += U'\u00DF';
  } else if (c == 0x04C0) {
    out += U'\u04CF';
  } else if (c >= 0x10A0 && c <= 0x10C5) {
    // The whole range moves by a fixed distance: U+10A0 becomes U+2D00 and U+10C5 becomes U+2D25.
    out += static_cast<char32_t>(c - 0x10A0 + 0x2D00);
  } else if (c == 0x2132) {
    out += U'\u214E';
  } else if (c == 0x2183) {
    out += U'\u2184';
  } else if (c == 0x2F868) {
    out += U'\u36FC';
  } else if (c == 0x2F874) {
    out += U'\u5F53';
  } else if (c == 0x2F91F) {
    out += U'\U000243AB';
  } else if (c == 0x2F95F) {
    out += U'\u7AEE';
  } else if (c == 0x2F9BF) {
    out += U'\u45D7';
  } else if (c == 0x180E || (c >= 0x206A && c <= 0x206F)) {
    // ignored
  } else {
    // False means that there is no override and the caller keeps c. True with nothing appended, as
    // for U+180E, drops the character.
    return false;
  }
  return true;
}

// Opens the ICU object on the first call and shares it afterwards; the static is initialised once
// even with several threads. If opening fails, null is kept and no later call tries again, so
// every host that needs IDNA then fails.
const UIDNA* uts46() {
  struct Close {
    void operator()(UIDNA* p) const { uidna_close(p); }
  };
  // UTS #46 with the URL Standard's options: nontransitional, CheckBidi and
  // CheckJoiners on, UseSTD3ASCIIRules off. ICU cannot switch off CheckHyphens
  // and VerifyDnsLength; those errors are masked below instead.
  static const std::unique_ptr<UIDNA, Close> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* p =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, Close>(U_SUCCESS(status) ? p : nullptr);
  }();
  return instance.get();
}

// These bits are removed from info.errors before it is judged, so empty labels, long names and
// oddly placed hyphens do not fail a host, while the remaining IDNA errors do.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

Result<std::string> uts46_to_ascii(const std::u32string& domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return fail("invalid host (no IDNA support)");
  std::u16string source;
  for (char32_t c : domain) {
    std::u32string mapped;
    if (!newer_idna_mapping(c, mapped)) mapped = c;
    for (char32_t m : mapped) {
      // ICU takes UTF-16, so larger code points become a surrogate pair: U+1F600 less 0x10000 is
      // 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
      if (m >= 0x10000) {
        source += static_cast<char16_t>(0xD800 + ((m - 0x10000) >> 10));
        source += static_cast<char16_t>(0xDC00 + ((m - 0x10000) & 0x3FF));
      } else {
        source += static_cast<char16_t>(m);
      }
    }
  }
  std::u16string dest(source.size() * 4 + 64, u'\0');
  // On overflow ICU reports the length it needs, so the second attempt has room. Status and info
  // must start afresh each time, because ICU functions do nothing when handed a failed status.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII(idna, source.data(), static_cast<int32_t>(source.size()), dest.data(),
                          static_cast<int32_t>(dest.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      dest.assign(static_cast<std::size_t>(length) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) {
      return fail("invalid host (not a valid international domain name)");
    }
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
      // Tested before the cast, which would cut a wider unit down to some other character: 0x0141
      // would turn into 'A'.
      if (dest[i] > 0x7F) return fail("invalid host (not a valid international domain name)");
      out += static_cast<char>(dest[i]);
    }
    return out;
  }
  return fail("invalid host (not a valid international domain name)");
}

// The URL Standard's "domain to ASCII" with beStrict false.
Result<std::string> domain_to_ascii(const std::u32string& domain) {
  std::string result;
  bool ascii = std::all_of(domain.begin(), domain.end(), [](char32_t c) { return c < 0x80; });
  if (ascii) {
    // Pure ASCII needs no UTS #46 processing beyond lower-casing; "xn--"
    // labels are passed through as written, as the conformance data expects.
    for (char32_t c : domain) result += to_lower(static_cast<char>(c));
  } else {
    auto converted = uts46_to_ascii(domain);
    if (!converted) return converted.error();
    result = std::move(*converted);
  }
  // Tested after the conversion, because a host that is not empty can map to nothing, such as a
  // lone U+180E.
  if (result.empty()) return fail("invalid host (empty)");
  // Also after the mapping, since a harmless-looking character can map to a forbidden one:
  // fullwidth U+FF0F becomes '/'.
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return fail("invalid host (forbidden character)");
    }
  }
  return result;
}

// An IPv4 number: decimal, 0x-prefixed hexadecimal or 0-prefixed octal.
// Values are saturated well above 2^32 so that overflow still compares large.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" gets here and counts as zero. A plain "0" is too short for either prefix and
  // is read as decimal.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      // A digit outside the radix fails the whole number: "08" is not read as decimal 8.
      return std::nullopt;
    }
    // The cap of 2^40 lies above every limit parse_ipv4() tests, 2^32 at most, and one more step
    // times 16 still fits in 64 bits.
    value = std::min(kCap, value * static_cast<std::uint64_t>(radix) + digit);
  }
  return value;
}

// Returns at least one part, an empty one for empty input, so callers may use back() at once.
// "1.2." gives "1", "2" and "". The parts are views into s and live no longer than its text.
std::vector<std::string_view> split_on_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a host must be an IPv4 address. Only the last label counts, after one trailing
// dot is dropped: "a.1" answers true and then fails in parse_ipv4(), while "1.a" is an ordinary
// domain.
bool ends_in_a_number(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Digits alone are enough, even if they form no valid number: "1.09" must fail as an address and
  // not pass as a domain, although parse_ipv4_number() refuses "09".
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (i * 8)) & 0xFF);
    if (i > 0) out += '.';
  }
  return out;
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return fail("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  // With n parts the last one covers 5 - n bytes and the others one byte each. For "127.1" n is 2
  // and the limit 2^24; the result is (127 << 24) + 1, which is 127.0.0.1.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("invalid IPv4 address");
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

// Takes the address without its brackets and reads the pieces from left to right. compress
// remembers the index behind a "::", and at the end the pieces read after it are moved to the
// back. The array starts as zeros, and these fill the gap.
Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  auto c_at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
  };
  const auto invalid = fail("invalid IPv6 address");
  if (c_at(pointer) == ':') {
    if (c_at(pointer + 1) != ':') return invalid;
    pointer += 2;
    // The gap takes up an index of its own, so "::" stands for at least one zero piece and cannot
    // be added to eight written ones.
    ++piece_index;
    compress = piece_index;
  }
  while (c_at(pointer) != kEof) {
    if (piece_index == 8) return invalid;
    // The ':' that ended the previous piece is already consumed, so another one here completes a
    // "::". Only one is allowed, as the lengths of two gaps could not be told apart.
    if (c_at(pointer) == ':') {
      if (compress != -1) return invalid;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex_digit(c_at(pointer))) {
      value = value * 0x10 + hex_value(c_at(pointer));
      ++pointer;
      ++length;
    }
    if (c_at(pointer) == '.') {
      if (length == 0) return invalid;
      // The digits just read in base 16 were the first decimal number of an IPv4 tail, so go back
      // and read them again in base ten. The tail fills two pieces, hence the limit of 6 on
      // piece_index below.
      pointer -= length;
      if (piece_index > 6) return invalid;
      int numbers_seen = 0;
      while (c_at(pointer) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (c_at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return invalid;
          }
        }
        if (!is_ascii_digit(c_at(pointer))) return invalid;
        while (is_ascii_digit(c_at(pointer))) {
          int number = c_at(pointer) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // -1 means no digit yet and 0 means that the number began with a zero: "0" is fine,
            // "01" is not.
            return invalid;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return invalid;
          ++pointer;
        }
        // Two numbers share a piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return invalid;
      break;
    } else if (c_at(pointer) == ':') {
      ++pointer;
      // A single ':' at the end announces a piece that is not there. In "1::" the second ':' still
      // follows at this point, so the test passes and the next round records the gap.
      if (c_at(pointer) == kEof) return invalid;
    } else if (c_at(pointer) != kEof) {
      return invalid;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Moves the pieces behind the gap to the end, last one first. "1::2" leaves 1 at index 0 and 2
    // at index 2, with compress 2 and piece_index 3: one swap brings the 2 to index 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return invalid;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // Compress the first longest run of two or more zero pieces.
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Strictly greater keeps the first of equal runs, and best starts at 1 so that a lone zero is
    // written out: 1:0:0:2:0:0:3:4 becomes 1::2:0:0:3:4.
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    // Skips the rest of the compressed run. The first piece that is not zero ends the skipping, so
    // zeros after it are written.
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // Behind an earlier piece one ':' is already out and a second completes "::"; at the start
      // both are needed.
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[8];
    // Gives lower-case digits without leading zeros. A 16-bit value needs four at most, so buf is
    // large enough and ec needs no test.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, address[i], 16);
    out.append(buf, end);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Keeps the text as written, with neither decoding nor lower-casing nor a look for IPv4 numbers;
// only controls and bytes above ASCII are escaped.
Result<Host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return fail("invalid host (forbidden character)");
    }
  }
  return Host{HostKind::Opaque, percent_encode(input, EncodeSet::C0Control)};
}

// ---- Paths -----------------------------------------------------------------

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The drive letter must be a whole segment: "c|/x" and "c|" match, "c|x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Paths are not percent-decoded, so the escaped spellings of a dot are compared directly, in
// either letter case.
bool is_single_dot_segment(std::string_view s) { return s == "." || iequals(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// Drops the last segment, as ".." asks. A file path made up of just a drive letter keeps it, so
// ".." cannot leave C:, and on an empty path nothing happens, so ".." stops at the root.
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// The answer steers the whole parse: in these schemes '\' counts as '/', hosts go through domain
// processing and an empty path becomes "/".
bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

// ---- The basic URL parser --------------------------------------------------

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }

// One object serves one run(), which advances pointer_ and moves url_ out. base is borrowed, may
// be null and must stay alive until run() returns.
class Parser {
 public:
  // Prepares the input so that the states need not: trims controls and spaces at both ends,
  // replaces ill-formed UTF-8 and drops tabs and line breaks wherever they stand, so "ht\ntp:"
  // reads as "http:".
  Parser(std::string_view input, const Url* base) : base_(base) {
    std::size_t begin = 0, end = input.size();
    while (begin < end && is_c0_control_or_space(static_cast<unsigned char>(input[begin]))) {
      ++begin;
    }
    while (end > begin && is_c0_control_or_space(static_cast<unsigned char>(input[end - 1]))) {
      --end;
    }
    for (char c : utf8_sanitize(input.substr(begin, end - begin))) {
      if (c != '\t' && c != '\n' && c != '\r') input_ += c;
    }
  }

  Result<Url> run();

 private:
  // Answers kEof for an index outside the input. Without the cast to unsigned char a byte 0xFF
  // could become -1 and be taken for the end.
  int at(std::ptrdiff_t i) const {
    return (i >= 0 && static_cast<std::size_t>(i) < input_.size())
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  // The input after the current code point.
  std::string_view remaining() const {
    std::size_t from = static_cast<std::size_t>(pointer_ + 1);
    // With pointer_ at the end, from is one past the size, and substr() would throw.
    return from <= input_.size() ? std::string_view(input_).substr(from) : std::string_view();
  }
  std::string_view from_pointer() const {
    std::size_t from = static_cast<std::size_t>(pointer_);
    return from <= input_.size() ? std::string_view(input_).substr(from) : std::string_view();
  }
  // Reads url_.scheme, so it answers false until a state has set the scheme.
  bool special() const { return is_special_scheme(url_.scheme); }
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }

  const Url* base_;
  std::string input_;
  // Signed, since a step back at the first byte leaves -1 until the loop's ++ brings it to 0
  // again.
  std::ptrdiff_t pointer_ = 0;
  Url url_;
};

// Each round lets one state look at the byte under pointer_, and the loop's ++ then consumes it. A
// state that wants its successor to see the same byte does --pointer_ first. The end of input gets
// rounds of its own with c == kEof, in which the states finish what is still in buffer.
Result<Url> Parser::run() {
  State state = State::SchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;

  for (;; ++pointer_) {
    const int c = at(pointer_);
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer += to_lower(static_cast<char>(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --pointer_;
        }
        break;

      case State::Scheme:
        if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          buffer += to_lower(static_cast<char>(c));
        } else if (c == ':') {
          url_.scheme = std::move(buffer);
          buffer.clear();
          if (url_.scheme == "file") {
            // Tested first because "file" is special too, but has its own rules for hosts and
            // drive letters.
            state = State::File;
          } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
            // "http:x" against an http base is relative to it; only "//" after the colon starts a
            // new authority.
            state = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (!remaining().empty() && remaining()[0] == '/') {
            state = State::PathOrAuthority;
            // Passes over the '/' seen in remaining(), so the next state looks at the byte behind
            // it: a second '/' starts an authority, anything else the path.
            ++pointer_;
          } else {
            url_.has_opaque_path = true;
            // An opaque path is one string in path[0], and OpaquePath appends to that element
            // without testing for it.
            url_.path.assign(1, std::string());
            state = State::OpaquePath;
          }
        } else {
          buffer.clear();
          state = State::NoScheme;
          // No ':' ended the supposed scheme, as in "a/b", so read everything again from the first
          // byte.
          pointer_ = -1;
        }
        break;

      case State::NoScheme:
        if (base_ == nullptr) {
          if (c == '/' || c == '\\' || c == '.' || c == '?' || c == '#' || c == kEof) {
            return fail("relative URL without a base");
          }
          return fail("missing scheme");
        }
        // Against an opaque base only a fragment can be resolved: the branch below copies the base
        // and starts a new fragment behind the '#'.
        if (base_->has_opaque_path && c != '#') {
          return fail("relative URL against a base that cannot have one");
        }
        if (base_->has_opaque_path) {
          url_.scheme = base_->scheme;
          url_.path = base_->path;
          url_.has_opaque_path = true;
          url_.query = base_->query;
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (base_->scheme != "file") {
          state = State::Relative;
          --pointer_;
        } else {
          state = State::File;
          --pointer_;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state = State::Relative;
          --pointer_;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --pointer_;
        }
        break;

      case State::Relative:
        url_.scheme = base_->scheme;
        if (is_slash(c)) {
          state = State::RelativeSlash;
        } else {
          // Without an authority of its own the reference takes over the base's parts, and the
          // branches below discard what it replaces. An empty one keeps path and query but not the
          // fragment, "?x" replaces the query, and a path also drops the query.
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            // The base's last segment gives way to the new path: "c" against /a/b gives /a/c.
            shorten_path(url_);
            state = State::Path;
            --pointer_;
          }
        }
        break;

      case State::RelativeSlash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          state = State::Path;
          --pointer_;
        }
        break;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        state = State::SpecialAuthorityIgnoreSlashes;
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --pointer_;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // The earlier '@' turns out to belong to the credentials. In "a@b@h" the second round
          // holds "%40b" and the username becomes "a%40b"; '%' is not in the Userinfo set, so it
          // is not escaped again.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ':' separates name and password. A later one belongs to the password
            // and is written as %3A.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url_.password : url_.username,
                           static_cast<unsigned char>(b), EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
          if (at_sign_seen && buffer.empty()) return fail("missing host");
          // What follows the last '@' is host and port. Go back over it, one byte further to make
          // up for the loop's ++, and let Host read it again. This holds because buffer has one
          // byte per input byte since that '@'.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:
        // Colons within brackets belong to the address: in "[::1]:81" only the last one starts the
        // port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          auto host = parse_host(buffer, !special());
          if (!host) return host.error();
          url_.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
          --pointer_;
          if (special() && buffer.empty()) return fail("missing host");
          auto host = parse_host(buffer, !special());
          if (!host) return host.error();
          url_.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '?' || c == '#' || is_slash(c)) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Tested at each digit, so a long run of digits fails before port can overflow.
              if (port > 65535) return fail("invalid port");
            }
            if (default_port(url_.scheme) == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --pointer_;
        } else {
          return fail("invalid port");
        }
        break;

      case State::File:
        url_.scheme = "file";
        url_.host = Host{HostKind::Empty, ""};
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path(url_);
            } else {
              url_.path.clear();
            }
            state = State::Path;
            --pointer_;
          }
        } else {
          state = State::Path;
          --pointer_;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state = State::Path;
          --pointer_;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer)) {
            // The drive letter stays in the buffer and becomes the first
            // path segment.
            state = State::Path;
          } else if (buffer.empty()) {
            url_.host = Host{HostKind::Empty, ""};
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return host.error();
            if (host->serialized == "localhost") *host = Host{HostKind::Empty, ""};
            url_.host = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        if (special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query = std::string();
          state = State::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --pointer_;
        }
        break;

      case State::Path:
        if (c == kEof || is_slash(c) || c == '?' || c == '#') {
          const bool slash = is_slash(c);
          if (is_double_dot_segment(buffer)) {
            shorten_path(url_);
            // A dot segment at the very end leaves a directory, written as an empty last segment:
            // "/a/b/.." gives "/a/". With a slash behind it the next segment follows anyway. The
            // branch for "." below does the same.
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot_segment(buffer) && !slash) {
            url_.path.emplace_back();
          } else if (!is_single_dot_segment(buffer)) {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer)) {
              // Rewrites "C|" to "C:", the only form that shorten_path() and the base checks
              // recognise.
              buffer[1] = ':';
            }
            url_.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url_.query = std::string();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment = std::string();
            state = State::Fragment;
          }
        } else {
          // Encoding at once does not disturb the dot tests above, as neither '.' nor '%' is in
          // the Path set.
          append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url_.query = std::string();
          state = State::Query;
        } else if (c == '#') {
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (c == ' ') {
          const int next = at(pointer_ + 1);
          // Looks one byte ahead: a space right before '?' or '#' is escaped so that the path does
          // not end in a bare space, while others stay: "foo:a b ?q" becomes "foo:a b%20?q".
          url_.path[0] += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          append_encoded(url_.path[0], static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#') {
          url_.fragment = std::string();
          state = State::Fragment;
        } else if (c != kEof) {
          // Each transition into Query sets url_.query first, so the dereference is valid. The
          // same holds for url_.fragment in Fragment.
          append_encoded(*url_.query, static_cast<unsigned char>(c),
                         special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        break;

      case State::Fragment:
        if (c != kEof) {
          append_encoded(*url_.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        }
        break;
    }
    // Tested after the switch, so the round with kEof takes place, and a state that stepped back
    // at the end gets its successor another one.
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
  }
  return std::move(url_);
}

}  // namespace

// ---- Public interface ------------------------------------------------------

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The order of steps matters. Brackets are tested before the scheme kind, since both kinds take
// IPv6. For domains, decoding precedes the IDNA step, and the IPv4 test sees the final ASCII:
// "%31.1" becomes "1.1" and then 1.0.0.1.
Result<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("invalid IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return address.error();
    return Host{HostKind::IPv6, serialize_ipv6(*address)};
  }
  if (is_opaque) {
    if (input.empty()) return Host{HostKind::Empty, ""};
    return parse_opaque_host(input);
  }
  if (input.empty()) return fail("missing host");
  auto ascii = domain_to_ascii(utf8_decode(percent_decode(input)));
  if (!ascii) return ascii.error();
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return address.error();
    return Host{HostKind::IPv4, serialize_ipv4(*address)};
  }
  return Host{HostKind::Domain, std::move(*ascii)};
}

Result<Url> parse(std::string_view input, const Url* base) { return Parser(input, base).run(); }

bool Url::is_special() const { return is_special_scheme(scheme); }

// Every segment brings its own leading slash, so {"a", ""} gives "/a/" and an empty list gives an
// empty string.
std::string Url::pathname() const {
  if (has_opaque_path) return path.empty() ? std::string() : path[0];
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

std::string Url::hostname() const { return host ? host->serialized : std::string(); }

std::string Url::host_text() const {
  if (!host) return std::string();
  return port ? host->serialized + ":" + std::to_string(*port) : host->serialized;
}

std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string(); }

std::string Url::hash() const {
  return fragment && !fragment->empty() ? "#" + *fragment : std::string();
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // A password alone is enough for the '@' part: an empty name with password "p" is written as
    // ":p@".
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += host_text();
  } else if (!has_opaque_path && path.size() > 1 && path[0].empty()) {
    // Keeps a path that starts with "//" from reading as an authority.
    out += "/.";
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Origin::serialize() const {
  if (opaque) return "null";
  std::string out = scheme + "://" + host.serialized;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

Origin origin_of(const Url& url) {
  if (url.scheme == "blob") {
    auto inner = parse(url.pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return origin_of(*inner);
    return Origin{};
  }
  if (url.scheme == "ftp" || url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" ||
      url.scheme == "wss") {
    return Origin{false, url.scheme, url.host.value_or(Host{}), url.port};
  }
  return Origin{};
}

bool same_origin(const Origin& a, const Origin& b) {
  // An opaque origin matches nothing, not even itself, so same_origin(a, a) can be false.
  if (a.opaque || b.opaque) return false;
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool same_origin(const Url& a, const Url& b) { return same_origin(origin_of(a), origin_of(b)); }

}  // namespace brisquel::url
