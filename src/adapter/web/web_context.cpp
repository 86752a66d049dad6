// The web context: data and cache directories, cookies, the web process's
// sandbox, the packaged scheme, the web process's memory ceiling and the GPU
// probe that decides about compositing.
#include "adapter/web/web_context.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <string>

#include "adapter/web/memory_pressure.h"
#include "adapter/web/packaged_scheme.h"
#include "adapter/web/spell_checking.h"
#include "core/base/files.h"
#include "core/base/report.h"
#include "core/service/packaged.h"

namespace brisquel::adapter {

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

bool make_private_directory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) == 0) return true;
  report::warning("cannot create " + path + ": " + g_strerror(errno));
  return false;
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(const WebEngineSpec& desc) {
  const auto& data = desc.data_directory;
  const auto& cache = desc.cache_directory;
  GObjectPtr<WebKitWebsiteDataManager> manager;
  const std::string data_dir = data.value_or("");
  const std::string cache_dir = cache.value_or("");
  // Cookies keep the user signed in, and the cache holds the user's pages:
  // nobody else on the machine reads either. The engine binds parts of both
  // into the web process's sandbox, which does not start when they cannot
  // be made.
  if (data && cache && make_private_directory(data_dir) && make_private_directory(cache_dir)) {
    manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    if (const auto& file = desc.settings.cookie_file) {
      webkit_cookie_manager_set_persistent_storage(
          webkit_website_data_manager_get_cookie_manager(manager.get()), file->c_str(),
          WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
  } else {
    report::debug("no usable data or cache directory: the web data is kept in memory");
    manager =
        GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  const WebEngineSettings& settings = desc.settings;
  webkit_cookie_manager_set_accept_policy(
      webkit_website_data_manager_get_cookie_manager(manager.get()),
      settings.cookies == CookiePolicy::All    ? WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS
      : settings.cookies == CookiePolicy::None ? WEBKIT_COOKIE_POLICY_ACCEPT_NEVER
                                               : WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  webkit_website_data_manager_set_tls_errors_policy(manager.get(),
                                                    settings.tls_errors == TlsErrorsPolicy::Ignore
                                                        ? WEBKIT_TLS_ERRORS_POLICY_IGNORE
                                                        : WEBKIT_TLS_ERRORS_POLICY_FAIL);
  auto context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", web_memory_ceiling(desc.memory).get(), nullptr)));
  // Before the first web process, and never turned off: the start refuses
  // to come this far where the sandbox cannot be set up (sandbox_gate).
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  watch_memory_stalls(desc.memory);
  register_packaged_scheme(context.get());
  if (!desc.spelling_languages.empty())
    enable_spell_checking(context.get(), desc.spelling_languages);
  return context;
}

void apply_view_settings(WebKitWebView* view, const WebEngineSettings& settings) {
  WebKitSettings* engine = webkit_web_view_get_settings(view);
  if (settings.acceleration == AccelerationPolicy::Never) {
    webkit_settings_set_hardware_acceleration_policy(engine,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_media_stream(engine, settings.media_stream);
  webkit_settings_set_enable_webrtc(engine, settings.webrtc);
  webkit_settings_set_enable_mediasource(engine, settings.media_source);
  if (settings.mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(engine, TRUE);
}

}  // namespace brisquel::adapter
