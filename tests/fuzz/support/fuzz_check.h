// Failed checks of the fuzzers: say what broke, show the text concerned with
// its unprintable bytes escaped, and abort so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brisquel::fuzz {

inline std::string escaped(std::string_view text, std::size_t limit = 400) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text.substr(0, limit)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

[[noreturn]] inline void failed(std::string_view what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "check failed: %.*s\n  %s\n  %s\n", static_cast<int>(what.size()),
               what.data(), escaped(a).c_str(), escaped(b).c_str());
  std::abort();
}

inline void check(bool ok, std::string_view what, std::string_view a = {},
                  std::string_view b = {}) {
  if (!ok) failed(what, a, b);
}

}  // namespace brisquel::fuzz
