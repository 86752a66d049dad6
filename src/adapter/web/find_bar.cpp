// The find bar and the engine's find controller. The bar is a GtkSearchBar
// in the window's layout, placed where the logic says; it reports the
// entry's text, its keys and the buttons, and shows the status it is given.
// The controller's outcomes go to the view's description.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "adapter/web/shortcuts.h"

namespace brisquel::adapter {

// A window's one bar, built at the first show and then reused, so the typed text outlives a hide.
// Its own address is the data of the connected handlers, so it stays where it was allocated. The
// connections are declared last and so destroyed first, while the widget references still hold.
struct FindBar {
  FindBarSpec desc;
  GObjectPtr<GtkWidget> bar;  // the layout holds it too
  GObjectPtr<GtkWidget> entry;
  GObjectPtr<GtkWidget> status;
  GObjectPtr<GtkWidget> previous;
  GObjectPtr<GtkWidget> next;
  GObjectPtr<GtkWidget> close;
  // Set once the bar is in the layout, where it stays even when hidden.
  bool placed = false;
  std::vector<SignalConnection> signals;
};

// The listeners on one view's find controller, made by engine_of at the first search or count and
// kept with the view.
struct FindEngine {
  PlatformWebView* view = nullptr;
  std::uint32_t most = G_MAXUINT;  // the last count's limit
  std::vector<SignalConnection> signals;
};

namespace {

// Searching and counting share these options: with different ones, the count shown could include
// matches that stepping never reaches, or leave some out.
constexpr auto kFindOptions =
    static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

void report_button(FindBar& f, FindBarSpec::Button button) {
  auto handler = f.desc.on_button;  // a copy: the handler may replace desc
  if (handler) handler(button);
}

// Copied like the button handler, so the call stays valid if the description changes under it.
// Without a handler the outcome is dropped.
void report_found(FindEngine& e, const FindResult& result) {
  auto handler = e.view->desc.on_find;
  if (handler) handler(result);
}

}  // namespace

struct FindSignals {
  // GtkSearchEntry sends "search-changed" a short while after the typing pauses, so a quickly
  // typed word starts one search, not one for each letter.
  static void text_changed(GtkSearchEntry* entry, gpointer data) noexcept {
    auto handler = static_cast<FindBar*>(data)->desc.on_text;
    if (handler) handler(gtk_entry_get_text(GTK_ENTRY(entry)));
  }

  // This runs before the entry's own key handling. TRUE keeps a key the logic took from reaching
  // the text; without a handler the answer is FALSE and typing works as usual.
  static gboolean key_pressed(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    auto handler = static_cast<FindBar*>(data)->desc.on_key;
    return handler && handler(key_press_of(event)) ? TRUE : FALSE;
  }

  static void previous_clicked(GtkButton*, gpointer data) noexcept {
    report_button(*static_cast<FindBar*>(data), FindBarSpec::Button::Previous);
  }
  static void next_clicked(GtkButton*, gpointer data) noexcept {
    report_button(*static_cast<FindBar*>(data), FindBarSpec::Button::Next);
  }
  static void close_clicked(GtkButton*, gpointer data) noexcept {
    report_button(*static_cast<FindBar*>(data), FindBarSpec::Button::Close);
  }

  // The match count that comes with the signal is left out of the result: numbers are reported
  // only by counted.
  static void found(WebKitFindController*, guint, gpointer data) noexcept {
    report_found(*static_cast<FindEngine*>(data), FindResult{FindResult::Kind::Found});
  }
  static void not_found(WebKitFindController*, gpointer data) noexcept {
    report_found(*static_cast<FindEngine*>(data), FindResult{FindResult::Kind::NotFound});
  }
  // The engine answers G_MAXUINT for more matches than it was to count.
  static void counted(WebKitFindController*, guint count, gpointer data) noexcept {
    auto& e = *static_cast<FindEngine*>(data);
    // With a limit of 1000, a page of 12 matches reports 12 and no more, while one of 1500 is
    // answered with G_MAXUINT and reports 1000 with more set.
    const bool more = count == G_MAXUINT;
    report_found(e, FindResult{FindResult::Kind::Counted, more ? e.most : count, more});
  }
};

namespace {

GtkWidget* icon_button(const char* icon) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  // A click leaves the keyboard focus in the entry, so the user can step with the mouse and go on
  // typing.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

// Entry, previous and next linked as one control, the count, and the close
// button at the far end: the layout GNOME applications give their search bars.
Part<FindBar> make_bar() {
  auto f = make_part(new FindBar);
  GtkWidget* bar = gtk_search_bar_new();
  // The logic lays the page out below the bar's full height at once.
  if (GtkWidget* revealer = gtk_bin_get_child(GTK_BIN(bar)); GTK_IS_REVEALER(revealer)) {
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_NONE);
  }
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // Lets the row take the bar's spare width; that is what puts the close button, packed at the
  // row's end, at the far edge.
  gtk_widget_set_hexpand(row, TRUE);
  GtkWidget* linked = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(linked), GTK_STYLE_CLASS_LINKED);
  GtkWidget* entry = gtk_search_entry_new();
  // Narrower in a narrow window, so the close button stays in it.
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 12);
  // The entry asks for up to 28 characters of width where there is room, and can shrink to 12.
  gtk_entry_set_max_width_chars(GTK_ENTRY(entry), 28);
  GtkWidget* previous = icon_button("go-up-symbolic");
  GtkWidget* next = icon_button("go-down-symbolic");
  gtk_box_pack_start(GTK_BOX(linked), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(linked), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(linked), next, FALSE, FALSE, 0);
  GtkWidget* status = gtk_label_new("");
  // Room for the usual counts, so the row keeps still while stepping.
  gtk_label_set_width_chars(GTK_LABEL(status), 10);
  gtk_label_set_xalign(GTK_LABEL(status), 0.0f);
  gtk_style_context_add_class(gtk_widget_get_style_context(status), GTK_STYLE_CLASS_DIM_LABEL);
  GtkWidget* close = icon_button("window-close-symbolic");
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_box_pack_start(GTK_BOX(row), linked, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), status, FALSE, FALSE, 6);
  gtk_box_pack_end(GTK_BOX(row), close, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(bar), row);
  // Shows the row and what is in it but not the bar itself, which waits for show_find_bar.
  gtk_widget_show_all(row);
  // Nothing to step through before a search found something.
  gtk_widget_set_sensitive(previous, FALSE);
  gtk_widget_set_sensitive(next, FALSE);

  // A new widget's reference is floating: sinking it makes this struct an owner before any layout
  // has the bar. The children already belong to their boxes, so they get a further reference,
  // which keeps the pointers valid even if the widget tree is taken down first.
  f->bar = GObjectPtr<GtkWidget>::sink(bar);
  f->entry = GObjectPtr<GtkWidget>::ref(entry);
  f->status = GObjectPtr<GtkWidget>::ref(status);
  f->previous = GObjectPtr<GtkWidget>::ref(previous);
  f->next = GObjectPtr<GtkWidget>::ref(next);
  f->close = GObjectPtr<GtkWidget>::ref(close);
  auto& s = f->signals;
  // The struct is on the heap, so this address still holds after the part is moved into the
  // window.
  FindBar* d = f.get();
  s.push_back(connect(entry, "search-changed", &FindSignals::text_changed, d));
  s.push_back(connect(entry, "key-press-event", &FindSignals::key_pressed, d));
  s.push_back(connect(previous, "clicked", &FindSignals::previous_clicked, d));
  s.push_back(connect(next, "clicked", &FindSignals::next_clicked, d));
  s.push_back(connect(close, "clicked", &FindSignals::close_clicked, d));
  return f;
}

// Reads f.desc, so the new description must be stored before the call. Runs at each show, as the
// texts may differ from the last ones.
void set_texts(FindBar& f) {
  gtk_entry_set_placeholder_text(GTK_ENTRY(f.entry.get()), f.desc.placeholder.c_str());
  gtk_widget_set_tooltip_text(f.previous.get(), f.desc.previous.c_str());
  gtk_widget_set_tooltip_text(f.next.get(), f.desc.next.c_str());
  gtk_widget_set_tooltip_text(f.close.get(), f.desc.close.c_str());
  // The buttons have only icons: their names are what a screen reader says.
  for (auto [button, name] :
       {std::pair{f.previous.get(), &f.desc.previous}, std::pair{f.next.get(), &f.desc.next},
        std::pair{f.close.get(), &f.desc.close}}) {
    atk_object_set_name(gtk_widget_get_accessible(button), name->c_str());
  }
}

// Must come before the controller is asked for anything: its outcomes arrive as signals, and
// without these connections nobody would hear them. Later calls find the part in place and connect
// nothing twice.
FindEngine& engine_of(PlatformWebView& v) {
  if (!v.find) {
    v.find = make_part(new FindEngine);
    v.find->view = &v;
    WebKitFindController* c = webkit_web_view_get_find_controller(v.view.get());
    auto& s = v.find->signals;
    s.push_back(connect(c, "found-text", &FindSignals::found, v.find.get()));
    s.push_back(connect(c, "failed-to-find-text", &FindSignals::not_found, v.find.get()));
    s.push_back(connect(c, "counted-matches", &FindSignals::counted, v.find.get()));
  }
  return *v.find;
}

}  // namespace

// Success means only that the search was asked for; whether anything matched comes later through
// on_find. The text counts for the first step alone, as the next and previous steps go on with the
// controller's current search.
Status GtkPlatform::webview_find(const std::string& label, const std::string& text, FindStep step) {
  return on_ui<Status>([&]() -> Status {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    engine_of(*v);
    WebKitFindController* c = webkit_web_view_get_find_controller(v->view.get());
    switch (step) {
      case FindStep::First:
        // G_MAXUINT sets no upper limit on the matches.
        webkit_find_controller_search(c, text.c_str(), kFindOptions, G_MAXUINT);
        break;
      case FindStep::Next:
        webkit_find_controller_search_next(c);
        break;
      case FindStep::Previous:
        webkit_find_controller_search_previous(c);
        break;
    }
    return {};
  });
}

Status GtkPlatform::webview_count_matches(const std::string& label, const std::string& text,
                                          std::uint32_t most) {
  return on_ui<Status>([&]() -> Status {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    // Kept before the count starts, because the engine's answer for too many matches does not name
    // the limit.
    engine_of(*v).most = most;
    webkit_find_controller_count_matches(webkit_web_view_get_find_controller(v->view.get()),
                                         text.c_str(), kFindOptions, most);
    return {};
  });
}

Status GtkPlatform::webview_find_finish(const std::string& label) {
  return on_ui<Status>([&]() -> Status {
    PlatformWebView* v = find_webview(label);
    if (!v) return no_webview(label);
    // Ends the search and takes its highlights off the page. No listeners are needed for that, so
    // none are made here.
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(v->view.get()));
    return {};
  });
}

// May be called while the bar is already shown: it then takes the new description, and puts the
// focus back in the entry with its text selected.
Status GtkPlatform::show_find_bar(const FindBarSpec& desc) {
  return on_ui<Status>([&]() -> Status {
    PlatformWindow* w = find_window(desc.window);
    if (!w) return no_window(desc.window);
    if (!w->find_bar) w->find_bar = make_bar();
    FindBar& f = *w->find_bar;
    // The signal handlers look the callbacks up in desc when they run, so replacing it redirects
    // them without connecting again.
    f.desc = desc;
    set_texts(f);
    // A widget has one parent at a time, so a bar that is already in the layout must not be put
    // there again.
    if (!f.placed) {
      gtk_layout_put(GTK_LAYOUT(w->layout), f.bar.get(), 0, 0);
      f.placed = true;
    }
    gtk_widget_show(f.bar.get());
    // A visible search bar is still collapsed until its search mode is on; both are needed.
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(f.bar.get()), TRUE);
    // The search bar was not told which entry is its own, so it does not move the focus there by
    // itself.
    gtk_widget_grab_focus(f.entry.get());
    // From 0 to -1 is the whole text: typing replaces the last search, while Return or a step can
    // reuse it.
    gtk_editable_select_region(GTK_EDITABLE(f.entry.get()), 0, -1);
    return {};
  });
}

// Takes the width and answers the height in device pixels, while GTK measures in logical ones. At
// scale 2 a width of 1601 becomes 800 logical pixels, and a natural height of 46 is answered as
// 92.
Result<std::uint32_t> GtkPlatform::place_find_bar(const std::string& window, std::uint32_t width) {
  return on_ui<Result<std::uint32_t>>([&]() -> Result<std::uint32_t> {
    PlatformWindow* w = find_window(window);
    if (!w) return no_window(window);
    if (!w->find_bar || !gtk_widget_get_visible(w->find_bar->bar.get())) {
      return fail("no find bar is shown");
    }
    GtkWidget* bar = w->find_bar->bar.get();
    const int scale = scale_of(w->widget.get());
    // The cap keeps a huge width from turning negative in the cast to int.
    const int logical = static_cast<int>(std::min<std::uint32_t>(width / scale, G_MAXINT));
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_width(bar, &minimum, &natural);
    // GTK cannot draw the bar narrower than its minimum: 300 logical pixels with a minimum of 420
    // give 420. This is fixed here because the next call overwrites minimum and natural with
    // heights.
    const int bar_width = std::max(logical, minimum);
    gtk_widget_get_preferred_height_for_width(bar, bar_width, &minimum, &natural);
    gtk_widget_set_size_request(bar, bar_width, natural);
    return static_cast<std::uint32_t>(natural * scale);
  });
}

// Needs a bar that was made, not one that is visible, so a late result after a hide is no error.
Status GtkPlatform::set_find_bar_status(const std::string& window, const FindBarStatus& status) {
  return on_ui<Status>([&]() -> Status {
    PlatformWindow* w = find_window(window);
    if (!w) return no_window(window);
    if (!w->find_bar) return fail("no find bar");
    FindBar& f = *w->find_bar;
    gtk_label_set_text(GTK_LABEL(f.status.get()), status.text.c_str());
    GtkStyleContext* entry = gtk_widget_get_style_context(f.entry.get());
    // The error class stays on the entry until removed, so each status sets or clears it; removing
    // an absent class does nothing.
    if (status.no_matches) {
      gtk_style_context_add_class(entry, GTK_STYLE_CLASS_ERROR);
    } else {
      gtk_style_context_remove_class(entry, GTK_STYLE_CLASS_ERROR);
    }
    gtk_widget_set_sensitive(f.previous.get(), status.can_step);
    gtk_widget_set_sensitive(f.next.get(), status.can_step);
    return {};
  });
}

// Hiding a bar that was never made succeeds, so callers need not know whether there is one.
Status GtkPlatform::hide_find_bar(const std::string& window) {
  return on_ui<Status>([&]() -> Status {
    PlatformWindow* w = find_window(window);
    if (!w) return no_window(window);
    if (!w->find_bar) return {};
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(w->find_bar->bar.get()), FALSE);
    // Hidden as well as collapsed, because place_find_bar takes a visible bar as one that needs
    // room.
    gtk_widget_hide(w->find_bar->bar.get());
    return {};
  });
}

}  // namespace brisquel::adapter
