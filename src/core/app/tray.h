// The tray icon: its menu (open, keep running, quit, and an offered update),
// its tooltip with the unread count, and its clicks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app/platform.h"
#include "core/base/result.h"

namespace brisquel {

struct App;

Menu build_tray_menu(App& app, const std::optional<std::string>& version);
Status create_tray(App& app);
void handle_tray_menu_event(App& app, const std::string& id);
void handle_tray_icon_event(App& app, const TrayIconEvent& event);
void set_tray_unread(App& app, std::uint32_t count);
// Replaces the menu whole with one that offers the given version.
void replace_tray_menu(App& app, const std::string& version);

}  // namespace brisquel
