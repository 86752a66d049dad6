// The offline page's HTML, with every inserted value escaped; see
// offline_page.h.
#include "core/web/offline_page.h"

#include <cmath>

#include "core/base/utf8.h"

namespace brisquel {
namespace {

// Builds a self-contained HTML page for a load that failed, out of the client's texts, what is
// known of the site's theme and a reason. The site's background is parsed to three bytes and
// written back as hex digits, so its original text never reaches the style sheet; the texts and
// the reason pass through the HTML escaping instead. A colour the parsers do not accept counts as
// none, and the palette then falls back to the dark flag, or to the system's preference when that
// is missing too. The functions keep no state between calls.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length check comes first because it also keeps the loop within the six entries of v.
std::optional<Rgb> parse_hex(std::string_view digits) {
  if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
  int v[6];
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if ((v[i] = hex_value(digits[i])) < 0) return std::nullopt;
  }
  auto channel = [&](int high, int low) { return static_cast<std::uint8_t>(high * 16 + low); };
  // The short form doubles each digit: "f80" gives 15 * 16 + 15 = 255, 8 * 16 + 8 = 136 and 0.
  if (digits.size() == 3) return Rgb{channel(v[0], v[0]), channel(v[1], v[1]), channel(v[2], v[2])};
  if (digits.size() == 6) return Rgb{channel(v[0], v[1]), channel(v[2], v[3]), channel(v[4], v[5])};
  return std::nullopt;
}

// Reads the comma-separated list inside "rgb(" ... ")" one item at a time.
class ListReader {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  explicit ListReader(std::string_view text) : text_(text) {}

  // A whole number of one to three digits, 0 to 255, with spaces around.
  std::optional<std::uint8_t> channel() {
    spaces();
    int value = 0, digits = 0;
    // Reading a fourth digit is enough to know the number is too long, and stopping there keeps
    // value from overflowing on a long run of digits.
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 4) {
      value = value * 10 + (text_[at_++] - '0');
      ++digits;
    }
    spaces();
    // "007" passes as 7, while "256", "0255" and an empty item are refused.
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
  }
  // Full opacity only: "1", "1.0", "1.00" …
  bool opaque() {
    spaces();
    if (at_ >= text_.size() || text_[at_] != '1') return false;
    ++at_;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      std::size_t zeros = 0;
      while (at_ < text_.size() && text_[at_] == '0') ++at_, ++zeros;
      // "1." is refused here. "1.05" gets past this check, but its 5 stays unread, and done() then
      // turns the colour down.
      if (zeros == 0) return false;
    }
    spaces();
    return true;
  }
  bool comma() {
    // Skips no spaces itself: channel() has already consumed those before the comma, and the next
    // item consumes those after it.
    if (at_ < text_.size() && text_[at_] == ',') return ++at_, true;
    return false;
  }
  bool done() const { return at_ == text_.size(); }

 private:
  void spaces() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// Each call moves the reader on, so the order of the checks is the grammar. The last one refuses
// leftovers, such as a fourth item in "rgb(1, 2, 3, 1)".
std::optional<Rgb> parse_function(std::string_view inner, bool with_alpha) {
  ListReader list(inner);
  auto r = list.channel();
  if (!r || !list.comma()) return std::nullopt;
  auto g = list.channel();
  if (!g || !list.comma()) return std::nullopt;
  auto b = list.channel();
  if (!b) return std::nullopt;
  if (with_alpha && (!list.comma() || !list.opaque())) return std::nullopt;
  if (!list.done()) return std::nullopt;
  return Rgb{*r, *g, *b};
}

// WCAG relative luminance: above about 0.18, dark ink reads better than light.
bool is_light(Rgb c) {
  // Undoes the sRGB transfer curve, since the weights below hold for linear light only.
  auto linear = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const double luminance = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
  // At this luminance black and white text have equal contrast: sqrt(1.05 * 0.05) - 0.05 is about
  // 0.179. Grey #767676 comes to about 0.181 and is light, #757575 to about 0.178 and is dark.
  return luminance > 0.179;
}

// The client's own look, as the title bar page draws it.
constexpr std::string_view kLightPalette =
    "--ground: #f1f2f7; --ink: #15162b; --quiet: #5a5d75; --accent: #5847f0; "
    "--accent-press: #4436d4; --on-accent: #ffffff;";
// Must define the same properties as the light palette, since kStyle uses them all whichever one
// is in force.
constexpr std::string_view kDarkPalette =
    "--ground: #0c0d18; --ink: #ecedf6; --quiet: #9b9eba; --accent: #7c6bff; "
    "--accent-press: #6a58f5; --on-accent: #0c0d18;";

constexpr std::string_view kStyle = R"(
*, *::before, *::after { box-sizing: border-box; }
html, body { margin: 0; min-height: 100%; background: var(--ground); color: var(--ink); }
body {
  display: flex; align-items: center; justify-content: center; min-height: 100vh;
  padding: 32px 24px;
  font: 500 15px/1.5 Inter, system-ui, "Cantarell", "Noto Sans", sans-serif;
}
main { max-width: 34rem; text-align: center; }
h1 { margin: 0 0 10px; font-size: 22px; font-weight: 650; line-height: 1.3; letter-spacing: -0.01em; }
p { margin: 0; }
.hint { color: var(--quiet); }
button {
  margin: 24px 0 28px; padding: 9px 20px; border: 0; border-radius: 8px;
  background: var(--accent); color: var(--on-accent);
  font: inherit; font-weight: 600; cursor: pointer;
  transition: background-color 120ms ease;
}
button:hover, button:active { background: var(--accent-press); }
button:focus-visible { outline: 2px solid var(--accent); outline-offset: 3px; }
.reason { color: var(--quiet); font-size: 12px; overflow-wrap: anywhere; }
)";

std::string palette_rules(const OfflineTheme& theme) {
  std::string rules;
  auto root = [&rules](std::string_view declarations) {
    rules += ":root { ";
    rules += declarations;
    rules += " }\n";
  };
  const auto ground = theme.background ? parse_css_colour(*theme.background) : std::nullopt;
  if (ground) {
    // The site's own ground decides the ink, whatever it said about its theme.
    root(is_light(*ground) ? kLightPalette : kDarkPalette);
    // Must follow the palette: both rules have the same specificity, so the later --ground wins
    // and the other colours stay.
    root("--ground: " + css_hex(*ground) + ";");
  } else if (theme.dark) {
    root(*theme.dark ? kDarkPalette : kLightPalette);
  } else {
    // Light comes first so that the dark rule in the media query, equally specific, overrides it
    // when it applies.
    root(kLightPalette);
    rules += "@media (prefers-color-scheme: dark) {\n";
    rules += "  ";
    root(kDarkPalette);
    rules += "}\n";
  }
  return rules;
}

}  // namespace

// Matches exactly: named colours, upper-case "RGB(" and leading spaces all give nothing.
std::optional<Rgb> parse_css_colour(std::string_view text) {
  if (text.starts_with("#")) return parse_hex(text.substr(1));
  if (!text.ends_with(")")) return std::nullopt;
  // Drops the four characters of "rgb(" and the closing one: "rgb(1, 2, 3)" has 12, which leaves
  // the 7 of "1, 2, 3". The prefix and the suffix cannot overlap, so the subtraction cannot wrap.
  if (text.starts_with("rgb(")) return parse_function(text.substr(4, text.size() - 5), false);
  if (text.starts_with("rgba(")) return parse_function(text.substr(5, text.size() - 6), true);
  return std::nullopt;
}

std::string css_hex(Rgb colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex = "#";
  for (std::uint8_t v : {colour.r, colour.g, colour.b}) {
    // High half first, with leading zeros kept: 12 becomes "0c".
    hex += kDigits[v >> 4];
    hex += kDigits[v & 15];
  }
  return hex;
}

// Works in one pass, so the ampersands it inserts are not escaped again. Both quotes are covered
// because the result also goes into attribute values.
std::string html_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string offline_reason(const OfflineTexts& texts, LoadFailure failure,
                           std::string_view engine_reason) {
  // The engine's text is ignored for a certificate failure. Otherwise it passes through as it is,
  // even when empty.
  if (failure == LoadFailure::Certificate) return std::string(texts.certificate);
  return std::string(engine_reason);
}

std::string offline_page_html(const OfflineTexts& texts, const OfflineTheme& theme,
                              std::string_view reason) {
  // Cut before escaping, so the limit counts the reason's own text and cannot split an entity such
  // as "&amp;".
  const std::string shown_reason = utf8::truncate(utf8::trim(reason), kOfflineReasonMaxChars);
  std::string html;
  html.reserve(4096);
  html += "<!DOCTYPE html>\n<html lang=\"" + html_escape(texts.lang) + "\">\n<head>\n";
  html += "<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The page loads nothing and runs only its own button.
  html +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n";
  html += "<title>" + html_escape(texts.heading) + "</title>\n<style>\n";
  // Goes in unescaped: it holds only the client's constants and css_hex output.
  html += palette_rules(theme);
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<main>\n";
  html += "<h1>" + html_escape(texts.heading) + "</h1>\n";
  html += "<p class=\"hint\">" + html_escape(texts.hint) + "</p>\n";
  // The engine alone would only draw this page again on a reload; the adapter
  // takes this reload as the user's retry and loads the failed address.
  html += "<button type=\"button\" id=\"try-again\" onclick=\"location.reload()\">" +
          html_escape(texts.try_again) + "</button>\n";
  // With nothing left after trimming, the label is dropped too rather than shown alone.
  if (!shown_reason.empty()) {
    html += "<p class=\"reason\">" + html_escape(texts.reason) + " " + html_escape(shown_reason) +
            "</p>\n";
  }
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace brisquel
