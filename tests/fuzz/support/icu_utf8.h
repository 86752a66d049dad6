// UTF-8 validity as ICU's converter sees it: an independent second opinion
// for the client's own UTF-8 check.
#pragma once

#include <unicode/ustring.h>

#include <limits>
#include <string_view>

namespace brisquel::fuzz {

inline bool icu_valid_utf8(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  // Preflighting reports an ill-formed sequence before the buffer overflow.
  u_strFromUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
         U_SUCCESS(status);
}

}  // namespace brisquel::fuzz
