// The end of the process: leaving the event loop with a status, and tearing
// the windows, web views and tray down without reporting their events.
#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "adapter/web/downloads.h"

namespace brisquel::adapter {

void GtkPlatform::quit(int status) {
  if (quitting_) return;
  quitting_ = true;
  exit_status_ = status;
  g_application_quit(G_APPLICATION(app_));
}

void GtkPlatform::exit(int status) {
  ui_.post([this, status] { quit(status); });
}

void GtkPlatform::tear_down() {
  quitting_ = true;
  downloads_.reset();
  trays_.clear();
  webviews_.clear();
  auto windows = std::move(windows_);
  windows_.clear();
  for (auto& [label, window] : windows) {
    window->signals.clear();
    gtk_widget_destroy(window->widget.get());
  }
}

}  // namespace brisquel::adapter
