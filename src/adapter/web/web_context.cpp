// The web context: data and cache directories, cookies, the packaged scheme,
// the web process's memory ceiling and the GPU probe that decides about
// compositing.
#include "adapter/web/web_context.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <string>

#include "core/base/files.h"
#include "core/service/packaged.h"
#include "core/base/report.h"
#include "adapter/web/memory_pressure.h"
#include "adapter/web/packaged_scheme.h"
#include "adapter/web/spell_checking.h"

namespace brisquel::gtk {

// Without a render node WebKit composits through Mesa's software
// rasterizer, which costs each web process some 100 MiB (the rasterizer's
// compiler and its buffers) and more CPU per frame than painting without
// compositing, for no smoother result.
bool has_gpu_render_node() {
  static const bool found = [] {
    DirPtr dir(g_dir_open("/dev/dri", 0, nullptr));
    if (!dir) return false;
    while (const char* name = g_dir_read_name(dir.get())) {
      if (g_str_has_prefix(name, "renderD")) return true;
    }
    return false;
  }();
  return found;
}

namespace {

void make_private_directory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    report::warning("cannot create " + path + ": " + g_strerror(errno));
  }
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context() {
  Environment env = Environment::process();
  auto data = data_base_directory(env);
  auto cache = cache_base_directory(env);
  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (data && cache) {
    const std::string data_dir = *data + "/" + std::string(kIdentifier);
    const std::string cache_dir = *cache + "/" + std::string(kIdentifier);
    // Cookies keep the user signed in, and the cache holds the user's pages:
    // nobody else on the machine reads either.
    make_private_directory(data_dir);
    make_private_directory(cache_dir);
    manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()),
        (data_dir + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    report::debug("no data or cache directory: the web data is kept in memory");
    manager =
        GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  auto context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", web_memory_ceiling().get(), nullptr)));
  // The web process sandbox keeps the 4.1 API's default, off, so the client
  // also runs where bubblewrap or user namespaces are unavailable (CI
  // containers, running as root).
  register_packaged_scheme(context.get());
  enable_spell_checking(context.get());
  return context;
}

}  // namespace brisquel::gtk
