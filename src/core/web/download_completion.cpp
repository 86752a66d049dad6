// Judging a finished download by its response's framing; see
// download_completion.h.
#include "core/web/download_completion.h"

#include <charconv>
#include <string_view>

namespace brisquel {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A run of decimal digits and nothing else.
std::optional<std::uint64_t> decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Content-Length, also in the "n, n" form of a header sent twice; nothing
// when absent or unreadable (the engine would not have read such a body by
// it either).
std::optional<std::uint64_t> declared_length(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  std::optional<std::uint64_t> length;
  std::string_view rest = *header;
  while (true) {
    const auto comma = rest.find(',');
    auto value = decimal(trim(rest.substr(0, comma)));
    if (!value || (length && *length != *value)) return std::nullopt;
    length = value;
    if (comma == std::string_view::npos) return length;
    rest.remove_prefix(comma + 1);
  }
}

// The encoding the engine undoes between the wire and the file.
bool decoded(const std::optional<std::string>& content_encoding) {
  if (!content_encoding) return false;
  const auto value = trim(*content_encoding);
  return !value.empty() && !equal_ignoring_case(value, "identity");
}

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;  // nothing for "*"
};

// "bytes first-last/total" or "bytes first-last/*".
std::optional<ByteRange> byte_range(std::string_view value) {
  value = trim(value);
  constexpr std::string_view unit = "bytes";
  if (value.size() <= unit.size() || !equal_ignoring_case(value.substr(0, unit.size()), unit) ||
      value[unit.size()] != ' ') {
    return std::nullopt;
  }
  value = trim(value.substr(unit.size()));
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
    return std::nullopt;
  }
  auto first = decimal(value.substr(0, dash));
  auto last = decimal(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ByteRange range{*first, *last, std::nullopt};
  const auto total_text = value.substr(slash + 1);
  if (total_text != "*") {
    range.total = decimal(total_text);
    if (!range.total || *range.total <= *last) return std::nullopt;
  }
  return range;
}

std::string bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

Status check_download_complete(const DownloadArrival& arrival) {
  if (arrival.status == 0) return {};
  // Counted before decoding, compared with bytes counted after it.
  if (decoded(arrival.content_encoding)) return {};
  if (arrival.status == 206) {
    // A part of the file: whole only when it runs from the first byte to
    // the last of the total.
    auto range = arrival.content_range ? byte_range(*arrival.content_range) : std::nullopt;
    if (!range) return fail("a partial answer without a readable range");
    if (range->first != 0 || !range->total || range->last + 1 != *range->total) {
      return fail("only bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) +
                  " of " + (range->total ? bytes(*range->total) : std::string("an unknown size")) +
                  " were sent");
    }
    if (arrival.received != *range->total) {
      return fail(bytes(arrival.received) + " of " + bytes(*range->total) + " arrived");
    }
    return {};
  }
  // Chunks frame the body when both are sent; the length is then not its size.
  if (arrival.transfer_encoding && !trim(*arrival.transfer_encoding).empty()) return {};
  if (auto length = declared_length(arrival.content_length);
      length && arrival.received != *length) {
    return fail(bytes(arrival.received) + " of " + bytes(*length) + " arrived");
  }
  return {};
}

}  // namespace brisquel
