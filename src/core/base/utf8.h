// UTF-8 helpers for texts that count in Unicode scalar values: titles cut to
// a number of characters, white space trimmed in the Unicode sense.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brisquel::utf8 {

bool is_valid(std::string_view text);
// The first max_chars code points (the whole text when shorter). Invalid
// sequences count as one character each and are kept as they are.
std::string truncate(std::string_view text, std::size_t max_chars);
// Removes characters with the Unicode White_Space property from both ends.
std::string trim(std::string_view text);

}  // namespace brisquel::utf8
