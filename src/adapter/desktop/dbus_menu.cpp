// The tray's menu as libdbusmenu-glib items; see dbus_menu.h.
#include "adapter/desktop/dbus_menu.h"

#include <libdbusmenu-glib/client.h>

#include "adapter/desktop/dbus_text.h"
#include "adapter/platform/signal_connection.h"

namespace brisquel::adapter {
namespace {

constexpr const char* kItemDataKey = "brisquel-menu-item";

// What a menu item knows, owned by the item.
struct ItemData {
  std::string id;
  std::weak_ptr<MenuSink> sink;
  SignalConnection activated;
};

// dbusmenu labels mark an access key with "_"; the client's menu has none, so
// a literal underscore is doubled.
std::string menu_label(const std::string& text) {
  std::string label;
  for (char c : dbus_text(text)) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

void on_item_activated(DbusmenuMenuitem* item, guint /*timestamp*/, gpointer user_data) noexcept {
  // Keeps the item, and with it `data`, alive should the click handler
  // replace the menu.
  auto keep = GObjectPtr<DbusmenuMenuitem>::ref(item);
  const auto* data = static_cast<const ItemData*>(user_data);
  const std::string id = data->id;
  const auto sink = data->sink.lock();
  // A check item flips its own mark, so mark and setting stay in step
  // without the handler touching the menu.
  if (g_strcmp0(dbusmenu_menuitem_property_get(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE),
                DBUSMENU_MENUITEM_TOGGLE_CHECK) == 0) {
    const int state = dbusmenu_menuitem_property_get_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE);
    dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                       state == DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                           ? DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED
                                           : DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
  }
  // A copy, as the handler may replace the menu and the tray with it.
  const auto handler = sink ? sink->on_menu : nullptr;
  if (handler) handler(id);
}

}  // namespace

Result<GObjectPtr<DbusmenuMenuitem>> build_menu_root(const Menu& menu,
                                                     const std::shared_ptr<MenuSink>& sink) {
  auto root = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
  if (!root) return fail("cannot create the tray menu");
  for (const MenuItem& entry : menu) {
    auto item = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    if (!item) return fail("cannot create a tray menu item");
    if (entry.kind == MenuItem::Kind::Separator) {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE,
                                     DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                     menu_label(entry.text).c_str());
      dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED,
                                          entry.enabled);
      if (entry.kind == MenuItem::Kind::Check) {
        dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                       DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(item.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           entry.checked
                                               ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                               : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
      }
      auto* data = new ItemData{entry.id, sink, {}};
      g_object_set_data_full(G_OBJECT(item.get()), kItemDataKey, data,
                             [](gpointer p) noexcept { delete static_cast<ItemData*>(p); });
      data->activated =
          connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, &on_item_activated, data);
    }
    if (!dbusmenu_menuitem_child_append(root.get(), item.get())) {
      return fail("cannot add a tray menu item");
    }
  }
  return root;
}

}  // namespace brisquel::adapter
