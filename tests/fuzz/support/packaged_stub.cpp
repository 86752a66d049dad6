// An empty packaged-file table, so the fuzzers that link the update module
// (and with it the tray and window code) need no generated assets. No fuzzed
// reader serves a packaged file.
#include "core/service/packaged.h"

namespace brisquel {
extern const PackagedEntry kPackagedFiles[] = {{"", nullptr, 0, 0}};
extern const std::size_t kPackagedFileCount = 0;
extern const std::uint8_t kDefaultIconRgba[32 * 32 * 4] = {};
}  // namespace brisquel
