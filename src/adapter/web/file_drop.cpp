// Files dropped on the view, reported to the logic. The engine asks for the
// drag's data when the drag enters the view, from its own handlers
// connected after the class's; the handlers here run before them, see the
// same data and the drop, and let the engine go on with both.
#include "adapter/web/file_drop.h"

#include <gio/gio.h>

#include "adapter/platform/gtk_platform.h"
#include "adapter/platform/platform_objects.h"
#include "core/base/files.h"

namespace brisquel::adapter {

struct FileDrop {
  PlatformWebView* view = nullptr;
  // The drag whose files came last, and their paths.
  GObjectPtr<GdkDragContext> drag;
  std::vector<std::string> paths;
  std::vector<SignalConnection> signals;
};

namespace {

// The local files a URI list names; other URIs are none.
std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*uri, &host, nullptr);
    if (path && (!host || g_str_equal(host, "localhost"))) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

struct FileDropSignals {
  static void data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data,
                            guint, guint, gpointer self) noexcept {
    auto& d = *static_cast<FileDrop*>(self);
    if (!data || gtk_selection_data_get_length(data) <= 0) return;
    auto paths = local_paths(data);
    if (paths.empty()) return;
    d.drag = GObjectPtr<GdkDragContext>::ref(drag);
    d.paths = std::move(paths);
  }

  static gboolean dropped(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint,
                          gpointer self) noexcept {
    auto& d = *static_cast<FileDrop*>(self);
    if (d.drag.get() != drag) return FALSE;
    d.drag = {};
    auto paths = std::move(d.paths);
    d.paths.clear();
    // A copy: the handler may take the view down.
    auto handler = d.view->desc.on_files_dropped;
    if (handler) handler(paths, x, y);
    return FALSE;
  }
};

void attach_file_drop(PlatformWebView& v) {
  auto d = make_part(new FileDrop);
  d->view = &v;
  WebKitWebView* view = v.view.get();
  d->signals.push_back(
      connect(view, "drag-data-received", &FileDropSignals::data_received, d.get()));
  d->signals.push_back(connect(view, "drag-drop", &FileDropSignals::dropped, d.get()));
  v.file_drop = std::move(d);
}

Result<LocalFile> GtkPlatform::local_file(const std::string& path) {
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GError* error = nullptr;
  auto info = GObjectPtr<GFileInfo>::adopt(
      g_file_query_info(file.get(),
                        G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
                                                       "," G_FILE_ATTRIBUTE_TIME_MODIFIED
                                                       "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC,
                        G_FILE_QUERY_INFO_NONE, nullptr, &error));
  if (!info) {
    std::string reason = error ? error->message : "unknown";
    g_clear_error(&error);
    return fail("cannot look at " + path + ": " + reason);
  }
  LocalFile out;
  const GFileType type = g_file_info_get_file_type(info.get());
  out.kind = type == G_FILE_TYPE_REGULAR     ? LocalFile::Kind::Regular
             : type == G_FILE_TYPE_DIRECTORY ? LocalFile::Kind::Directory
                                             : LocalFile::Kind::Other;
  out.size = static_cast<std::uint64_t>(g_file_info_get_size(info.get()));
  const guint64 seconds =
      g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED);
  const guint32 micros =
      g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC);
  out.modified_ms = static_cast<std::int64_t>(seconds * 1000 + micros / 1000);
  return out;
}

Result<std::string> GtkPlatform::read_local_file(const std::string& path, std::size_t max_bytes) {
  return read_regular_file(path, max_bytes);
}

}  // namespace brisquel::adapter
