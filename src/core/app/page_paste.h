// The client's own paste of a clipboard picture into the service's page,
// where the engine drops pictures (see core/web/pasted_image.h).
#pragma once

#include "core/web/keys.h"

namespace brisquel {

struct App;

// A key the user pressed in the window, before the page sees it. On a paste
// key over a page of the service, with a picture and no text on the
// clipboard, the picture goes to the page as a file. The key still goes to
// the page and the engine, whatever the clipboard holds.
void page_paste_key(App& app, const KeyPress& press);

}  // namespace brisquel
