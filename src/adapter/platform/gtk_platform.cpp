// GtkPlatform itself: construction, look-up by label and the end of the
// event loop. Everything a window, web view or service does lives in the
// part named for it (see gtk_platform.h).
#include "adapter/platform/gtk_platform.h"

#include "adapter/platform/platform_objects.h"
#include "adapter/web/downloads.h"
#include "adapter/web/spell_checking.h"
#include "adapter/web/web_context.h"
#include "core/base/files.h"
#include "core/base/report.h"

namespace brisquel::adapter {

GtkPlatform::GtkPlatform(GtkApplication* app, const ApplicationHooks& hooks, UiThread& ui)
    : app_(app), hooks_(hooks), ui_(ui) {
  // GLib allocates the UUID string and CharPtr frees it; the random part gives each platform
  // object its own world name.
  CharPtr world(g_uuid_string_random());
  private_world_ = std::string("brisquel-") + world.get();
  // Clipboard requests keep only weak handles to this, so once the platform is destroyed their
  // lock() yields null.
  clipboard_owner_ = std::make_shared<GtkPlatform*>(this);
}

// A tear_down that already ran left the maps empty, so this second pass finds nothing to destroy.
GtkPlatform::~GtkPlatform() { tear_down(); }

// The pointer is borrowed from the map and dangles once the entry is erased; an unknown label
// gives null.
PlatformWindow* GtkPlatform::find_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

PlatformWebView* GtkPlatform::find_webview(const std::string& label) {
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : it->second.get();
}

WebEngineFacts GtkPlatform::web_engine_facts() {
  // The second argument, default facts, is the answer once the loop has ended.
  return ui_.call<WebEngineFacts>(
      [] {
        return WebEngineFacts{has_gpu_render_node(), installed_dictionaries(),
                              webkit_get_major_version(), webkit_get_minor_version()};
      },
      WebEngineFacts{});
}

void GtkPlatform::set_up_web_engine(const WebEngineSpec& desc) {
  ui_.call<bool>(
      [&] {
        // web_context() reads engine_ only when it makes the context, so a later description would
        // have no effect and is dropped with a warning.
        if (context_) {
          report::warning("the web engine was set up after its first web view");
        } else {
          engine_ = desc;
        }
        return true;
      },
      false);
}

Status GtkPlatform::set_spelling_languages(const std::vector<std::string>& languages) {
  return on_ui<Status>([&]() -> Status {
    // A context made later starts with them.
    engine_.spelling_languages = languages;
    // An existing context no longer looks at engine_, so it is told directly.
    if (context_) enable_spell_checking(context_.get(), languages);
    return {};
  });
}

WebKitWebContext* GtkPlatform::web_context() {
  if (!context_) {
    context_ = make_web_context(engine_);
    downloads_ = std::make_unique<DownloadSaver>(context_.get(), hooks_);
  }
  return context_.get();
}

// Borrowed from GApplication, so callers must not unref it; null without a bus connection.
GDBusConnection* GtkPlatform::session_bus() {
  return g_application_get_dbus_connection(G_APPLICATION(app_));
}

}  // namespace brisquel::adapter
