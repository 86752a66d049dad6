/* The benchmark's floor: the least a WebKitGTK 4.1 shell needs to show one
 * service page. One GTK window, one web view, a raw script-message handler
 * "x" that answers null, and closing that hides the window instead of
 * quitting, as a tray client does. Everything brisquel adds on top of this is
 * what the benchmark weighs.
 *
 *   floor <address>
 *
 * Profile: $XDG_DATA_HOME/bench-floor and $XDG_CACHE_HOME/bench-floor, so a
 * fresh XDG directory is a cold start as it is for brisquel.
 *
 * BENCH_LEVERS (comma-separated) turns on the engine levers under test:
 *   hw-never      hardware acceleration policy NEVER
 *   hw-ondemand   hardware acceleration policy ON_DEMAND
 *   cache-doc     cache model DOCUMENT_VIEWER
 *   pressure      memory pressure settings for web and network processes
 *   hide-view     hide the web view with the window, show it again with it
 *   drop-cache    when the window hides, drop the engine's in-memory cache
 *                 (decoded resources no live page holds)
 *   sandbox       run the web process in the engine's sandbox, as brisquel
 *                 always does
 *
 * SIGUSR1 shows the hidden window again, as a tray click would.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean has_lever(const char* name) {
  const char* levers = g_getenv("BENCH_LEVERS");
  if (!levers) return FALSE;
  g_auto(GStrv) parts = g_strsplit(levers, ",", -1);
  for (char** p = parts; *p; ++p) {
    if (strcmp(g_strstrip(*p), name) == 0) return TRUE;
  }
  return FALSE;
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  JSCContext* context = jsc_value_get_context(message);
  g_autoptr(JSCValue) null = jsc_value_new_null(context);
  webkit_script_message_reply_return_value(reply, null);
  return TRUE;
}

static gboolean on_delete(GtkWidget* window, GdkEvent* event, gpointer view) {
  (void)event;
  if (has_lever("drop-cache")) {
    WebKitWebsiteDataManager* data =
        webkit_web_view_get_website_data_manager(WEBKIT_WEB_VIEW(view));
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, NULL, NULL,
                                      NULL);
  }
  if (has_lever("hide-view")) gtk_widget_hide(GTK_WIDGET(view));
  gtk_widget_hide(window);
  return TRUE;
}

static gboolean on_show(gpointer window) {
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  if (view) gtk_widget_show(view);
  gtk_window_present(GTK_WINDOW(window));
  return G_SOURCE_CONTINUE;
}

static WebKitMemoryPressureSettings* pressure_settings(void) {
  WebKitMemoryPressureSettings* s = webkit_memory_pressure_settings_new();
  /* Aimed at a page the size of a chat service: start trimming caches
   * early, well below anything a desktop would notice. */
  webkit_memory_pressure_settings_set_memory_limit(s, 300);
  webkit_memory_pressure_settings_set_conservative_threshold(s, 0.2);
  webkit_memory_pressure_settings_set_strict_threshold(s, 0.4);
  webkit_memory_pressure_settings_set_poll_interval(s, 5.0);
  return s;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: floor <address>\n");
    return 2;
  }
  g_autofree char* data = g_build_filename(g_get_user_data_dir(), "bench-floor", NULL);
  g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), "bench-floor", NULL);
  if (has_lever("pressure")) {
    WebKitMemoryPressureSettings* s = pressure_settings();
    webkit_website_data_manager_set_memory_pressure_settings(s);
    webkit_memory_pressure_settings_free(s);
  }
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, NULL);
  WebKitWebContext* context;
  if (has_lever("pressure")) {
    WebKitMemoryPressureSettings* s = pressure_settings();
    context = g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                           "memory-pressure-settings", s, NULL);
    webkit_memory_pressure_settings_free(s);
  } else {
    context = webkit_web_context_new_with_website_data_manager(manager);
  }
  if (has_lever("cache-doc")) {
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  }
  if (has_lever("sandbox")) webkit_web_context_set_sandbox_enabled(context, TRUE);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::x", G_CALLBACK(on_message),
                   NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "x", NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (has_lever("hw-never")) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  } else if (has_lever("hw-ondemand")) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_unix_signal_add(SIGUSR1, on_show, window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}
