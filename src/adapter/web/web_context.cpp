// The web context: data and cache directories, cookies, the web process's
// sandbox and the probe that says whether it can be set up, the packaged
// scheme, the web process's memory ceiling and the GPU probe that decides
// about compositing.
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

class MachineSandboxProbe : public SandboxProbe {
 public:
  std::optional<std::string> find_bubblewrap() override {
    CharPtr path(g_find_program_in_path("bwrap"));
    if (!path) return std::nullopt;
    return std::string(path.get());
  }

  // The namespaces the engine's bwrap command sets up for the web process
  // (an ordinary user's bwrap adds the user namespace by itself), with
  // /proc mounted in the new PID namespace, which some containers refuse
  // even where the namespaces are allowed. The network namespace is left
  // out: it costs the most to make and nothing refuses it alone.
  Status try_bubblewrap(const std::string& executable) override {
    const char* argv[] = {executable.c_str(),
                          "--ro-bind",
                          "/",
                          "/",
                          "--unshare-pid",
                          "--unshare-ipc",
                          "--unshare-uts",
                          "--proc",
                          "/proc",
                          "--dev",
                          "/dev",
                          "true",
                          nullptr};
    gchar* said_raw = nullptr;
    int wait_status = 0;
    ErrorPtr error;
    const bool ran =
        g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                     nullptr, nullptr, nullptr, &said_raw, &wait_status, out(error));
    CharPtr standard_error(said_raw);
    if (!ran) return fail(error_text(error, "bwrap did not run"));
    if (g_spawn_check_wait_status(wait_status, out(error))) return {};
    std::string said = standard_error ? standard_error.get() : "";
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    return fail(said.empty() ? error_text(error, "bwrap failed") : said);
  }
};

}  // namespace

SandboxDecision decide_web_sandbox(const Environment& env) {
  MachineSandboxProbe probe;
  const gint64 started = g_get_monotonic_time();
  SandboxDecision decision = decide_sandbox(env, probe);
  report::debug("the sandbox probe took " +
                std::to_string((g_get_monotonic_time() - started) / 1000) + " ms");
  return decision;
}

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
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()),
        (data_dir + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    report::debug("no usable data or cache directory: the web data is kept in memory");
    manager =
        GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  }
  // Cookies only for the site shown: a frame or a resource of another site
  // neither sets nor reads any, so nothing follows the user across sites.
  webkit_cookie_manager_set_accept_policy(
      webkit_website_data_manager_get_cookie_manager(manager.get()),
      WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  // A certificate that is not valid fails the load, with no exception to
  // grant: the offline page says so and the load is retried.
  webkit_website_data_manager_set_tls_errors_policy(manager.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
  auto context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", web_memory_ceiling(desc.memory).get(), nullptr)));
  // Before the first web process; the start refuses to come this far where
  // the sandbox cannot be set up (decide_web_sandbox).
  webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  watch_memory_stalls(desc.memory);
  register_packaged_scheme(context.get());
  enable_spell_checking(context.get(), desc.spelling_languages);
  return context;
}

}  // namespace brisquel::adapter
