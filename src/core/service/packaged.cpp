// The packaged files and the default window icon, read from the generated table.
#include "core/service/packaged.h"

#include <brotli/decode.h>

namespace brisquel {
namespace {

// Finds a packaged file by exact path, unpacks its Brotli data anew on each call, and labels it by
// the path's suffix, with a generic binary type when no suffix matches.
std::string content_type_for(std::string_view path) {
  auto ends_with = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends_with(".html")) return "text/html; charset=utf-8";
  if (ends_with(".woff2")) return "font/woff2";
  if (ends_with(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

std::optional<PackagedFile> packaged_file(std::string_view path) {
  for (std::size_t i = 0; i < kPackagedFileCount; ++i) {
    const PackagedEntry& entry = kPackagedFiles[i];
    if (entry.path != path) continue;
    std::string content(entry.size, '\0');
    std::size_t decoded = content.size();
    // decoded goes in as the buffer's capacity and comes back as the bytes written, so data that
    // unpacks to more or fewer bytes than the table records yields nothing, not a partial file.
    if (BrotliDecoderDecompress(entry.brotli_size, entry.brotli, &decoded,
                                reinterpret_cast<std::uint8_t*>(content.data())) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != entry.size) {
      return std::nullopt;
    }
    return PackagedFile{std::move(content), content_type_for(path)};
  }
  return std::nullopt;
}

Icon default_window_icon() { return Icon{32, 32, kDefaultIconRgba}; }

}  // namespace brisquel
