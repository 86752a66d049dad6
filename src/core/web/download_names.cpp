// Safe and numbered download file names; see download_names.h.
#include "core/web/download_names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "core/base/utf8.h"

namespace brisquel {
namespace {

// An extension longer than this, or one with a space in it, is more likely
// part of a sentence ("Minutes v2.final draft") than a file type.
constexpr std::size_t kMaxExtensionBytes = 16;

// Characters that would hide or reorder what the user reads as the name:
// controls and the bidirectional marks, overrides and isolates (which can
// make "exe.txt" read as "txt.exe").
bool hidden_or_control(UChar32 c) {
  if (u_charType(c) == U_CONTROL_CHAR) return true;
  if (c == 0x061C || c == 0x200E || c == 0x200F) return true;
  if (c >= 0x202A && c <= 0x202E) return true;
  if (c >= 0x2066 && c <= 0x2069) return true;
  return c == 0x2028 || c == 0x2029;
}

// Keeps the visible characters of text, replacing each broken UTF-8 sequence
// by "_".
std::string visible_characters(std::string_view text) {
  std::string kept;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      kept += '_';
    } else if (!hidden_or_control(c)) {
      kept.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return kept;
}

// Drops white space and dots from both ends until neither is left.
std::string trim_dots_and_space(std::string text) {
  for (;;) {
    std::string trimmed = utf8::trim(text);
    const auto first = trimmed.find_first_not_of('.');
    if (first == std::string::npos) return {};
    const auto last = trimmed.find_last_not_of('.');
    trimmed = trimmed.substr(first, last - first + 1);
    if (trimmed == text) return trimmed;
    text = std::move(trimmed);
  }
}

// The longest prefix of at most max_bytes that ends on a character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool ends_with_tar(std::string_view stem) {
  if (stem.size() <= 4) return false;
  std::string_view tail = stem.substr(stem.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 't' && (tail[2] | 0x20) == 'a' &&
         (tail[3] | 0x20) == 'r';
}

}  // namespace

NameParts split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {name, {}};
  std::string_view stem = name.substr(0, dot);
  std::string_view extension = name.substr(dot);
  if (extension.size() > kMaxExtensionBytes || extension.find(' ') != std::string_view::npos) {
    return {name, {}};
  }
  if (ends_with_tar(stem)) {
    stem.remove_suffix(4);
    extension = name.substr(stem.size());
  }
  return {stem, extension};
}

std::string numbered_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const NameParts parts = split_extension(name);
  return std::string(parts.stem) + " (" + std::to_string(n) + ")" + std::string(parts.extension);
}

std::string safe_download_name(std::string_view suggested) {
  const auto separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);
  std::string name = trim_dots_and_space(visible_characters(suggested));
  if (name.size() > kMaxDownloadNameBytes) {
    const NameParts parts = split_extension(name);
    std::string shortened;
    if (!parts.extension.empty() && parts.extension.size() < kMaxDownloadNameBytes / 2) {
      shortened = std::string(cut_utf8(parts.stem, kMaxDownloadNameBytes - parts.extension.size()));
      shortened = utf8::trim(shortened) + std::string(parts.extension);
    } else {
      shortened = std::string(cut_utf8(name, kMaxDownloadNameBytes));
    }
    name = trim_dots_and_space(std::move(shortened));
  }
  if (name.empty()) return std::string(kFallbackDownloadName);
  return name;
}

}  // namespace brisquel
