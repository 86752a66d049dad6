// UTF-8 validity, for text that comes from outside the client (files,
// environment variables) and must be read as UTF-8 or not at all.
#pragma once

#include <string_view>

namespace brisquel {

// True for well-formed UTF-8 only: no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated sequences.
bool is_valid_utf8(std::string_view text);

}  // namespace brisquel
