// From a packaged-file request path to a key of the packaged table.
#include "core/service/packaged_path.h"

#include <vector>

namespace brisquel {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one segment; a decoded "/" or "\" would change which segments the
// path has, and control characters have no business in a file name.
std::optional<std::string> decode_segment(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    char c = segment[i];
    if (c == '%' && i + 2 < segment.size()) {
      int hi = hex_value(segment[i + 1]);
      int lo = hex_value(segment[i + 2]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
        if (c == '/' || c == '\\') return std::nullopt;
      }
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> packaged_table_path(std::string_view request_path) {
  if (request_path.empty() || request_path.front() != '/') return std::nullopt;
  std::vector<std::string> segments;
  std::string_view rest = request_path.substr(1);
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view raw = rest.substr(0, slash);
    auto segment = decode_segment(raw);
    if (!segment) return std::nullopt;
    const bool last = slash == std::string_view::npos;
    if (*segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      if (last) segments.emplace_back();
    } else if (*segment == ".") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(std::move(*segment));
    }
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  std::string path;
  for (const auto& s : segments) path += "/" + s;
  if (path.empty() || path == "/") return "/index.html";
  return path;
}

}  // namespace brisquel
