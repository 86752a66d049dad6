// Context menus: the engine's menu mapped onto the logic's actions, reported
// through the view's description, and rebuilt from the entries the logic
// keeps.
#include "adapter/web/context_menu.h"

#include <vector>

#include "adapter/platform/gtk_platform.h"
#include "core/web/context_menu.h"

namespace brisquel::adapter {
namespace {

MenuAction action_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuAction::Separator;
  // The logic's actions carry the engine's numbers; an unknown one is kept
  // out by the logic.
  return static_cast<MenuAction>(webkit_context_menu_item_get_stock_action(item));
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
  // Nothing left: no menu at all rather than an empty one.
  return kept.empty() ? TRUE : FALSE;
}

}  // namespace

void trim_context_menus(PlatformWebView& view) {
  view.signals.push_back(connect(view.view.get(), "context-menu", &trim, &view));
}

}  // namespace brisquel::adapter
