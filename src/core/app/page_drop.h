// The client's own delivery of files dropped on the service's page, where
// the engine gives drop events no files (see core/web/dropped_files.h).
#pragma once

#include <string>
#include <vector>

namespace brisquel {

struct App;

// Files dropped on the content view at (x, y), in the view's logical
// pixels. Over a page of the service, the local regular files among them go
// to the element there, within the bound on their bytes; the engine still
// takes the drop as it would.
void page_files_dropped(App& app, const std::vector<std::string>& paths, double x, double y);

}  // namespace brisquel
