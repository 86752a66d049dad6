// Context menus: the engine's menu mapped onto the logic's actions, reported
// through the view's description, and rebuilt from the entries the logic
// keeps.
#include "adapter/web/context_menu.h"

#include <vector>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "core/web/context_menu.h"

namespace brisquel::adapter {
namespace {

MenuAction action_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuAction::Separator;
  // The logic's actions carry the engine's numbers; an unknown one is kept
  // out by the logic.
  return static_cast<MenuAction>(webkit_context_menu_item_get_stock_action(item));
}

// What a client entry's action does when chosen; owned by the action.
struct ClientEntry {
  std::function<void(const std::string&)> chosen;
  std::string id;
  SignalConnection activated;
};

void entry_chosen(GSimpleAction*, GVariant*, gpointer data) noexcept {
  auto* entry = static_cast<ClientEntry*>(data);
  // A copy: opening a window may end this menu and its actions.
  auto chosen = entry->chosen;
  const std::string id = entry->id;
  if (chosen) chosen(id);
}

void append_client_entries(WebKitContextMenu* menu, const WebViewSpec& desc, std::size_t kept) {
  if (!desc.client_menu_entries) return;
  for (const ClientMenuEntry& e : desc.client_menu_entries(kept)) {
    if (e.id.empty()) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      continue;
    }
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(e.id.c_str(), nullptr));
    auto* entry = new ClientEntry{desc.on_client_menu_entry, e.id, {}};
    g_object_set_data_full(G_OBJECT(action.get()), "brisquel-entry", entry,
                           [](gpointer p) { delete static_cast<ClientEntry*>(p); });
    entry->activated = connect(action.get(), "activate", &entry_chosen, entry);
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                         G_ACTION(action.get()), e.text.c_str(), nullptr));
  }
}

gboolean trim(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
              gpointer data) noexcept {
  auto handler = static_cast<PlatformWebView*>(data)->desc.on_context_menu;
  if (!handler) return FALSE;
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuAction> actions;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    items.push_back(item);
    actions.push_back(action_of(item));
  }
  std::vector<GObjectPtr<WebKitContextMenuItem>> kept;
  for (std::size_t i : handler(actions)) {
    if (i < items.size()) kept.push_back(GObjectPtr<WebKitContextMenuItem>::ref(items[i]));
  }
  webkit_context_menu_remove_all(menu);
  for (auto& item : kept) webkit_context_menu_append(menu, item.get());
  append_client_entries(menu, static_cast<PlatformWebView*>(data)->desc, kept.size());
  // Nothing left: no menu at all rather than an empty one.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

void trim_context_menus(PlatformWebView& view) {
  view.signals.push_back(connect(view.view.get(), "context-menu", &trim, &view));
}

}  // namespace brisquel::adapter
