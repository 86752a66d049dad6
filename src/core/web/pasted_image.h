// A picture pasted from the clipboard, handed to the service's page as a
// file. The engine (WebKitGTK before 2.52) drops image data on paste: with a
// picture and no text on the clipboard, the page's paste event carries
// nothing. The client then reads the picture itself and gives it to the
// focused editable element of the page in a paste event of its own, as a
// browser would have.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace brisquel {

// The largest picture (as PNG) the client hands to a page; a screenshot of
// a large screen is a few MiB.
inline constexpr std::size_t kMaxPastedImageBytes = 32u << 20;

// The name the page sees, as browsers name a pasted picture.
inline constexpr std::string_view kPastedImageName = "image.png";

// What the clipboard offers, as its owner announced it.
struct ClipboardOffer {
  bool text = false;
  bool image = false;
};

// Whether the engine of this version gives the page pasted pictures itself.
bool engine_pastes_images(unsigned major, unsigned minor);

// Whether a paste with this clipboard needs the client's picture: a picture
// and no text, as a screenshot tool leaves it. With text the engine pastes
// the text, as it should.
bool wants_pasted_image(const ClipboardOffer& offer);

// The page script that gives the picture (PNG bytes) to the focused editable
// element of a document of `origin` as a paste event holding it as a file.
// Fails on no bytes, bytes that are not PNG, and bytes over the bound.
Result<std::string> pasted_image_script(std::string_view png, std::string_view origin);

}  // namespace brisquel
