// Downloads: the engine's download signals reported to the logic's
// FileDownload, and the destination it reserved handed to the engine.
#include "adapter/web/downloads.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adapter/platform/gobject_ptr.h"
#include "core/app/file_downloads.h"

namespace brisquel::adapter {

struct Download;

struct DownloadSaver::Running {
  const ApplicationHooks* hooks;
  std::set<Download*> downloads;
};

// One download's logic and connections; owned by the download object, and
// known to the saver while both live.
struct Download {
  Download(WebKitDownload* d, std::unique_ptr<FileDownload> l,
           const std::shared_ptr<DownloadSaver::Running>& r)
      : download(d), logic(std::move(l)), running(r) {
    r->downloads.insert(this);
  }
  ~Download() {
    if (auto r = running.lock()) r->downloads.erase(this);
  }
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  WebKitDownload* download;  // the owner
  std::unique_ptr<FileDownload> logic;
  std::weak_ptr<DownloadSaver::Running> running;
  std::vector<SignalConnection> signals;
};

namespace {

constexpr char kStateKey[] = "brisquel-download";

gboolean decide_destination(WebKitDownload* download, const char* suggested,
                            gpointer data) noexcept {
  auto& d = *static_cast<Download*>(data);
  const char* desktop_choice = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  auto partial = d.logic->destination(
      suggested ? suggested : "",
      desktop_choice ? std::optional<std::string>(desktop_choice) : std::nullopt);
  if (!partial) {
    webkit_download_cancel(download);
    return TRUE;
  }
  CharPtr uri(g_filename_to_uri(partial->c_str(), nullptr, nullptr));
  if (!uri) {
    d.logic->give_up("the partial file has no address");
    webkit_download_cancel(download);
    return TRUE;
  }
  // The reserved partial file exists, empty: the engine writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void created_destination(WebKitDownload*, const char*, gpointer data) noexcept {
  static_cast<Download*>(data)->logic->destination_created();
}

void failed(WebKitDownload*, GError* error, gpointer data) noexcept {
  static_cast<Download*>(data)->logic->failed(error && error->message ? error->message : "");
}

// What the response declared and what the engine received, for the logic
// to judge. The headers are the response's own: the engine's content length
// is its reading of them, and an HTTP status is known only with them.
DownloadArrival arrival_of(WebKitDownload* download) {
  DownloadArrival arrival;
  arrival.received = webkit_download_get_received_data_length(download);
  WebKitURIResponse* response = webkit_download_get_response(download);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (!headers) return arrival;
  arrival.status = webkit_uri_response_get_status_code(response);
  auto header = [headers](const char* name) -> std::optional<std::string> {
    const char* value = soup_message_headers_get_list(headers, name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  arrival.content_length = header("Content-Length");
  arrival.content_range = header("Content-Range");
  arrival.content_encoding = header("Content-Encoding");
  arrival.transfer_encoding = header("Transfer-Encoding");
  return arrival;
}

void finished(WebKitDownload* download, gpointer data) noexcept {
  static_cast<Download*>(data)->logic->finished(arrival_of(download));
}

void started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
  auto& running = *static_cast<std::shared_ptr<DownloadSaver::Running>*>(data);
  const auto& hooks = *running->hooks;
  auto logic = hooks.on_download ? hooks.on_download() : nullptr;
  // Before the client is set up there is nobody to name or announce it.
  if (!logic) {
    webkit_download_cancel(download);
    return;
  }
  auto* d = new Download(download, std::move(logic), running);
  g_object_set_data_full(G_OBJECT(download), kStateKey, d,
                         [](gpointer p) { delete static_cast<Download*>(p); });
  auto& s = d->signals;
  s.push_back(connect(download, "decide-destination", &decide_destination, d));
  s.push_back(connect(download, "created-destination", &created_destination, d));
  s.push_back(connect(download, "failed", &failed, d));
  s.push_back(connect(download, "finished", &finished, d));
}

}  // namespace

DownloadSaver::DownloadSaver(WebKitWebContext* context, const ApplicationHooks& hooks)
    : running_(std::make_shared<Running>(Running{&hooks, {}})),
      started_(connect(context, "download-started", &started, &running_)) {}

DownloadSaver::~DownloadSaver() {
  started_.disconnect();
  // Each one's logic goes before the engine hears of the cancel: what the
  // engine reports from here on reaches nobody.
  const std::set<Download*> downloads = std::move(running_->downloads);
  running_.reset();
  for (Download* d : downloads) {
    auto hold = GObjectPtr<WebKitDownload>::ref(d->download);
    d->signals.clear();
    d->logic->abandon();
    d->logic.reset();
    webkit_download_cancel(d->download);
  }
}

}  // namespace brisquel::adapter
