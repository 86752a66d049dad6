// The client's own user-facing texts in each of its languages, compiled in, and the
// choice of language from the locale variables with English as the fallback.
#pragma once

#include <string>
#include <string_view>

#include "core/base/files.h"

namespace brisquel {

// The immutable UTF-8 texts of one language. "{n}" (tray_unread) and
// "{version}" (tray_update, update_available, update) are filled by the user
// of the text with fill_template.
struct UiStrings {
  std::string_view tray_open;
  std::string_view tray_keep_running;
  std::string_view tray_quit;
  std::string_view tray_unread;
  std::string_view tray_update;
  std::string_view update_available;
  // The title bar labels, in the order the title bar sends them.
  std::string_view home;
  std::string_view back;
  std::string_view forward;
  std::string_view reload;
  std::string_view minimize;
  std::string_view maximize;
  std::string_view restore;
  std::string_view close;
  std::string_view update;
  std::string_view updating;
  std::string_view update_failed;
};

enum class Language { English, German, French, Spanish, Italian, Turkish };

// The language of the first locale tag: LANGUAGE's text up to its first ":"
// when LANGUAGE is non-empty, else the first non-empty of LC_ALL,
// LC_MESSAGES and LANG. Values that are not UTF-8 count as unset.
Language pick_language(const Environment& env);

// One of six records of the same kind for a language; English for any other.
template <class Texts>
const Texts& for_language(Language language, const Texts& english, const Texts& german,
                          const Texts& french, const Texts& spanish, const Texts& italian,
                          const Texts& turkish) {
  switch (language) {
    case Language::German:
      return german;
    case Language::French:
      return french;
    case Language::Spanish:
      return spanish;
    case Language::Italian:
      return italian;
    case Language::Turkish:
      return turkish;
    case Language::English:
      break;
  }
  return english;
}

// The static record of one language; the records live as long as the process.
const UiStrings& strings_for(Language language);

// The record for an environment's language (pick_language), and for the
// process environment, read anew on every call so that it may be called from
// any thread without shared state.
const UiStrings& ui_strings(const Environment& env);
const UiStrings& ui_strings();

// Replaces every occurrence of placeholder, left to right and without
// overlap; the inserted value is never searched again.
std::string fill_template(std::string_view text, std::string_view placeholder,
                          std::string_view value);

}  // namespace brisquel
