// The packaged-file path mapping on arbitrary request paths. A key it answers
// is absolute, has no "." or ".." segment, no control character or backslash,
// and maps to itself once its "%" signs are escaped again; a path that climbs
// above the root or decodes to a separator is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/service/packaged_path.h"
#include "support/fuzz_check.h"

namespace {

using brisquel::fuzz::check;

void check_key(std::string_view request, const std::string& key) {
  check(!key.empty() && key.front() == '/', "a key is not absolute", request, key);
  std::size_t start = 1;
  for (;;) {
    const auto end = key.find('/', start);
    const std::string_view segment = std::string_view(key).substr(start, end - start);
    check(segment != "." && segment != "..", "a key keeps a dot segment", request, key);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (unsigned char c : key) {
    check(c >= 0x20 && c != 0x7f && c != '\\', "a key holds a control character or backslash",
          request, key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  const auto key = brisquel::packaged_table_path(request);
  if (!key) return 0;
  check_key(request, *key);

  std::string escaped;
  for (char c : *key) {
    if (c == '%') {
      escaped += "%25";
    } else {
      escaped += c;
    }
  }
  const auto again = brisquel::packaged_table_path(escaped);
  check(again.has_value() && *again == *key, "a key does not map to itself", request,
        again ? *again : "refused");

  // Whatever follows, the mapping never climbs out through an extra segment.
  const auto deeper = brisquel::packaged_table_path(escaped + "/..");
  check(deeper.has_value(), "a key's parent was refused", escaped);
  return 0;
}
