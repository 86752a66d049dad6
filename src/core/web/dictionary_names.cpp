// The dictionaries' names; see dictionary_names.h.
#include "core/web/dictionary_names.h"

#include <unicode/localpointer.h>
#include <unicode/ucol.h>
#include <unicode/uldnames.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

namespace brisquel {
namespace {

// Turns spelling-dictionary tags into readable names through ICU and orders them with ICU's
// collator for the same language. shown_dictionaries drops repeated tags, names the rest through
// dictionary_name and then sorts, with the UTF-8 and UTF-16 helpers converting between std::string
// and ICU's UChar. ICU failures are not reported: a name falls back to the tag with underscores,
// the order to plain byte comparison.
const char* icu_locale(Language language) {
  switch (language) {
    case Language::German:
      return "de";
    case Language::French:
      return "fr";
    case Language::Spanish:
      return "es";
    case Language::Italian:
      return "it";
    case Language::Turkish:
      return "tr";
    case Language::English:
      break;
  }
  return "en";
}

// "de-DE" and "de_DE" alike, as ICU's locale ids spell them.
std::string locale_id(std::string_view tag) {
  std::string id(tag);
  std::replace(id.begin(), id.end(), '-', '_');
  return id;
}

std::string to_utf8(const UChar* text, int32_t length) {
  // A UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair four for its two units, so
  // the output always fits; 10 units reserve 30 bytes.
  std::string out(static_cast<std::size_t>(length) * 3, '\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, text, length, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::u16string to_utf16(const std::string& text) {
  // UTF-8 never decodes to more UTF-16 units than it has bytes: "ü" is two bytes but one unit.
  std::u16string out(text.size(), u'\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &written,
                text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::string dictionary_name(std::string_view tag, Language in) {
  const std::string id = locale_id(tag);
  // Standard names ("English (United Kingdom)", not "British English"),
  // so that one language's dictionaries line up; capitalised as the first
  // word of a list entry, which French, Spanish and Italian write small.
  UDisplayContext contexts[] = {UDISPCTX_STANDARD_NAMES,
                                UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU};
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalULocaleDisplayNamesPointer names(
      uldn_openForContext(icu_locale(in), contexts, 2, &status));
  if (U_FAILURE(status)) return id;
  UChar buffer[256];
  status = U_ZERO_ERROR;
  const int32_t length = uldn_localeDisplayName(names.getAlias(), id.c_str(), buffer, 256, &status);
  // A name longer than 256 units sets an overflow error and so also falls back to the id.
  if (U_FAILURE(status) || length <= 0) return id;
  std::string name = to_utf8(buffer, length);
  return name.empty() ? id : name;
}

std::vector<ShownDictionary> shown_dictionaries(const std::vector<std::string>& installed,
                                                Language in) {
  std::vector<ShownDictionary> shown;
  for (const auto& tag : installed) {
    // Tags are compared as spelled, so "de-DE" and "de_DE" both stay, under the same name.
    const bool listed = std::any_of(shown.begin(), shown.end(),
                                    [&](const ShownDictionary& d) { return d.tag == tag; });
    if (!listed) shown.push_back({tag, dictionary_name(tag, in)});
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUCollatorPointer collator(ucol_open(icu_locale(in), &status));
  auto before = [&](const ShownDictionary& a, const ShownDictionary& b) {
    // The status is settled before sorting starts, so one sort never mixes the two orderings,
    // which std::sort could not tolerate.
    if (U_SUCCESS(status)) {
      const std::u16string x = to_utf16(a.name), y = to_utf16(b.name);
      const UCollationResult order =
          ucol_strcoll(collator.getAlias(), reinterpret_cast<const UChar*>(x.data()),
                       static_cast<int32_t>(x.size()), reinterpret_cast<const UChar*>(y.data()),
                       static_cast<int32_t>(y.size()));
      if (order != UCOL_EQUAL) return order == UCOL_LESS;
    } else if (a.name != b.name) {
      return a.name < b.name;
    }
    // Reached when the names are identical or the collator ranks them equal; "de-DE" then precedes
    // "de_DE", as '-' is the lower byte.
    return a.tag < b.tag;
  };
  std::sort(shown.begin(), shown.end(), before);
  return shown;
}

}  // namespace brisquel
