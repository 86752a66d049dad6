// The language choice from LANGUAGE, LC_ALL, LC_MESSAGES and LANG. The input
// holds the four values in that order, separated by NUL bytes (which no
// environment value can contain); a value that starts with "=" is set to the
// rest, anything else leaves the variable unset. The choice must agree with
// the rules read literally: tags built from every variable in order, the
// first one lower-cased by full Unicode case mapping (ICU), then its first
// two letters.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/files.h"
#include "core/texts/texts.h"
#include "support/fuzz_check.h"
#include "support/icu_utf8.h"

namespace {

using brisquel::Language;
using brisquel::fuzz::check;

constexpr std::array<const char*, 4> kVariables = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

std::string to_tag(std::string_view name) {
  std::string tag(name.substr(0, name.find_first_of(".@")));
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

Language reference_language(const std::array<std::optional<std::string>, 4>& values) {
  auto usable = [](const std::optional<std::string>& v) {
    return v && !v->empty() && brisquel::fuzz::icu_valid_utf8(*v);
  };
  std::vector<std::string> tags;
  auto append = [&](std::string tag) {
    for (const auto& t : tags) {
      if (t == tag) return;
    }
    tags.push_back(std::move(tag));
  };
  if (usable(values[0])) {
    std::string_view rest = *values[0];
    for (;;) {
      const auto colon = rest.find(':');
      append(to_tag(rest.substr(0, colon)));
      if (colon == std::string_view::npos) break;
      rest = rest.substr(colon + 1);
    }
  }
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (usable(values[i])) append(to_tag(*values[i]));
  }
  std::string lowered;
  if (!tags.empty()) {
    icu::UnicodeString::fromUTF8(tags.front())
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lowered);
  }
  if (lowered.size() < 2) return Language::English;
  const std::string_view prefix = std::string_view(lowered).substr(0, 2);
  if (prefix == "de") return Language::German;
  if (prefix == "fr") return Language::French;
  if (prefix == "es") return Language::Spanish;
  if (prefix == "it") return Language::Italian;
  if (prefix == "tr") return Language::Turkish;
  return Language::English;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::array<std::optional<std::string>, 4> values;
  for (auto& value : values) {
    const auto nul = rest.find('\0');
    const std::string_view field = rest.substr(0, nul);
    if (field.starts_with("=")) value = std::string(field.substr(1));
    if (nul == std::string_view::npos) break;
    rest = rest.substr(nul + 1);
  }

  brisquel::Environment env;
  env.get = [&values](const std::string& name) -> std::optional<std::string> {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      if (name == kVariables[i]) return values[i];
    }
    return std::nullopt;
  };
  env.password_home = [] { return std::optional<std::string>(); };

  const Language picked = brisquel::pick_language(env);
  const Language expected = reference_language(values);
  check(picked == expected, "picked another language than the locale rules give",
        std::string(reinterpret_cast<const char*>(data), size),
        std::to_string(static_cast<int>(picked)) + " instead of " +
            std::to_string(static_cast<int>(expected)));
  // Every language has its full set of texts.
  const brisquel::UiStrings& strings = brisquel::strings_for(picked);
  check(!strings.tray_open.empty() && !strings.update_failed.empty(), "a language lacks texts");
  return 0;
}
