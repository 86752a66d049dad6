// The names downloads are saved under: the engine's suggested file name
// reduced to a safe base name, and the numbered variants ("name (1).ext")
// that keep an existing file from being overwritten.
#pragma once

#include <string>
#include <string_view>

namespace brisquel {

// What an empty or unusable suggestion becomes.
inline constexpr std::string_view kFallbackDownloadName = "download";

// Room left in a 255-byte file name for the number and for the hidden
// partial-file name built around it.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// The last component after any "/" or "\", as valid UTF-8 (a broken sequence
// becomes "_"), without control and bidirectional-override characters,
// without white space or dots at either end, and at most
// kMaxDownloadNameBytes long with its extension kept. An empty result is
// kFallbackDownloadName.
std::string safe_download_name(std::string_view suggested);

// Where the number goes: the name split before its extension. "archive.tar.gz"
// keeps ".tar.gz" together; a name without a dot, or whose only dot starts
// it, has no extension.
struct NameParts {
  std::string_view stem;
  std::string_view extension;  // with its dot, or empty
};
NameParts split_extension(std::string_view name);

// n = 0: the name itself; otherwise "stem (n)" followed by the extension.
std::string numbered_name(std::string_view name, unsigned n);

}  // namespace brisquel
