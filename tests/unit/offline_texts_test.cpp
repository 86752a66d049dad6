/*
 * Checks the offline page's wording in six languages. One test walks through them all and holds
 * the rules they share: the right language tag, no opening angle bracket, the service's name in
 * the heading, and headings and buttons that differ between languages. The other pins selected
 * strings byte for byte, with non-ASCII characters written as UTF-8 escapes.
 */
#include "core/texts/offline_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "text_contains.h"

namespace brisquel {
namespace {

const Language kAll[] = {Language::English, Language::German,  Language::French,
                         Language::Spanish, Language::Italian, Language::Turkish};

using testing::contains;

std::vector<std::string_view> fields_of(const OfflineTexts& t) {
  return {t.heading, t.hint, t.reason, t.try_again, t.certificate};
}

// The generic checks of every text are in texts_test.cpp; these are the
// page's own.
TEST(OfflineTexts, EachLanguageHasItsTagHeadingAndButton) {
  const std::map<Language, std::string_view> tags = {
      {Language::English, "en"}, {Language::German, "de"},  {Language::French, "fr"},
      {Language::Spanish, "es"}, {Language::Italian, "it"}, {Language::Turkish, "tr"}};
  // A set drops repeats, so two languages sharing a heading would leave five entries against the
  // six in kAll and fail the size check after the loop.
  std::set<std::string_view> headings, buttons;
  for (Language language : kAll) {
    const OfflineTexts& t = offline_texts_for(language);
    SCOPED_TRACE(t.lang);
    EXPECT_EQ(t.lang, tags.at(language));
    for (std::string_view field : fields_of(t)) {
      EXPECT_FALSE(contains(field, "<")) << "the page escapes, but the texts need no markup";
    }
    EXPECT_TRUE(contains(t.heading, "brisquel")) << "the heading names the service";
    EXPECT_TRUE(t.reason.ends_with(":"));
    headings.insert(t.heading);
    buttons.insert(t.try_again);
  }
  EXPECT_EQ(headings.size(), std::size(kAll)) << "each language its own heading";
  EXPECT_EQ(buttons.size(), std::size(kAll)) << "each language its own button";
}

TEST(OfflineTexts, HoldTheExactCharacters) {
  EXPECT_EQ(offline_texts_for(Language::English).heading, "brisquel can\xE2\x80\x99t be reached");
  EXPECT_EQ(offline_texts_for(Language::English).try_again, "Try again");
  // A no-break space before the French colon; an ordinary colon elsewhere.
  EXPECT_EQ(offline_texts_for(Language::French).reason, "Raison\xC2\xA0:");
  // Split after \xA9 because a hex escape takes every hex digit that follows, and the first e of
  // "essayer" would be read as part of it.
  EXPECT_EQ(offline_texts_for(Language::French).try_again,
            "R\xC3\xA9"
            "essayer");
  EXPECT_EQ(offline_texts_for(Language::German).reason, "Grund:");
  EXPECT_EQ(offline_texts_for(Language::Turkish).heading,
            "brisquel\xE2\x80\x99ya ula\xC5\x9F\xC4\xB1lam\xC4\xB1yor");
}

}  // namespace
}  // namespace brisquel
