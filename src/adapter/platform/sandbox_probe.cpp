// The sandbox probe on this machine; see sandbox_probe.h.
#include "adapter/platform/sandbox_probe.h"

#include "adapter/platform/gobject_ptr.h"

namespace brisquel::adapter {

std::optional<std::string> MachineSandboxProbe::find_bubblewrap() {
  CharPtr path(g_find_program_in_path("bwrap"));
  if (!path) return std::nullopt;
  return std::string(path.get());
}

// The namespaces the engine's bwrap command sets up for the web process
// (an ordinary user's bwrap adds the user namespace by itself), with
// /proc mounted in the new PID namespace, which some containers refuse
// even where the namespaces are allowed. The network namespace is left
// out: it costs the most to make and nothing refuses it alone.
Status MachineSandboxProbe::try_bubblewrap(const std::string& executable) {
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
      g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, &said_raw, &wait_status, out(error));
  CharPtr standard_error(said_raw);
  if (!ran) return fail(error_text(error, "bwrap did not run"));
  if (g_spawn_check_wait_status(wait_status, out(error))) return {};
  std::string said = standard_error ? standard_error.get() : "";
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  return fail(said.empty() ? error_text(error, "bwrap failed") : said);
}

}  // namespace brisquel::adapter
