// The preferences window in GTK 3, laid out as GNOME applications lay out
// theirs: a bold heading per group over a framed list of rows, each a title,
// a dim subtitle and its switch or choice at the end.
#include "adapter/platform/preferences_window.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapter/platform/gobject_ptr.h"
#include "adapter/platform/signal_connection.h"

namespace brisquel::adapter {

struct PreferencesWindow;

namespace {

struct Row {
  PreferencesWindow* owner = nullptr;
  std::string id;
  PreferenceRow::Kind kind = PreferenceRow::Kind::Switch;
  GtkWidget* control = nullptr;   // owned by the window
  GtkWidget* subtitle = nullptr;  // owned by the window
  GtkWidget* row = nullptr;       // owned by the window
};

}  // namespace

struct PreferencesWindow {
  GObjectPtr<GtkWidget> widget;
  std::function<void(const std::string&, std::size_t)> on_change;
  std::vector<std::unique_ptr<Row>> rows;
  // The choices line up at one width.
  GObjectPtr<GtkSizeGroup> choices;
  // Values set by the logic are no change of the user's.
  bool setting = false;
  std::vector<SignalConnection> signals;
};

namespace {

void report(Row& row, std::size_t value) {
  PreferencesWindow& w = *row.owner;
  if (w.setting) return;
  // A copy: the handler may refresh the window, which replaces it.
  auto handler = w.on_change;
  if (handler) handler(row.id, value);
}

void switch_changed(GObject* control, GParamSpec*, gpointer data) noexcept {
  report(*static_cast<Row*>(data), gtk_switch_get_active(GTK_SWITCH(control)) ? 1 : 0);
}

void choice_changed(GtkComboBox* control, gpointer data) noexcept {
  const int active = gtk_combo_box_get_active(control);
  if (active >= 0) report(*static_cast<Row*>(data), static_cast<std::size_t>(active));
}

GtkWidget* heading(const std::string& text) {
  GtkWidget* label = gtk_label_new(nullptr);
  CharPtr markup(g_markup_printf_escaped("<b>%s</b>", text.c_str()));
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  return label;
}

void set_row(Row& row, const PreferenceRow& desc) {
  if (row.kind == PreferenceRow::Kind::Switch) {
    gtk_switch_set_active(GTK_SWITCH(row.control), desc.value != 0);
  } else {
    gtk_combo_box_set_active(GTK_COMBO_BOX(row.control), static_cast<int>(desc.value));
  }
  gtk_label_set_text(GTK_LABEL(row.subtitle), desc.subtitle.c_str());
  gtk_widget_set_visible(row.subtitle, !desc.subtitle.empty());
  gtk_widget_set_sensitive(row.row, desc.enabled);
}

void add_row(PreferencesWindow& w, GtkWidget* list, const PreferenceRow& desc) {
  auto row = std::make_unique<Row>();
  row->owner = &w;
  row->id = desc.id;
  row->kind = desc.kind;

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  g_object_set(box, "margin-start", 12, "margin-end", 12, "margin-top", 8, "margin-bottom", 8,
               nullptr);
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
  GtkWidget* title = gtk_label_new(desc.title.c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(title), TRUE);
  row->subtitle = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(row->subtitle), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(row->subtitle), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(row->subtitle), 48);
  gtk_style_context_add_class(gtk_widget_get_style_context(row->subtitle), "dim-label");
  PangoAttrList* smaller = pango_attr_list_new();
  pango_attr_list_insert(smaller, pango_attr_scale_new(PANGO_SCALE_SMALL));
  gtk_label_set_attributes(GTK_LABEL(row->subtitle), smaller);
  pango_attr_list_unref(smaller);
  gtk_box_pack_start(GTK_BOX(texts), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(texts), row->subtitle, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), texts, TRUE, TRUE, 0);

  if (desc.kind == PreferenceRow::Kind::Switch) {
    row->control = gtk_switch_new();
    w.signals.push_back(connect(row->control, "notify::active", &switch_changed, row.get()));
  } else {
    row->control = gtk_combo_box_text_new();
    gtk_size_group_add_widget(w.choices.get(), row->control);
    for (const auto& choice : desc.choices) {
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(row->control), choice.c_str());
    }
    w.signals.push_back(connect(row->control, "changed", &choice_changed, row.get()));
  }
  gtk_widget_set_valign(row->control, GTK_ALIGN_CENTER);
  // Screen readers (and the tests) find the control by the row's title.
  AtkObject* accessible = gtk_widget_get_accessible(row->control);
  if (accessible) atk_object_set_name(accessible, desc.title.c_str());
  gtk_label_set_mnemonic_widget(GTK_LABEL(title), row->control);
  gtk_box_pack_end(GTK_BOX(box), row->control, FALSE, FALSE, 0);

  row->row = gtk_list_box_row_new();
  // As in GNOME's preferences, a click on the row or Space on it works
  // its control.
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row->row), TRUE);
  g_object_set_data(G_OBJECT(row->row), "brisquel-row", row.get());
  gtk_container_add(GTK_CONTAINER(row->row), box);
  gtk_container_add(GTK_CONTAINER(list), row->row);
  gtk_widget_show_all(row->row);
  set_row(*row, desc);
  w.rows.push_back(std::move(row));
}

void row_activated(GtkListBox*, GtkListBoxRow* list_row, gpointer) noexcept {
  auto* row = static_cast<Row*>(g_object_get_data(G_OBJECT(list_row), "brisquel-row"));
  if (!row) return;
  if (row->kind == PreferenceRow::Kind::Switch) {
    GtkSwitch* control = GTK_SWITCH(row->control);
    gtk_switch_set_active(control, !gtk_switch_get_active(control));
  } else {
    gtk_combo_box_popup(GTK_COMBO_BOX(row->control));
  }
}

// Escape closes the window, as it does GNOME's preferences and dialogs.
gboolean key_pressed(GtkWidget* window, GdkEventKey* event, gpointer) noexcept {
  const guint held = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval != GDK_KEY_Escape || held != 0) return FALSE;
  gtk_widget_hide(window);
  return TRUE;
}

void separate_rows(GtkListBoxRow* row, GtkListBoxRow* before, gpointer) noexcept {
  if (!before) {
    gtk_list_box_row_set_header(row, nullptr);
  } else if (!gtk_list_box_row_get_header(row)) {
    gtk_list_box_row_set_header(row, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  }
}

void build(PreferencesWindow& w, const PreferencesSpec& desc) {
  w.widget = GObjectPtr<GtkWidget>::ref(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w.choices = GObjectPtr<GtkSizeGroup>::adopt(gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL));
  GtkWindow* window = GTK_WINDOW(w.widget.get());
  gtk_window_set_title(window, desc.title.c_str());
  gtk_window_set_role(window, "preferences");
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_default_size(window, 560, -1);
  // Closing only hides: the values stay, and the next opening is instant.
  w.signals.push_back(connect(w.widget.get(), "delete-event", &gtk_widget_hide_on_delete, nullptr));
  w.signals.push_back(connect(w.widget.get(), "key-press-event", &key_pressed, nullptr));

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  g_object_set(page, "margin", 24, nullptr);
  for (const auto& group : desc.groups) {
    GtkWidget* title = heading(group.title);
    if (&group != &desc.groups.front()) gtk_widget_set_margin_top(title, 12);
    gtk_box_pack_start(GTK_BOX(page), title, FALSE, FALSE, 0);
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_list_box_set_header_func(GTK_LIST_BOX(list), &separate_rows, nullptr, nullptr);
    for (const auto& row : group.rows) add_row(w, list, row);
    // The rows, and with them the row pointers in their data, live as long
    // as the list.
    w.signals.push_back(connect(list, "row-activated", &row_activated, nullptr));
    gtk_container_add(GTK_CONTAINER(frame), list);
    gtk_box_pack_start(GTK_BOX(page), frame, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(scrolled), page);
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  gtk_widget_show_all(scrolled);
  // The keyboard starts at the first control, as in a dialog.
  if (!w.rows.empty()) gtk_window_set_focus(window, w.rows.front()->row);
  // show_all showed the empty subtitles again.
  for (const auto& group : desc.groups) {
    for (const auto& row_spec : group.rows) {
      for (auto& row : w.rows) {
        if (row->id == row_spec.id) set_row(*row, row_spec);
      }
    }
  }
}

void set_values(PreferencesWindow& w, const PreferencesSpec& desc) {
  w.on_change = desc.on_change;
  w.setting = true;
  gtk_window_set_title(GTK_WINDOW(w.widget.get()), desc.title.c_str());
  for (const auto& group : desc.groups) {
    for (const auto& row_spec : group.rows) {
      for (auto& row : w.rows) {
        if (row->id == row_spec.id) set_row(*row, row_spec);
      }
    }
  }
  w.setting = false;
}

void destroy(PreferencesWindow* w) {
  w->signals.clear();
  if (w->widget) gtk_widget_destroy(w->widget.get());
  delete w;
}

}  // namespace

void show_preferences_window(Part<PreferencesWindow>& window, const PreferencesSpec& desc,
                             GtkWindow* parent) {
  if (!window) {
    window = Part<PreferencesWindow>(new PreferencesWindow, &destroy);
    build(*window, desc);
  }
  GtkWindow* gtk = GTK_WINDOW(window->widget.get());
  gtk_window_set_transient_for(gtk, parent);
  gtk_window_set_position(gtk, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  set_values(*window, desc);
  // As the main window is focused: a second start's preferences come after
  // the main window took the start's token, and must still take the focus.
  gtk_window_present_with_time(gtk, gtk_get_current_event_time());
  if (GdkWindow* gdk_window = gtk_widget_get_window(window->widget.get())) {
    gdk_window_focus(gdk_window, gtk_get_current_event_time());
  }
}

void refresh_preferences_window(const Part<PreferencesWindow>& window,
                                const PreferencesSpec& desc) {
  if (!window || !gtk_widget_get_visible(window->widget.get())) return;
  set_values(*window, desc);
}

}  // namespace brisquel::adapter
