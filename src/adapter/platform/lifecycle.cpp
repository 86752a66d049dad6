// The end of the process: leaving the event loop with a status, and tearing
// the windows, web views and tray down without reporting their events.
#include <vector>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "adapter/web/downloads.h"

namespace brisquel::adapter {
namespace {

// The engine's print dialog runs an event loop of its own, and while it is
// open the application's loop cannot end: it is answered "cancel", as
// Escape would, and the engine then takes it down itself. (Destroying it
// here would free it under the engine, which destroys it once its loop
// ends.)
void cancel_print_dialogs() {
  const GType print_dialog = g_type_from_name("GtkPrintUnixDialog");
  if (!print_dialog) return;
  std::vector<GObjectPtr<GtkWindow>> dialogs;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, print_dialog)) {
      dialogs.push_back(GObjectPtr<GtkWindow>::ref(GTK_WINDOW(l->data)));
    }
  }
  g_list_free(toplevels);
  for (auto& dialog : dialogs) gtk_dialog_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_CANCEL);
}

}  // namespace

void GtkPlatform::quit(int status) {
  if (quitting_) return;
  quitting_ = true;
  preferences_.reset();
  wakes_.clear();
  exit_status_ = status;
  g_application_quit(G_APPLICATION(app_));
  cancel_print_dialogs();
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
