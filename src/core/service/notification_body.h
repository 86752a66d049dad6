// A notification body as the desktop's notification server is to get it.
// Servers that list "body-markup" among their capabilities read the body as
// markup: a site's text must reach them escaped, or a message could show a
// link to a local file, an image read from disk, or nothing at all when its
// markup does not parse. Servers without it show the text as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisquel {

// Whether a server with these capabilities (GetCapabilities) reads markup in
// a notification's body.
bool reads_body_markup(const std::vector<std::string>& capabilities);

// `text` for a server that does or does not read markup: for one that does,
// `&`, `<` and `>` become entities, and so does a carriage return, which
// markup would read as a line break. Quotes stay as they are: they mean
// nothing outside an attribute, and some servers show `&apos;` literally.
std::string notification_body(std::string_view text, bool server_reads_markup);

}  // namespace brisquel
