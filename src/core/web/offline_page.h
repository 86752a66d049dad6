// The offline page: the client's own page shown in place of the engine's
// error page when the service cannot be reached. The adapter loads it as
// alternate content for the failed address, so the page keeps that address.
// A reload would only draw it again; the adapter takes the reload that its
// "Try again" button (location.reload()) starts and loads the failed address
// instead. It calls no command of the client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/texts/offline_texts.h"
#include "core/web/load_failure.h"

namespace brisquel {

// The site's colours as the title bar state last knew them.
struct OfflineTheme {
  std::optional<bool> dark;               // the site's own dark theme; null: follow the desktop
  std::optional<std::string> background;  // the site's page colour as it reported it
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// An opaque colour in one of the plain forms the site reports: "#rgb",
// "#rrggbb", "rgb(r, g, b)" or "rgba(r, g, b, 1)" with whole channels of 0 to
// 255. Anything else (names, variables, percentages, see-through colours,
// other characters) is refused, so only digits the client writes itself
// reach the page's style.
std::optional<Rgb> parse_css_colour(std::string_view text);
std::string css_hex(Rgb colour);

// Text made safe between tags and inside quoted attributes.
std::string html_escape(std::string_view text);

// How much of the engine's reason the page shows, in characters.
inline constexpr std::size_t kOfflineReasonMaxChars = 300;

// The reason the page shows: the client's own words where the engine's are
// a library's message the user cannot act on (a refused certificate), else
// the engine's.
std::string offline_reason(const OfflineTexts& texts, LoadFailure failure,
                           std::string_view engine_reason);

// The whole page: the language's texts, drawn in the site's last colours
// (else the desktop's light or dark look), with the engine's reason in small
// print.
std::string offline_page_html(const OfflineTexts& texts, const OfflineTheme& theme,
                              std::string_view reason);

}  // namespace brisquel
