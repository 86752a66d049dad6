// The client's own delivery of dropped files; see page_drop.h.
#include "core/app/page_drop.h"

#include "core/app/app.h"
#include "core/app/shown_page.h"
#include "core/base/report.h"
#include "core/web/dropped_files.h"
#include "core/web/zoom.h"

namespace brisquel {

void page_files_dropped(App& app, const std::vector<std::string>& paths, double x, double y) {
  if (app.engine_drops_files || paths.empty()) return;
  const std::string origin = service_page_origin(app);
  if (origin.empty()) return report::debug("files dropped on a page not of the service");
  std::vector<DroppedFile> files;
  std::size_t taken = 0;
  for (const auto& path : paths) {
    auto file = app.platform.local_file(path);
    if (!file) {
      report::ignored("a dropped file is not handed to the page", file, report::Level::Warning);
      continue;
    }
    if (auto admitted = admit_dropped_file(path, *file, taken); !admitted) {
      report::ignored("a dropped file is not handed to the page", admitted, report::Level::Warning);
      continue;
    }
    // The file may have grown since it was looked at: read no more than is left.
    auto bytes = app.platform.read_local_file(path, kMaxDroppedBytes - taken);
    if (!bytes) {
      report::ignored("a dropped file is not handed to the page", bytes, report::Level::Warning);
      continue;
    }
    taken += bytes->size();
    files.push_back(dropped_file(path, *file, std::move(*bytes)));
  }
  if (files.empty()) return;
  // The page's pixels: the view's, over the page zoom.
  const double zoom = zoom_factor(app.zoom.percent);
  auto script = dropped_files_script(files, DropPoint{x / zoom, y / zoom}, origin);
  if (!script) {
    return report::ignored("dropped files are not handed to the page", script,
                           report::Level::Warning);
  }
  report::ignored("cannot hand the dropped files to the page",
                  app.platform.webview_eval(kContentView, *script));
}

}  // namespace brisquel
