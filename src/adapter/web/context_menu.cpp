// Context menus: the engine's menu mapped onto the logic's actions, reported
// through the view's description, and rebuilt from the entries the logic
// keeps.
#include "adapter/web/context_menu.h"

#include <iterator>
#include <vector>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "core/web/context_menu.h"

namespace brisquel::adapter {
namespace {

// Every engine action the logic names, beside the logic's own; an action
// missing here, or a number that drifted, stops the build.
struct ActionPair {
  WebKitContextMenuAction engine;
  MenuAction logic;
};
// Read in both directions of need: the build checks below compare its numbers and its length, and
// action_of searches it at run time. A new MenuAction needs a row here.
constexpr ActionPair kActions[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, MenuAction::NoAction},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, MenuAction::OpenLink},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, MenuAction::OpenLinkInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, MenuAction::DownloadLinkToDisk},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, MenuAction::CopyLinkToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, MenuAction::OpenImageInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, MenuAction::DownloadImageToDisk},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, MenuAction::CopyImageToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, MenuAction::CopyImageUrlToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, MenuAction::OpenFrameInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, MenuAction::GoBack},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, MenuAction::GoForward},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, MenuAction::Stop},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, MenuAction::Reload},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, MenuAction::Copy},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, MenuAction::Cut},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, MenuAction::Paste},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, MenuAction::Delete},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, MenuAction::SelectAll},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, MenuAction::InputMethods},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, MenuAction::Unicode},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, MenuAction::SpellingGuess},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, MenuAction::NoGuessesFound},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, MenuAction::IgnoreSpelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, MenuAction::LearnSpelling},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, MenuAction::IgnoreGrammar},
    {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, MenuAction::FontMenu},
    {WEBKIT_CONTEXT_MENU_ACTION_BOLD, MenuAction::Bold},
    {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, MenuAction::Italic},
    {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, MenuAction::Underline},
    {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, MenuAction::Outline},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, MenuAction::InspectElement},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, MenuAction::OpenVideoInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, MenuAction::OpenAudioInNewWindow},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, MenuAction::CopyVideoLinkToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, MenuAction::CopyAudioLinkToClipboard},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, MenuAction::ToggleMediaControls},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, MenuAction::ToggleMediaLoop},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, MenuAction::EnterVideoFullscreen},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, MenuAction::MediaPlay},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, MenuAction::MediaPause},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, MenuAction::MediaMute},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, MenuAction::DownloadVideoToDisk},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, MenuAction::DownloadAudioToDisk},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, MenuAction::InsertEmoji},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, MenuAction::PasteAsPlainText},
    {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, MenuAction::Custom},
};

// Compares the two enums row by row as integers; being constexpr, it lets the static_assert below
// turn a single mismatched pair into a build error.
constexpr bool numbers_agree() {
  for (const auto& pair : kActions) {
    if (static_cast<int>(pair.engine) != static_cast<int>(pair.logic)) return false;
  }
  return true;
}
static_assert(numbers_agree(), "MenuAction must number the engine's actions as the engine does");
// NoAction counts from 0, so the actions up to PasteAsPlainText number its value plus one, and
// Custom, which stands outside that run, adds one more. With PasteAsPlainText at 45 that makes 46
// + 1 = 47 rows.
static_assert(std::size(kActions) == static_cast<std::size_t>(MenuAction::PasteAsPlainText) + 2,
              "every MenuAction (NoAction to PasteAsPlainText, and Custom) has its engine action");

MenuAction action_of(WebKitContextMenuItem* item) {
  // Separators have a MenuAction of their own but no row in the table, so they are told apart
  // before the search.
  if (webkit_context_menu_item_is_separator(item)) return MenuAction::Separator;
  const WebKitContextMenuAction engine = webkit_context_menu_item_get_stock_action(item);
  for (const auto& pair : kActions) {
    if (pair.engine == engine) return pair.logic;
  }
  // An action newer than this build: an application's own, which the logic
  // keeps out.
  return MenuAction::Custom;
}

// What a client entry's action does when chosen; owned by the action.
struct ClientEntry {
  // Copied from the view's description when the entry is built, so the entry does not reach back
  // into the description when chosen.
  std::function<void(const std::string&)> chosen;
  std::string id;
  // Declared last and so destroyed first, before the callback and id that the signal handler
  // reads.
  SignalConnection activated;
};

void entry_chosen(GSimpleAction*, GVariant*, gpointer data) noexcept {
  auto* entry = static_cast<ClientEntry*>(data);
  // A copy: opening a window may end this menu and its actions.
  auto chosen = entry->chosen;
  // The callback takes the id by reference, so it gets this local one: entry->id would dangle if
  // the entry were deleted during the call.
  const std::string id = entry->id;
  // Calling an empty std::function throws, and an exception leaving this noexcept handler would
  // end the process.
  if (chosen) chosen(id);
}

// Adds the client's entries after whatever the menu already holds. The count of engine entries
// kept goes to the callback, which can shape its list by it, for instance by leaving out a leading
// separator when the count is 0.
void append_client_entries(WebKitContextMenu* menu, const WebViewSpec& desc, std::size_t kept) {
  if (!desc.client_menu_entries) return;
  for (const ClientMenuEntry& e : desc.client_menu_entries(kept)) {
    // An empty id marks a separator, and its text is ignored: ids "", "a" give a separator
    // followed by one item.
    if (e.id.empty()) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      continue;
    }
    // The local reference goes at the end of each pass; after that the menu item's hold on the
    // action keeps it, and the entry attached to it, alive.
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(e.id.c_str(), nullptr));
    // The connection starts empty because the signal needs the entry's address, which exists only
    // after this line.
    auto* entry = new ClientEntry{desc.on_client_menu_entry, e.id, {}};
    // Hands the entry to the action, which deletes it when the action itself is finalized; nothing
    // else may delete it.
    g_object_set_data_full(G_OBJECT(action.get()), "brisquel-entry", entry,
                           [](gpointer p) { delete static_cast<ClientEntry*>(p); });
    entry->activated = connect(action.get(), "activate", &entry_chosen, entry);
    // The action was created without a parameter type, so the item passes no target value.
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(
                                         G_ACTION(action.get()), e.text.c_str(), nullptr));
  }
}

// Handles the engine's "context-menu" signal in three steps: list the items as MenuActions, let
// the logic choose among them by index, then refill the same menu with the chosen items and the
// client's entries. Returning FALSE lets the menu show, TRUE suppresses it.
gboolean trim(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
              gpointer data) noexcept {
  auto handler = static_cast<PlatformWebView*>(data)->desc.on_context_menu;
  // Without a handler the engine's menu shows unchanged, and the client's entries are not added
  // either.
  if (!handler) return FALSE;
  // Both lists are filled in step, so an index into actions names the same entry in items. The
  // pointers here are borrowed from the menu.
  std::vector<WebKitContextMenuItem*> items;
  std::vector<MenuAction> actions;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    items.push_back(item);
    actions.push_back(action_of(item));
  }
  // Takes references before the menu is emptied; remove_all drops the menu's own, which could
  // otherwise free the items about to be put back.
  std::vector<GObjectPtr<WebKitContextMenuItem>> kept;
  // The returned indexes set both the choice and the order: for OpenLink, Separator, Copy, an
  // answer of 2, 0 gives Copy and then OpenLink.
  for (std::size_t i : handler(actions)) {
    // An index past the end is dropped; with three items, 3 is ignored.
    if (i < items.size()) kept.push_back(GObjectPtr<WebKitContextMenuItem>::ref(items[i]));
  }
  webkit_context_menu_remove_all(menu);
  for (auto& item : kept) webkit_context_menu_append(menu, item.get());
  // Passes the number of items really put back, which is lower than the handler's answer when
  // indexes were dropped.
  append_client_entries(menu, static_cast<PlatformWebView*>(data)->desc, kept.size());
  // Nothing left: no menu at all rather than an empty one.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

void trim_context_menus(PlatformWebView& view) {
  // The handler receives the view's address, so the view must stay in place while connected; the
  // connection is kept in the view's own signals.
  view.signals.push_back(connect(view.view.get(), "context-menu", &trim, &view));
}

}  // namespace brisquel::adapter
