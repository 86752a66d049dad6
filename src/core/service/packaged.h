// Everything the executable carries besides its code: identity, the packaged
// files (Brotli-compressed in a generated table) and the default window icon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/platform.h"

namespace brisquel {

inline constexpr std::string_view kProductName = "brisquel";
inline constexpr std::string_view kVersion = "1.2.1";
inline constexpr std::string_view kIdentifier = "app.brisquel.desktop";
inline constexpr std::string_view kDescription = "brisquel for Windows and Linux";
// The desktop entry id (file name without ".desktop") that the launcher badge
// and the notifications' desktop-entry hint name.
inline constexpr std::string_view kDesktopEntryId = "app.brisquel.desktop";

struct PackagedEntry {
  std::string_view path;
  const std::uint8_t* brotli;
  std::size_t brotli_size;
  std::size_t size;
};

// The generated table: exactly the files the build packs.
extern const PackagedEntry kPackagedFiles[];
extern const std::size_t kPackagedFileCount;
extern const std::uint8_t kDefaultIconRgba[32 * 32 * 4];

struct PackagedFile {
  std::string content;
  std::string content_type;
};

// The decompressed file at an absolute path such as "/title-bar.html", or
// nothing for a path that is not in the table.
std::optional<PackagedFile> packaged_file(std::string_view path);

Icon default_window_icon();

}  // namespace brisquel
