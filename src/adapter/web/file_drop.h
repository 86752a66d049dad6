// Files dropped on a web view whose description asks for them, reported to
// the logic, which decides what the page is given.
#pragma once

namespace brisquel::adapter {

struct PlatformWebView;

// Reports the local files of a drop (a text/uri-list of file: URIs) and
// where it landed, before the engine takes the drop.
void attach_file_drop(PlatformWebView& view);

}  // namespace brisquel::adapter
