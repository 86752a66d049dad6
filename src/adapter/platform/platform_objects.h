// What GtkPlatform keeps for each window and web view, and the small helpers
// its parts share. Internal to the adapter.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter/platform/gobject_ptr.h"
#include "adapter/platform/signal_connection.h"
#include "core/app/platform.h"
#include "core/base/url.h"

namespace brisquel::adapter {

class GtkPlatform;
struct Shortcuts;
struct OfflineRecovery;
struct MediaQuestions;
struct FindBar;
struct FindEngine;
struct FileDrop;

// A part of an entry that its own file defines: owned by the entry alone
// and destroyed by the deleter that file gives, where the type is complete.
// Parts go before the entry's GObjects, so their connections disconnect
// while the instances are still there.
template <class T>
using Part = std::unique_ptr<T, void (*)(T*)>;

template <class T>
Part<T> make_part(T* p) {
  return Part<T>(p, [](T* q) { delete q; });
}

struct PlatformWindow {
  GtkPlatform* owner = nullptr;
  std::string label;
  std::function<CloseDecision(const WindowEvent&)> on_event;
  std::function<void(const WindowReport&)> on_report;
  GObjectPtr<GtkWidget> widget;
  GtkWidget* layout = nullptr;  // owned by the window
  Size reported;                // the logical inner size last reported as resized
  SourceId resize_idle;
  std::vector<SignalConnection> signals;
  // Set while a window shown again waits for its first frame to take the
  // focus (window.cpp).
  SignalConnection focus_after_first_frame;
  Part<FindBar> find_bar{nullptr, nullptr};  // find_bar.cpp, made when first shown

  GtkWindow* gtk() const { return GTK_WINDOW(widget.get()); }
};

struct PlatformWebView {
  GtkPlatform* owner = nullptr;
  std::string label;
  std::string window;
  WebViewSpec desc;
  GObjectPtr<WebKitUserContentManager> manager;
  GObjectPtr<WebKitWebView> view;
  std::string committed;  // the address of the document the view shows
  // The same, parsed once at commit rather than on every page call.
  std::optional<url::Url> committed_url;
  SourceId reload_timer;
  SourceId print_idle;
  std::vector<SignalConnection> signals;
  // The offline page stands in the view under the failed address: its
  // documents get no page calls.
  bool offline_page_shown = false;
  Part<Shortcuts> shortcuts{nullptr, nullptr};       // shortcuts.cpp
  Part<OfflineRecovery> recovery{nullptr, nullptr};  // offline_recovery.cpp
  Part<MediaQuestions> media{nullptr, nullptr};      // media_permission_dialog.cpp
  Part<FindEngine> find{nullptr, nullptr};           // find_bar.cpp, made when first used
  Part<FileDrop> file_drop{nullptr, nullptr};        // file_drop.cpp
  // Known weakly by a handler that calls out to the logic and must know
  // whether the entry is still there afterwards.
  std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
};

inline Error no_window(const std::string& label) { return fail("no window labelled " + label); }
inline Error no_webview(const std::string& label) { return fail("no web view labelled " + label); }

inline int scale_of(GtkWidget* widget) { return std::max(1, gtk_widget_get_scale_factor(widget)); }

}  // namespace brisquel::adapter
