// Temporary stand-ins so the adapter links and its checks run before the
// desktop services land; remove this file when they do.
#include "gtk/desktop_services.h"

namespace brisquel::gtk {
namespace {

class StubTray final : public StatusNotifierTray {
 public:
  Status set_tooltip(const std::string&) override { return {}; }
  Status set_menu(const Menu&) override { return {}; }
};

}  // namespace

Result<std::unique_ptr<StatusNotifierTray>> StatusNotifierTray::create(GDBusConnection* bus,
                                                                       const TraySpec&) {
  if (!bus) return fail("no session bus");
  return std::unique_ptr<StatusNotifierTray>(std::make_unique<StubTray>());
}

DesktopNotifier::DesktopNotifier(GDBusConnection* bus) : bus_(bus) {}
void DesktopNotifier::notify(const std::string&, const std::string&) {}

LauncherBadge::LauncherBadge(GDBusConnection* bus) : bus_(bus) {}
Status LauncherBadge::set_count(std::uint32_t) { return {}; }

}  // namespace brisquel::gtk
