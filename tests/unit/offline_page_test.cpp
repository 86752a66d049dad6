/*
 * Checks the page shown in place of a service that cannot be loaded, by searching its HTML for
 * parts that must or must not occur. parse_css_colour settles which ground colours are accepted,
 * offline_reason chooses the failure text, and offline_page_html combines texts, theme and reason
 * into the page. Because the checks compare text, a change of spacing or attribute order can fail
 * them even if the page looks the same.
 */
#include "core/web/offline_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text_contains.h"

namespace brisquel {
namespace {

using testing::contains;

// Steps on by one character instead of the length of part, so overlapping matches count: "aa"
// occurs twice in "aaa". An empty part matches at each position and gives size + 1.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const OfflineTexts& english() { return offline_texts_for(Language::English); }

struct ColourCase {
  std::string text;
  // Empty when the text must be refused.
  std::optional<Rgb> colour;
};

// The whole text has to match, so a trailing newline or further CSS refuses it. A short form
// doubles each digit: "#FFF" reads as ff, ff, ff, or 255 three times. Hex digits may have either
// case, but "RGB(" is refused. rgb takes three numbers up to 255, and "0255" is refused although
// its value fits. rgba needs a fourth that equals 1: "1.00" passes, "1." and "1.5" do not.
TEST(OfflinePage, TakesOnlyPlainOpaqueColours) {
  const std::vector<ColourCase> cases = {
      {"#0c0d18", Rgb{12, 13, 24}},
      {"#FFF", Rgb{255, 255, 255}},
      {"#a1B2c3", Rgb{0xa1, 0xb2, 0xc3}},
      {"rgb(21, 22, 43)", Rgb{21, 22, 43}},
      {"rgb(0,0,0)", Rgb{0, 0, 0}},
      {"rgb( 255 , 128 , 7 )", Rgb{255, 128, 7}},
      {"rgba(21, 22, 43, 1)", Rgb{21, 22, 43}},
      {"rgba(21, 22, 43, 1.00)", Rgb{21, 22, 43}},
      {"rgba(21, 22, 43, 0.07)", std::nullopt},  // see-through: no ground to draw on
      {"rgba(21, 22, 43, 1.)", std::nullopt},
      {"rgba(21, 22, 43, 1.5)", std::nullopt},
      {"rgba(21, 22, 43)", std::nullopt},
      {"rgb(21, 22, 43, 1)", std::nullopt},
      {"rgb(256, 0, 0)", std::nullopt},
      {"rgb(0255, 0, 0)", std::nullopt},
      {"rgb(-1, 0, 0)", std::nullopt},
      {"rgb(10%, 0, 0)", std::nullopt},
      {"rgb(1 2 3)", std::nullopt},
      {"rgb(1, 2, 3", std::nullopt},
      {"RGB(1, 2, 3)", std::nullopt},
      {"rgb(1,,2, 3)", std::nullopt},
      {"#12", std::nullopt},
      {"#1234", std::nullopt},
      {"#12345678", std::nullopt},
      {"#ggg", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"red", std::nullopt},
      {"var(--ground)", std::nullopt},
      {"#fff;}</style><script>alert(1)</script>", std::nullopt},
      {"rgb(1, 2, 3);background:url(http://x)", std::nullopt},
      {"#fff\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_css_colour(c.text), c.colour) << c.text;
  // Each component takes two digits, so 12 must come out as 0c and not as a single c.
  EXPECT_EQ(css_hex(Rgb{12, 13, 255}), "#0c0dff");
}

TEST(OfflinePage, EscapesAHostileReason) {
  const std::string hostile =
      "</p><script>brisquelDesktop.notify('x')</script><img src=x onerror=\"alert(1)\"> & 'q'";
  const std::string html = offline_page_html(english(), {}, hostile);
  EXPECT_FALSE(contains(html, "<script")) << html;
  EXPECT_FALSE(contains(html, "<img"));
  // The word onerror stays in the page as visible text, so the check includes the raw quote that
  // would make it an attribute.
  EXPECT_FALSE(contains(html, "onerror=\""));
  EXPECT_TRUE(contains(html,
                       "&lt;/p&gt;&lt;script&gt;brisquelDesktop.notify(&#39;x&#39;)&lt;/script&gt;"
                       "&lt;img src=x onerror=&quot;alert(1)&quot;&gt; &amp; &#39;q&#39;"));
  // The reason adds no element: the same tags as with a harmless reason.
  const std::string plain = offline_page_html(english(), {}, "Connection refused");
  EXPECT_EQ(count(html, "<"), count(plain, "<"));
  // A raw quote could end an attribute value early; equal counts show that the reason brought none
  // in.
  EXPECT_EQ(count(html, "\""), count(plain, "\""));
}

// Surrounding white space, including the newline, is trimmed before the label is put in front.
TEST(OfflinePage, ShowsTheReasonInSmallPrintCutToLength) {
  const std::string html =
      offline_page_html(english(), {}, "  Could not connect: Connection refused\n");
  EXPECT_TRUE(
      contains(html, "<p class=\"reason\">Reason: Could not connect: Connection refused</p>"));
  const std::string long_reason(1000, 'x');
  const std::string cut = offline_page_html(english(), {}, long_reason);
  // The first check shows that the full allowance is kept up to the closing tag, the second that
  // no longer run exists. The input of 1000 characters must stay longer than
  // kOfflineReasonMaxChars for this to test the cut.
  EXPECT_TRUE(contains(cut, std::string(kOfflineReasonMaxChars, 'x') + "</p>"));
  EXPECT_FALSE(contains(cut, std::string(kOfflineReasonMaxChars + 1, 'x')));
  // No reason, no label hanging on its own.
  EXPECT_FALSE(contains(offline_page_html(english(), {}, " "), "class=\"reason\""));
}

TEST(OfflinePage, RetriesByReloadingAndCallsNoCommand) {
  const std::string html = offline_page_html(english(), {}, "Connection refused");
  EXPECT_EQ(count(html, "<button"), 1u);
  EXPECT_TRUE(contains(html, "onclick=\"location.reload()\">Try again</button>"));
  // These parts are searched for in the whole page, so even a harmless link or a style with url(
  // would fail here. The page has to work with no network and without calling into the
  // application.
  for (std::string_view bridge : {"brisquelDesktop", "__brisquel", "invoke", "messageHandlers",
                                  "fetch", "http:", "https:", "url("}) {
    EXPECT_FALSE(contains(html, bridge)) << bridge;
  }
  EXPECT_TRUE(contains(html, "default-src 'none'"));
}

struct ThemeCase {
  // Filled in the rows as {is it dark, ground colour}; either may be absent, and {} means that
  // nothing is known.
  OfflineTheme theme;
  std::vector<std::string> present;
  std::vector<std::string> absent;
  std::string what;
};

// A ground that parses decides the ink, whatever the site said: {true, "#FFF"} gets the ink for
// light grounds. Without a usable ground the word decides, and with neither the page carries both
// inks and a media query. Grounds are written back as hex, so rgb(21, 22, 43) appears as #15162b
// (21 is 0x15, 22 is 0x16, 43 is 0x2b).
TEST(OfflinePage, DrawsInTheSitesLastColours) {
  // Named for the ground it is drawn on: the light theme has the dark ink, and dark_ink below is
  // the pale one.
  const std::string light_ink = "--ink: #15162b";
  const std::string dark_ink = "--ink: #ecedf6";
  const std::string follows = "prefers-color-scheme: dark";
  const std::vector<ThemeCase> cases = {
      {{}, {light_ink, dark_ink, follows}, {}, "unknown: follow the desktop"},
      {{true, std::nullopt}, {dark_ink}, {light_ink, follows}, "the site said dark"},
      {{false, std::nullopt}, {light_ink}, {dark_ink, follows}, "the site said light"},
      {{true, "#0c0d18"}, {dark_ink, "--ground: #0c0d18;"}, {light_ink, follows}, "dark ground"},
      {{std::nullopt, "rgb(250, 250, 250)"},
       {light_ink, "--ground: #fafafa;"},
       {dark_ink, follows},
       "a light ground gets dark ink"},
      {{true, "#FFF"}, {light_ink, "--ground: #ffffff;"}, {dark_ink}, "the ground beats the word"},
      {{false, "rgb(21, 22, 43)"}, {dark_ink, "--ground: #15162b;"}, {follows}, "dark ground"},
      {{true, "rgba(21, 22, 43, 0.07)"},
       {dark_ink},
       {"--ground: #15162b", follows},
       "see-through ground refused, the word still counts"},
      {{std::nullopt, "#fff;}</style><script>alert(1)</script>"},
       {follows},
       {"<script", "alert"},
       "hostile ground refused"},
      {{std::nullopt, "var(--x)"}, {follows}, {"var(--x)"}, "a variable is refused"},
  };
  for (const auto& c : cases) {
    const std::string html = offline_page_html(english(), c.theme, "Connection refused");
    for (const auto& part : c.present) EXPECT_TRUE(contains(html, part)) << c.what << ": " << part;
    for (const auto& part : c.absent) EXPECT_FALSE(contains(html, part)) << c.what << ": " << part;
  }
}

TEST(OfflinePage, SpeaksEveryLanguage) {
  for (Language language : {Language::English, Language::German, Language::French,
                            Language::Spanish, Language::Italian, Language::Turkish}) {
    const OfflineTexts& t = offline_texts_for(language);
    const std::string html = offline_page_html(t, {}, "Timeout");
    // Adds the language to any failure message in this pass of the loop.
    SCOPED_TRACE(t.lang);
    EXPECT_TRUE(contains(html, "<html lang=\"" + std::string(t.lang) + "\">"));
    // The expectation is escaped as well, so a translation may contain characters that HTML
    // reserves.
    EXPECT_TRUE(contains(html, "<title>" + html_escape(t.heading) + "</title>"));
    EXPECT_TRUE(contains(html, "<h1>" + html_escape(t.heading) + "</h1>"));
    // The enclosing > and < require the hint to be the entire text of its element.
    EXPECT_TRUE(contains(html, ">" + html_escape(t.hint) + "<"));
    EXPECT_TRUE(contains(html, ">" + html_escape(t.try_again) + "</button>"));
    EXPECT_TRUE(contains(html, ">" + html_escape(t.reason) + " Timeout</p>"));
  }
  // The typographic apostrophe goes through as it is.
  EXPECT_TRUE(contains(offline_page_html(english(), {}, "x"),
                       "<h1>brisquel can\xE2\x80\x99t be reached</h1>"));
}

// A refused certificate reads in the user's language, never as the TLS
// library's message; every other failure keeps the engine's reason.
TEST(OfflinePage, SaysACertificateIsNotValidInTheUsersLanguage) {
  const std::string engine = "Unacceptable TLS certificate";
  std::set<std::string> said;
  for (Language language : {Language::English, Language::German, Language::French,
                            Language::Spanish, Language::Italian, Language::Turkish}) {
    const OfflineTexts& t = offline_texts_for(language);
    SCOPED_TRACE(t.lang);
    const std::string reason = offline_reason(t, LoadFailure::Certificate, engine);
    EXPECT_EQ(reason, t.certificate);
    EXPECT_FALSE(contains(reason, "TLS"));
    const std::string html = offline_page_html(t, {}, reason);
    EXPECT_TRUE(
        contains(html, ">" + html_escape(t.reason) + " " + html_escape(t.certificate) + "</p>"));
    EXPECT_FALSE(contains(html, engine));
    // The set drops duplicates, so six entries at the end prove that no two languages share a
    // sentence.
    said.insert(reason);
    for (LoadFailure other : {LoadFailure::Tls, LoadFailure::Refused, LoadFailure::Other}) {
      EXPECT_EQ(offline_reason(t, other, engine), engine);
    }
  }
  EXPECT_EQ(said.size(), 6u);
  // A hex escape takes in as many hex digits as follow it. The letters after \x99 and \xBC are not
  // hex digits, so the escapes end where they should; a text going on with a to f would need its
  // literal split.
  EXPECT_EQ(offline_texts_for(Language::English).certificate,
            "The service\xE2\x80\x99s certificate is not valid");
  EXPECT_EQ(offline_texts_for(Language::German).certificate,
            "Das Zertifikat des Dienstes ist ung\xC3\xBCltig");
}

}  // namespace
}  // namespace brisquel
