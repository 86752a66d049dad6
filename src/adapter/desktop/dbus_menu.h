// The tray's menu as libdbusmenu-glib items: plain, check and separator
// entries built from the logic's Menu, whose clicks reach a MenuSink.
#pragma once

#include <libdbusmenu-glib/menuitem.h>

#include <functional>
#include <memory>
#include <string>

#include "adapter/platform/gobject_ptr.h"
#include "core/app/platform.h"
#include "core/base/result.h"

namespace brisquel::adapter {

// What the menu items reach when clicked. Items hold it weakly, so a click
// that a host delivers after the tray is gone does nothing.
struct MenuSink {
  std::function<void(const std::string&)> on_menu;
};

// A root item whose children are the menu's entries. A check entry flips its
// own mark when clicked, before the sink hears of it.
Result<GObjectPtr<DbusmenuMenuitem>> build_menu_root(const Menu& menu,
                                                     const std::shared_ptr<MenuSink>& sink);

}  // namespace brisquel::adapter
